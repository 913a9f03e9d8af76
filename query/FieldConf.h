#pragma once
// conf/FieldConf.xml: the fields of bm offered for searching, one child of the root per
// field, each with the elements name, describe, Rtable and type.

#include <QString>
#include <QVector>

namespace kel {

struct FieldConfEntry {
    QString name;     // column of bm
    QString describe; // caption in the field list
    QString Rtable;   // code table of the values
    QString type;     // "table", "Boolean", "DateTime", "tree", "yx" or empty (free text)
};

// AppPath() + "conf/FieldConf.xml".
QString FieldConfPath();

// Reads the entries in file order, each text trimmed. A file that is missing or cannot be
// parsed shows "xml载入失败" with the parser's message ("注意") and gives no entries.
QVector<FieldConfEntry> LoadFieldConf(const QString& path = FieldConfPath());

} // namespace kel
