#pragma once
// The program's one INI reader/writer. Lines, other sections and keys of a file are kept as
// they are; values are taken literally (no list or escape processing). The path's extension
// is replaced by ".ini", or ".ini" appended when the file name has none.

#include <QString>

namespace kel {

QString IniPathFor(const QString& path);
QString ReadIniString(const QString& file, const QString& section, const QString& key,
                      const QString& defaultValue = {});
// Throws Error when the file cannot be written.
void WriteIniString(const QString& file, const QString& section, const QString& key,
                    const QString& value);

} // namespace kel
