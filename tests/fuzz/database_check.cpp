// The check every database file from outside passes before it is attached or restored (a
// merge source, a backup): any file, under the deployment's key.
#include "FuzzSupport.h"

#include "common/Error.h"
#include "data/KelDataModule.h"

#include <QTemporaryDir>

namespace {
kel::TkelDataModule* module = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static QTemporaryDir home;
    module = new kel::TkelDataModule(home.path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        module->CheckForeignDatabase(kel::fuzz::inputFile(data, size, QStringLiteral("copy.db")));
    } catch (const kel::Error&) {
    }
    return 0;
}
