// The package's XML tables and INFO.xml: records of named elements.
#include "FuzzSupport.h"

#include "admin/XmlTable.h"
#include "common/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString file = kel::fuzz::inputFile(data, size, QStringLiteral("input.xml"));
    QString error;
    qsizetype values = 0;
    try {
        // Each input is read twice, first for a record of two element names, then for one of four.
        // A kel::Error from the first reading leaves the loop, so the four-name reading is then
        // not tried for that input.
        for (const QStringList& elements :
             {QStringList{QStringLiteral("SPEID"), QStringLiteral("SPENAME")},
              QStringList{QStringLiteral("BSID"), QStringLiteral("BSNAME"),
                          QStringLiteral("VALIDBEGINDATE"), QStringLiteral("VALIDENDDATE")}})
            kel::ReadXmlRecords(
                file, elements, [&](const QStringList& record) { values += record.size(); }, error);
    } catch (const kel::Error&) {
    }
    return 0;
}
