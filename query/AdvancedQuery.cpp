/*
 * Turns a configured field, an operator and a value into a condition, then joins the conditions
 * into one statement. Table and column names are taken from the schema and operators from a fixed
 * list, while values are bound to "?", so no configured or typed text becomes SQL. Each condition
 * carries one placeholder and one value, and the order of the conditions ties the two together.
 * The code table functions supply the "code-name" entries that MakeAdvancedCondition later cuts
 * back to the code.
 */
#include "query/AdvancedQuery.h"

#include "common/Error.h"
#include "common/TextUtils.h"
#include "data/Database.h"
#include "data/Schema.h"

#include <QDir>

namespace kel {

namespace {

const QString kBlanks3 = QStringLiteral("   ");
const QString kBlanks4 = QStringLiteral("    ");

QString configName() {
    return QDir::toNativeSeparators(FieldConfPath());
}

// The column as our schema spells it; the configuration file is outside input and never
// reaches the statement text unchecked.
QString applicantColumn(const QString& name) {
    // The photo column and a schema without bm both end in the same error as an unknown name.
    const schema::Table* bm = schema::findTable(QStringLiteral("bm"));
    if (bm && name.compare(schema::kPhotoColumn, Qt::CaseInsensitive) != 0)
        for (const schema::Column& c : bm->columns)
            if (c.name.compare(name, Qt::CaseInsensitive) == 0)
                return c.name;
    throw Error(configName() + QStringLiteral(" 中的字段“") + name +
                QStringLiteral("”不是报名数据的列，不能作为查询条件。"));
}

} // namespace

// The order of the tests matters: a Boolean or DateTime field keeps its own kind even when it also
// names an Rtable.
FieldValueKind ValueKindOf(const FieldConfEntry& field) {
    if (field.type == QLatin1String("Boolean"))
        return FieldValueKind::Boolean;
    if (field.type == QLatin1String("DateTime"))
        return FieldValueKind::Date;
    if (!field.Rtable.isEmpty())
        return field.type == QLatin1String("tree") ? FieldValueKind::CodeTree
                                                   : FieldValueKind::CodeList;
    return FieldValueKind::FreeText;
}

const QStringList& AdvancedOperators() {
    static const QStringList ops = {QStringLiteral("="), QStringLiteral(">"), QStringLiteral("<")};
    return ops;
}

AdvancedCondition MakeAdvancedCondition(const FieldConfEntry& field, const QString& op,
                                        const QString& valueText, const QDate& date) {
    // The operator is pasted into the SQL text as it stands, so this exact match must come before
    // any fragment is built.
    if (!AdvancedOperators().contains(op))
        throw Error(QStringLiteral("查询条件的比较符只能是 =、> 或 <。"));
    const QString column = applicantColumn(field.name);
    // A code list's or tree's entry reads "code-name": its code is compared. Free text is taken
    // whole ("某市-第一中学").
    const FieldValueKind kind = ValueKindOf(field);
    const bool coded = kind == FieldValueKind::CodeList || kind == FieldValueKind::CodeTree;
    // For a list entry "01-Name" the bound value is "01", while the shown text keeps the whole
    // entry.
    const QString v = coded ? TextBefore(QStringLiteral("-"), valueText) : valueText;
    AdvancedCondition c;
    c.shown = field.describe + kBlanks3 + op + kBlanks4 + valueText;
    switch (kind) {
    case FieldValueKind::Boolean:
        // Yes/No columns hold 0 and 1.
        if (v == QLatin1String("true"))
            c.value = 1;
        else if (v == QLatin1String("false"))
            c.value = 0;
        else
            throw Error(QStringLiteral("“") + field.describe +
                        QStringLiteral("”的值只能是 true 或 false。"));
        c.sql = QStringLiteral("a.") + column + op + QStringLiteral("?");
        break;
    case FieldValueKind::Date:
        // The date parameter defaults to an invalid date, so a call that leaves it out for a date
        // field ends here.
        if (!date.isValid())
            throw Error(QStringLiteral("请选择日期！"));
        // Dates are stored as yyyy-MM-dd text, which compares in date order; the shown
        // text keeps the year, day, month reading of the condition list.
        c.sql = QStringLiteral("a.") + column + op + QStringLiteral("?");
        // 5 March 2024 is bound as "2024-03-05" but shown as "2024/5/3".
        c.value = date.toString(QStringLiteral("yyyy-MM-dd"));
        c.shown =
            field.describe + kBlanks3 + op + kBlanks4 + date.toString(QStringLiteral("yyyy/d/M"));
        break;
    // Code lists, code trees and free text meet here, v being already cut for the coded kinds. The
    // part of zsbh is compared as text, so > and < follow number order only when the value has all
    // six digits.
    default:
        // The certificate number's last six digits are characters 12 to 17.
        if (field.type.isEmpty() && column == QLatin1String("zsbh"))
            c.sql = QStringLiteral("substr(a.zsbh,12,6)") + op + QStringLiteral("?");
        else
            c.sql = QStringLiteral("a.") + column + op + QStringLiteral("?");
        c.value = v;
        break;
    }
    return c;
}

AdvancedStatement BuildAdvancedQuery(const QVector<AdvancedCondition>& conditions,
                                     bool exportMode) {
    AdvancedStatement s;
    QString joined;
    // Text and values grow in the same pass, so the n-th "?" belongs to the n-th value.
    for (const AdvancedCondition& c : conditions) {
        joined += QStringLiteral(" and ") + c.sql;
        s.values << c.value;
    }
    // Dropping five characters removes the leading " and ": " and a.x=? and a.y>?" becomes "a.x=?
    // and a.y>?". This mode needs at least one condition, as nothing else follows where. The other
    // branch keeps the " and " because its own tests stand in front.
    if (exportMode)
        s.sql = QStringLiteral("select * from bm as a where ") + joined.mid(5);
    else
        s.sql =
            QStringLiteral("select * from bm as a where zsbh<>'' and not(zsbh is null)") + joined;
    return s;
}

// The result keeps the table's own column order, on which CodeListItems relies for code and name.
RowSet ReadFieldCodeTable(Database& db, const QString& table) {
    const schema::Table* t = schema::findTable(table);
    if (!t)
        throw Error(configName() + QStringLiteral(" 中的代码表“") + table +
                    QStringLiteral("”不存在。"));
    return db.query(QStringLiteral("select * from \"") + t->name + QStringLiteral("\""));
}

QStringList CodeListItems(const RowSet& rows) {
    QStringList items;
    items.reserve(rows.size());
    const int columns = rows.columns.size();
    for (const auto& row : rows.rows) {
        QString item = row.value(0).toString().trimmed();
        // A table with a single column gives the bare code without "-"; a null name leaves "01-".
        if (columns > 1)
            item += QLatin1Char('-') + row.value(1).toString().trimmed();
        items << item;
    }
    return items;
}

} // namespace kel
