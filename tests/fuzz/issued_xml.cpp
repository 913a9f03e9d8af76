// The issued-data XML with the shipped mapping (conf/webtodata), into a working database of a
// scratch program folder, inside a transaction that is rolled back after each input.
#include "FuzzSupport.h"

#include "common/Error.h"
#include "common/ScriptedServices.h"
#include "data/KelDataModule.h"
#include "exchange/IssuedData.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

kel::TkelDataModule* module = nullptr;
kel::WebMapping mapping;
kel::ScriptedMessages messages; // what the reader reports is recorded, never shown

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static QTemporaryDir home;
    kel::ui::setMessages(&messages);
    module = new kel::TkelDataModule(home.path()); // created with the schema
    mapping = kel::ReadWebMapping(QStringLiteral(KEL_SHARE_DIR "/conf/webtodata"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString file = kel::fuzz::inputFile(data, size, QStringLiteral("p.xml"));
    try {
        kel::Transaction tx(module->db()); // never committed
        kel::IssuedDataCounts counts;
        kel::WebXmlToDataSet(*module, file, mapping, counts);
    } catch (const kel::Error&) {
    }
    messages.clear();
    return 0;
}
