#pragma once
// The advanced query ("高级查询"): conditions on single columns of bm, described by the field
// configuration, joined into one statement with bound values for the query window.

#include "query/FieldConf.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace kel {
class Database;
struct RowSet;

// The value control a configured field gets.
enum class FieldValueKind {
    FreeText, // empty type, and any type this dialog does not know ("table" without Rtable, "yx")
    CodeList, // Rtable rows as "id-name"
    CodeTree, // Rtable as a code tree under "001"
    Boolean,  // "true" / "false"
    Date,     // a date picker
};
FieldValueKind ValueKindOf(const FieldConfEntry& field);

// One condition: what ListBox1 shows, the SQL fragment and the value bound to its "?".
struct AdvancedCondition {
    QString shown;
    QString sql;
    QVariant value;
};

// The operators the dialog offers.
const QStringList& AdvancedOperators();

// The condition for a field, an operator and the value text (or the picked date for a date
// field). The value text is cut at its first "-" so that a code list item gives its code.
// Throws Error when the field's column is not a column of bm, the operator is not one of
// "=", ">", "<", or a Boolean value is neither "true" nor "false".
AdvancedCondition MakeAdvancedCondition(const FieldConfEntry& field, const QString& op,
                                        const QString& valueText, const QDate& date = {});

struct AdvancedStatement {
    QString sql;
    QVariantList values;
};
// "select * from bm as a where ..." with the conditions joined by " and "; in certificate
// printing mode only applicants with a certificate number, whatever their state.
AdvancedStatement BuildAdvancedQuery(const QVector<AdvancedCondition>& conditions, bool exportMode);

// The rows of a field's code table (Rtable), which must be a table of our database; throws
// Error naming the configuration file otherwise.
RowSet ReadFieldCodeTable(Database& db, const QString& table);
// The value list of a code table: the first column "-" the second, row by row.
QStringList CodeListItems(const RowSet& rows);

} // namespace kel
