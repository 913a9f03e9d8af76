/*
 * Turns the XML list of search fields into a vector, telling the operator about a load failure and
 * giving the caller an empty list.
 */
#include "query/FieldConf.h"

#include "admin/XmlTable.h"
#include "common/AppPaths.h"
#include "common/Messages.h"

namespace kel {

QString FieldConfPath() {
    return AppFile(QStringLiteral("conf/FieldConf.xml"));
}

QVector<FieldConfEntry> LoadFieldConf(const QString& path) {
    QVector<FieldConfEntry> entries;
    QString error;
    const QStringList elements = {QStringLiteral("name"), QStringLiteral("describe"),
                                  QStringLiteral("Rtable"), QStringLiteral("type")};
    const bool ok = ReadXmlRecords(
        path, elements,
        [&](const QStringList& v) {
            // The indexes follow the order of elements above, so both change together.
            entries.append({v.value(0).trimmed(), v.value(1).trimmed(), v.value(2).trimmed(),
                            v.value(3).trimmed()});
        },
        error);
    if (!ok) {
        ShowAttention(XmlLoadFailedText(path, error));
        // Entries already collected are dropped, so a failed load never yields a partial list.
        return {};
    }
    return entries;
}

} // namespace kel
