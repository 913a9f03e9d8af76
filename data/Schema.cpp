/*
 * Describes the tables as data and derives the rest from that description: the DDL of an empty
 * database, the name sets behind isYesNo and isDate, the index update of an existing database, the
 * comparison with an attached one, and the select lists for staged applicants. tables() builds the
 * description once, at its first use, and the other functions walk it, so a column added there
 * reaches them together. In create, a table comes before its indexes and the shipped rows come
 * last, all under one transaction.
 */
#include "data/Schema.h"

#include "data/Database.h"
#include "data/SqlText.h"

#include <QRegularExpression>
#include <QSet>

namespace kel::schema {

namespace {

// Jet compared every text case-blind; NOCASE keeps that for codes, names and ids alike.
const QString kText = QStringLiteral("TEXT COLLATE NOCASE");
// NOT NULL is spelled out because SQLite otherwise accepts NULL in a primary key that is not an
// INTEGER one.
const QString kKeyText = QStringLiteral("TEXT NOT NULL COLLATE NOCASE");
// isYesNo finds its columns by comparing with this exact text, so a Yes/No column declared in
// other words would not be recognised.
const QString kYesNo = QStringLiteral("INTEGER DEFAULT 0");
const QString kDate = QStringLiteral("TEXT");
const QString kPhoto = QStringLiteral("BLOB");

Column text(const char* name) {
    return {QString::fromLatin1(name), kText};
}
Column yesNo(const char* name) {
    return {QString::fromLatin1(name), kYesNo};
}
Column date(const char* name) {
    // The declaration says just TEXT, so this flag is what lets isDate tell a date from other
    // text.
    return {QString::fromLatin1(name), kDate, true};
}

// The applicant columns, shared by bm and querytemp so that INSERT ... SELECT * works both
// ways. The photo comes last: a list that stops short of it never reads its overflow pages.
QVector<Column> applicantColumns() {
    // A column added here goes into both tables, and matches then refuses a database that lacks
    // it. New columns belong before the photo, because stagingSelectList puts the photo's NULL at
    // the end.
    QVector<Column> c = {
        {QStringLiteral("id"), kKeyText},
        text("pcid"),
        text("bmd"),
        text("bmh"),
        text("xm"),
        text("sfzh"),
        text("zjlx"),
        text("gzdw"),
        text("hj"),
        text("zgzl"),
        text("rjxk"),
        text("zylb"),
        text("xb"),
        text("mz"),
        text("zzmm"),
        date("csrq"),
        text("csd"),
        text("byxx"),
        text("sxzy"),
        text("zgxl"),
        text("zgxw"),
        text("cszy"),
        text("jszw"),
        text("graduateid"),
        text("txdz"),
        text("yb"),
        text("lxdh"),
        text("mobile"),
        text("dzyx"),
        text("dah"),
        date("tbsj"),
        text("user"),
        date("lrsj"),
        text("jddwname"),
        text("jddwadd"),
        text("jddwtel"),
        text("jddwZip"),
        text("sxpdjd"),
        yesNo("sxpdjdPassed"),
        text("stzkjd"),
        yesNo("stzkjdPassed"),
        text("xxkcjd"),
        yesNo("xxkcjdPassed"),
        text("pthjd"),
        yesNo("pthjdPassed"),
        text("ms"),
        text("mszz"),
        yesNo("msPassed"),
        text("sj"),
        text("sjzz"),
        yesNo("sjPassed"),
        text("wyhyj"),
        text("zr"),
        date("wyhyjDate"),
        yesNo("wyhyjPassed"),
        text("gxyj"),
        yesNo("jgyj"),
        text("flag"),
        text("remark"),
        text("sxbx"),
        text("syqk"),
        text("shgd"),
        text("xzcf"),
        text("fzjl"),
        text("qtsm"),
        text("zsbh"),
        date("issuedate"),
        text("cjdw"),
        {kPhotoColumn, kPhoto},
    };
    return c;
}

// querytemp uses this as it stands, key included, so an applicant can be in it once. The key
// follows the column's NOCASE collation: ids that differ only in the case of ASCII letters count
// as the same.
Table applicantTable(const char* name) {
    Table t;
    t.name = QString::fromLatin1(name);
    t.columns = applicantColumns();
    t.primaryKey = {QStringLiteral("id")};
    return t;
}

// The list order of the registration and query windows, with the columns the registration
// list shows (its grid's, but 采集单位, which the engine cannot take from an index), so that
// the list is read from the index alone; and the person look-ups of the registration checks.
Table applicants() {
    Table t = applicantTable("bm");
    // updateIndexes compares indexes by name alone. A change to the columns listed here therefore
    // needs a new index name, with the old one added to kRetiredIndexes, or existing databases
    // keep the old index.
    t.extraDdl = {QStringLiteral("CREATE INDEX bm_list ON bm (lrsj, id, xm, sfzh, gzdw, dah)"),
                  QStringLiteral("CREATE INDEX bm_person ON bm (sfzh, xm)")};
    return t;
}

// Indexes of earlier versions that the schema's replace.
const QStringList kRetiredIndexes = {QStringLiteral("bm_lrsj")};

// There is no primary key, so rows are told apart by all their values. SQLite treats NULLs in a
// unique index as different from each other, so the index refuses a repeat only when both qsj and
// zsj hold a value; an empty string counts as one.
Table workHistory() {
    Table t;
    t.name = QStringLiteral("grjl");
    t.columns = {{QStringLiteral("bmid"), kKeyText},
                 text("qsj"),
                 text("zsj"),
                 text("dw"),
                 text("zw"),
                 text("zmr")};
    // One row per applicant and period; the engine's refusal is what the work-history
    // window reports as a repeated entry.
    t.extraDdl = {QStringLiteral("CREATE UNIQUE INDEX grjl_period ON grjl (bmid, qsj, zsj)")};
    return t;
}

Table restrictions() {
    Table t;
    t.name = QStringLiteral("xzk");
    // SQLite accepts AUTOINCREMENT only within the column's own declaration, so the key is written
    // here and createStatement adds no clause for it. AUTOINCREMENT also keeps the id of a deleted
    // row from being given out again.
    t.columns = {{QStringLiteral("id"), QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")},
                 text("xm"),
                 text("sfzh"),
                 text("zjlx"),
                 text("xb"),
                 text("mz"),
                 date("csrq"),
                 text("hj"),
                 text("gzdw"),
                 text("xzlx"),
                 date("kssj"),
                 text("cxsj"),
                 text("zsbh"),
                 text("xzyy"),
                 yesNo("sfyx"),
                 date("lrsj"),
                 text("lrry")};
    t.primaryKey = {QStringLiteral("id")};
    return t;
}

// The growing id carries meaning here: ReloadBatchValues takes the row with the highest id as the
// current batch, so the order in which batches are inserted decides which one is in force.
Table batches() {
    Table t;
    t.name = QStringLiteral("bmd");
    // name, ismultikel and issuedate are written by no operation: their defaults are what
    // a freshly created database ships with.
    t.columns = {{QStringLiteral("id"), QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")},
                 text("pcid"),
                 text("PCNAME"),
                 {QStringLiteral("name"), kText + QStringLiteral(" DEFAULT '教师资格认定'")},
                 text("VALIDBEGINDATE"),
                 text("VALIDENDDATE"),
                 {QStringLiteral("ismultikel"), kText + QStringLiteral(" DEFAULT '1'")},
                 {QStringLiteral("issuedate"), kText + QStringLiteral(" DEFAULT ''")}};
    t.primaryKey = {QStringLiteral("id")};
    return t;
}

// The id compares case-blind through its collation, so Admin and admin cannot both be entered.
Table users() {
    Table t;
    t.name = QStringLiteral("kelusers");
    t.columns = {{QStringLiteral("id"), kKeyText}, text("pwd"), text("name")};
    t.primaryKey = {QStringLiteral("id")};
    return t;
}

// Tables made here have neither key nor index, so the engine accepts repeated rows in them.
Table simpleTable(const QString& name, QVector<Column> columns) {
    Table t;
    t.name = name;
    t.columns = std::move(columns);
    return t;
}

// Code tables are filled by position from the parameter package: id, name, then the third
// column where there is one.
Table codeTable(const char* name, const char* third = nullptr) {
    Table t;
    t.name = QString::fromLatin1(name);
    t.columns = {text("id"), text("name")};
    if (third)
        t.columns.append(text(third));
    t.isCodeTable = true;
    // A code is one row: a package that repeats an id keeps its first row only.
    t.extraDdl = {QStringLiteral("CREATE UNIQUE INDEX %1_id ON %1 (id)").arg(t.name)};
    return t;
}

// create makes the tables in this order, and matches checks them in it and reports the first
// difference. No table has a foreign key, so nothing else depends on the order.
QVector<Table> buildTables() {
    QVector<Table> all = {applicants(),
                          applicantTable("querytemp"),
                          workHistory(),
                          restrictions(),
                          simpleTable(QStringLiteral("cjdw"), {text("cjdw")}),
                          batches(),
                          users(),
                          codeTable("zgzl", "rjxk"),
                          codeTable("rjxk", "parentid"),
                          codeTable("sxzy", "parentid"),
                          codeTable("jszw", "parentid"),
                          codeTable("zylb"),
                          codeTable("zjlx"),
                          codeTable("xb"),
                          codeTable("mz"),
                          codeTable("zzmm"),
                          codeTable("cszy"),
                          codeTable("zgxl"),
                          codeTable("zgxw"),
                          codeTable("sxpd"),
                          codeTable("stzk"),
                          codeTable("xxkc"),
                          codeTable("pth"),
                          codeTable("state"),
                          codeTable("graduate")};
    return all;
}

// Column declarations come first and the table-level key last. For kelusers that gives three
// columns followed by PRIMARY KEY over id; for xzk the id column already carries the key, so the
// clause is left out although primaryKey is filled.
QString createStatement(const Table& t) {
    QStringList parts;
    bool inlineKey = false;
    for (const Column& c : t.columns) {
        parts << sqltext::quoteName(c.name) + QLatin1Char(' ') + c.decl;
        // SQLite refuses a table with two PRIMARY KEY clauses. The search is case-sensitive, so an
        // inline key has to be written in capitals.
        inlineKey = inlineKey || c.decl.contains(QLatin1String("PRIMARY KEY"));
    }
    if (!t.primaryKey.isEmpty() && !inlineKey) {
        QStringList keys;
        for (const QString& k : t.primaryKey)
            keys << sqltext::quoteName(k);
        parts << QStringLiteral("PRIMARY KEY (") + keys.join(QStringLiteral(", ")) +
                     QLatin1Char(')');
    }
    return QStringLiteral("CREATE TABLE ") + sqltext::quoteName(t.name) + QStringLiteral(" (") +
           parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The table name is read as Latin-1 and must stay ASCII, while id and name are read as UTF-8,
// which the Chinese names need.
struct ShippedRow {
    const char* table;
    const char* id;
    const char* name;
};

// The rows no parameter package carries: processing states and fresh-graduate status.
const ShippedRow kShippedRows[] = {
    {"state", "1", "暂不处理"},        {"state", "2", "不同意"},  {"state", "3", "同意"},
    {"state", "4", "已发证"},          {"graduate", "0", "未知"}, {"graduate", "1", "应届毕业生"},
    {"graduate", "2", "非应届毕业生"},
};

// These are plain inserts for freshly created tables: on a second run the unique index on id would
// refuse the first row.
void insertShippedRows(Database& db) {
    for (const ShippedRow& r : kShippedRows)
        db.exec(QStringLiteral("INSERT INTO ") + sqltext::quoteName(QString::fromLatin1(r.table)) +
                    QStringLiteral(" (id, name) VALUES (?, ?)"),
                {QString::fromUtf8(r.id), QString::fromUtf8(r.name)});
}

// Accepts 1 to 64 ASCII letters, digits and underscores, with no digit in front: old_1 passes,
// 1old does not. Letters are compared by range because QChar's own letter test would let in other
// alphabets.
bool validSchemaName(const QString& name) {
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        const bool letter = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                            (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                            c == QLatin1Char('_');
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!letter && !(digit && i > 0))
            return false;
    }
    return true;
}

// Lower-cased column names of a table in the given schema; empty when the table is absent.
QSet<QString> columnsOf(Database& db, const QString& schemaName, const QString& table) {
    const RowSet info =
        db.query(QStringLiteral("PRAGMA ") + sqltext::quoteName(schemaName) +
                 QStringLiteral(".table_info(") + sqltext::quoteName(table) + QLatin1Char(')'));
    QSet<QString> names;
    for (int r = 0; r < info.size(); ++r)
        names.insert(info.value(r, QStringLiteral("name")).toString().toLower());
    return names;
}

} // namespace

// The set is collected once from the declarations of all tables and holds bare names, so a name
// that is Yes/No in one table is treated so wherever it occurs.
bool isYesNo(const QString& column) {
    static const QSet<QString> names = [] {
        QSet<QString> set;
        for (const Table& t : tables())
            for (const Column& c : t.columns)
                if (c.decl == kYesNo)
                    set.insert(c.name.toLower());
        return set;
    }();
    return names.contains(column.toLower());
}

// The answer goes by name, not by table: issuedate is flagged as a date in bm and is plain text in
// bmd, yet the result is true for both.
bool isDate(const QString& column) {
    static const QSet<QString> names = [] {
        QSet<QString> set;
        for (const Table& t : tables())
            for (const Column& c : t.columns)
                if (c.date)
                    set.insert(c.name.toLower());
        return set;
    }();
    return names.contains(column.toLower());
}

// Case and outer blanks don't matter: " TRUE " gives 1 and a blank text gives 0, while "2" throws.
// The -1 is the value Jet stores for True.
int yesNoValue(const QString& column, const QString& text) {
    static const QStringList yes = {QStringLiteral("true"), QStringLiteral("yes"),
                                    QStringLiteral("on"), QStringLiteral("1"),
                                    QStringLiteral("-1")};
    static const QStringList no = {QStringLiteral("false"), QStringLiteral("no"),
                                   QStringLiteral("off"), QStringLiteral("0")};
    const QString t = text.trimmed().toLower();
    if (yes.contains(t))
        return 1;
    if (t.isEmpty() || no.contains(t))
        return 0;
    // Both values go into one arg call, so a % sequence within the text is not taken for a
    // placeholder. The message shows the text as it came, before trimming.
    throw Error(QStringLiteral("字段 %1 的值“%2”不是 True 或 False").arg(column, text));
}

// Everything but 0 counts as True, so a stored -1 reads the same as 1.
QString yesNoText(qint64 value) {
    return value != 0 ? QStringLiteral("True") : QStringLiteral("False");
}

QStringList Table::columnNames() const {
    QStringList names;
    for (const Column& c : columns)
        names << c.name;
    return names;
}

bool Table::hasColumn(const QString& name) const {
    for (const Column& c : columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The list is never changed after it is built and lives until the program ends, so the pointers
// findTable gives out stay valid and callers must not delete them.
const QVector<Table>& tables() {
    static const QVector<Table> all = buildTables();
    return all;
}

const Table* findTable(const QString& name) {
    for (const Table& t : tables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

void create(Database& db) {
    // SQLite's DDL is transactional, so the tables, indexes and rows become visible together at
    // the commit. An Error on the way skips the commit.
    Transaction tx(db);
    for (const Table& t : tables()) {
        // There is no IF NOT EXISTS, so a database that already has one of these tables is refused
        // instead of being partly reused.
        db.exec(createStatement(t));
        for (const QString& ddl : t.extraDdl)
            db.exec(ddl);
    }
    insertShippedRows(db);
    tx.commit();
}

// Both lists of changes are collected before anything is written, which is what allows the early
// return. A database with bm_lrsj and bm_person but without bm_list loses the first and gains
// bm_list; the next call finds nothing to do.
void updateIndexes(Database& db) {
    QSet<QString> present;
    const RowSet indexes =
        db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'"));
    // Names are lower-cased here and at each look-up because SQLite treats index names as
    // case-blind.
    for (const QVector<QVariant>& row : indexes.rows)
        present.insert(row.first().toString().toLower());
    QStringList missing;
    for (const Table& t : tables()) {
        for (const QString& ddl : t.extraDdl) {
            // CREATE UNIQUE INDEX does not match, so unique indexes are passed over; building one
            // over existing rows fails when they hold duplicates. The capture is the index name,
            // such as bm_list, and a statement worded or spaced differently would be skipped.
            static const QRegularExpression plainIndex(QStringLiteral("^CREATE INDEX (\\w+) "));
            const QRegularExpressionMatch m = plainIndex.match(ddl);
            if (m.hasMatch() && !present.contains(m.captured(1).toLower()))
                missing << ddl;
        }
    }
    QStringList retired;
    for (const QString& name : kRetiredIndexes)
        if (present.contains(name.toLower()))
            retired << name;
    if (missing.isEmpty() && retired.isEmpty())
        return;
    Transaction tx(db);
    for (const QString& name : retired)
        db.exec(QStringLiteral("DROP INDEX ") + sqltext::quoteName(name));
    for (const QString& ddl : missing)
        db.exec(ddl);
    tx.commit();
}

// Stops at the first difference and describes it in problem, which stays untouched on success and
// may be null. Columns are compared by name alone: types, keys and indexes are not looked at, and
// a table outside the schema is not reported even with exact.
bool matches(Database& db, const QString& schemaName, QString* problem, bool exact) {
    auto fail = [problem](const QString& text) {
        if (problem)
            *problem = text;
        return false;
    };
    if (!validSchemaName(schemaName))
        return fail(QStringLiteral("无效的数据库别名：") + schemaName);
    for (const Table& t : tables()) {
        const QSet<QString> present = columnsOf(db, schemaName, t.name);
        if (present.isEmpty())
            return fail(QStringLiteral("缺少数据表：") + t.name);
        QSet<QString> ours;
        for (const Column& c : t.columns) {
            if (!present.contains(c.name.toLower()))
                return fail(QStringLiteral("数据表 ") + t.name + QStringLiteral(" 缺少列：") +
                            c.name);
            ours.insert(c.name.toLower());
        }
        // Both sets are lower-cased, so a difference in case is not an extra column. A QSet has no
        // fixed order, so with several extra columns the one named in the message can vary.
        if (exact)
            for (const QString& c : present)
                if (!ours.contains(c))
                    return fail(QStringLiteral("数据表 ") + t.name + QStringLiteral(" 多出列：") +
                                c);
    }
    return true;
}

namespace {
// The names keep the order of the bm table, which the callers rely on. The result of findTable is
// used unchecked because buildTables always includes bm.
QStringList applicantColumnsBut(const QString& photo) {
    QStringList names = findTable(QStringLiteral("bm"))->columnNames();
    names.removeIf([&](const QString& n) { return n.compare(photo, Qt::CaseInsensitive) == 0; });
    return names;
}
} // namespace

// The NULL takes the photo's place at the end, so the list lines up with querytemp's columns by
// position. If the photo moved within applicantColumns, an INSERT by position would put values
// into the wrong columns without an error from the engine.
QString stagingSelectList() {
    return applicantColumnsBut(kPhotoColumn).join(QStringLiteral(", ")) +
           QStringLiteral(", NULL AS ") + kPhotoColumn;
}

QString stagedRowsWithPhoto() {
    QStringList list;
    for (const QString& c : applicantColumnsBut(kPhotoColumn))
        list << QStringLiteral("q.") + c;
    // The id is bm's primary key, so the subquery finds at most one photo; it gives NULL when the
    // applicant has none or is no longer in bm. Both %1 become zp, so the result column keeps the
    // name it has in the table.
    list << QStringLiteral("(SELECT b.%1 FROM bm AS b WHERE b.id = q.id) AS %1").arg(kPhotoColumn);
    return list.join(QStringLiteral(", "));
}

} // namespace kel::schema
