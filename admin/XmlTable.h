#pragma once
// Package XML files: one document element whose child elements are the records; inside a
// record each field is a child element, read by name. The declared encoding is honoured
// (GBK, GB2312, UTF-8; no declaration means UTF-8); nothing is fetched from the network and
// entity references are never expanded.

#include <QString>
#include <QStringList>

#include <functional>

namespace kel {
class Database;
class Dataset;

// Calls onRecord with the texts of the named elements of every record, in document order (a
// missing element reads as a null text, an empty one as an empty text that is not null).
// False when the file cannot be parsed, with the parser's own message in error.
bool ReadXmlRecords(const QString& path, const QStringList& elements,
                    const std::function<void(const QStringList& values)>& onRecord, QString& error);

// The message shown for a file that cannot be parsed: "xml载入失败", the file, the parser's
// text.
QString XmlLoadFailedText(const QString& path, const QString& parserMessage);

// LoadXmlTable: appends one row to the dataset's table for every record of the file; the
// i-th element fills the i-th field (fields: the dataset's own columns when empty). A
// record the database refuses is skipped silently. All rows go in through one prepared
// statement in one transaction (a savepoint of the caller's transaction, when there is one),
// so a file that fails half-way leaves the table as it was; the dataset is refreshed
// afterwards. On a file that cannot
// be parsed shows "xml载入失败" and the parser's message ("注意") and returns false.
bool LoadXmlTable(const QString& path, Database& db, Dataset& dataset, const QStringList& elements,
                  const QStringList& fields = {});

} // namespace kel
