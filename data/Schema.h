#pragma once
// The one place where the working database's tables and columns are defined. Every other
// piece of code takes table and column names from here.

#include <QString>
#include <QStringList>
#include <QVector>

namespace kel {
class Database;

namespace schema {

struct Column {
    QString name;
    QString decl;      // SQL type and constraints, e.g. "TEXT COLLATE NOCASE"
    bool date = false; // text holding a date (ReadStoredDate reads it)
};

struct Table {
    QString name;
    QVector<Column> columns;
    QStringList primaryKey; // empty: rows are told apart by all their values
    QStringList extraDdl;   // unique indexes and the like, run after CREATE TABLE
    bool isCodeTable = false;
    QStringList columnNames() const;
    bool hasColumn(const QString& name) const; // case-blind
};

const QVector<Table>& tables();
const Table* findTable(const QString& name); // case-blind; nullptr for a name not ours
// A Yes/No column (stored as 0 or 1) of any of our tables, by name (case-blind).
bool isYesNo(const QString& column);
// A date column (stored as text) of any of our tables, by name (case-blind).
bool isDate(const QString& column);
// Yes/No as other systems write it: "True"/"False", "Yes"/"No", "On"/"Off" (any case),
// "1"/"-1"/"0", empty for No.
// Throws Error naming the column for any other text.
int yesNoValue(const QString& column, const QString& text);
// Yes/No as the central system reads it: "True" or "False".
QString yesNoText(qint64 value);

// bm/querytemp columns that lists never load.
inline const QString kPhotoColumn = QStringLiteral("zp");

// querytemp holds copies of the chosen applicants without their photos: a photo stays in its
// applicant's own bm row, so staging thousands of applicants copies no picture. The select
// list that copies a bm row so ("xm, ..., NULL AS zp"), and the one that reads staged rows of
// "querytemp AS q" with each photo taken from bm.
QString stagingSelectList();
QString stagedRowsWithPhoto();

// Creates every table, index and shipped row in an empty database, in one transaction.
void create(Database& db);
// Brings the plain (not unique) indexes of a database made by an earlier version to those of
// the schema, in one transaction; does nothing, and takes no lock, when they already are.
void updateIndexes(Database& db);
// The tables and columns of our schema are all there (in the given attached schema). exact:
// our tables hold no other columns either (a copy that is to become the working database).
bool matches(Database& db, const QString& schemaName, QString* problem = nullptr,
             bool exact = false);

} // namespace schema
} // namespace kel
