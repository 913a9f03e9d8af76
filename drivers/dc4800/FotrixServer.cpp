/*
 * Decides which camera server stands behind the root object. createRoot checks the identifiers and
 * context, then prefers a root left by setRootForTesting, and otherwise picks by the camera
 * setting, compared in lower case.
 */
#include "drivers/dc4800/FotrixServer.h"
#include "drivers/common/DriverSettings.h"

#include "drivers/dc4800/GphotoServer.h"
#include "drivers/dc4800/SimulatedServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace fotrix::server {

namespace {

std::shared_ptr<Root>& rootForTesting() {
    static std::shared_ptr<Root> root;
    return root;
}

} // namespace

HRESULT createRoot(const char* clsid, const char* iid, std::uint32_t context,
                   std::shared_ptr<Root>* root) {
    if (!root)
        return E_POINTER;
    // Cleared before the checks, so a failed creation leaves the caller with null and not an older
    // root.
    root->reset();
    if (!clsid || std::strcmp(clsid, kClsidRoot) != 0)
        return REGDB_E_CLASSNOTREG;
    if (!iid || std::strcmp(iid, kIidRoot) != 0)
        return E_NOINTERFACE;
    if ((context & CLSCTX_SERVER_ANY) == 0)
        return REGDB_E_CLASSNOTREG;
    // Comes after the identifier and context checks, so a root put in place still refuses a wrong
    // class or interface.
    if (rootForTesting()) {
        *root = rootForTesting();
        return S_OK;
    }
    const QString capCfg = drivers::capCfgPath();
    const QString camera =
        drivers::cameraSetting(capCfg, QStringLiteral("DC4800"), QStringLiteral("Camera"))
            .toLower();
    if (camera == QLatin1String("none")) // a computer without the camera server
        return REGDB_E_CLASSNOTREG;
    if (camera == QLatin1String("simulated")) {
        auto sim = std::make_shared<SimulatedServer>();
        sim->configure(capCfg);
        *root = sim;
    } else {
        *root = createGphotoRoot();
    }
    return S_OK;
}

void setRootForTesting(std::shared_ptr<Root> root) {
    rootForTesting() = std::move(root);
}

} // namespace fotrix::server
