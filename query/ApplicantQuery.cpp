#include "query/ApplicantQuery.h"

#include "common/TextUtils.h"
#include "common/UiServices.h"
#include "data/Database.h"
#include "data/LikePattern.h"
#include "data/Schema.h"

#include <future>

namespace kel {

namespace {

const QString kExportCaption = QStringLiteral("数据导出");
const QString kCertificateCaption = QStringLiteral("证书打印");

// The columns an entry is made of; the major's name comes from the joined code table, empty
// for a major the table lacks (rows from a workbook or issued data). The photo is never among
// them, so a list of many applicants reads no photo pages.
const QString kEntryColumns = QStringLiteral(
    "select bm.id as id, bm.xm as xm, bm.sfzh as sfzh, bm.zgzl as zgzl, bm.gzdw as gzdw, "
    "bm.byxx as byxx, sxzy.name as sxzyname, bm.cjdw as cjdw, bm.flag as flag, "
    "bm.zsbh as zsbh from bm left join sxzy on sxzy.id = bm.sxzy where 1 = 1");
// Certificates are printed only for issued applicants: state 4 with a certificate number.
const QString kIssuedOnly =
    QStringLiteral(" and bm.zsbh <> '' and bm.zsbh is not null and bm.flag = '4'");

// "全部数据" of the mode, with one more term on bm (condition, its values bound after).
BoundStatement allApplicantsWhere(QueryMode mode, const QString& condition,
                                  const QVariantList& values) {
    QString sql = kEntryColumns;
    if (mode == QueryMode::Certificate)
        sql += kIssuedOnly;
    if (!condition.isEmpty())
        sql += QStringLiteral(" and ") + condition;
    // The rows as the table holds them, stated so that the order does not hang on the plan.
    return {sql + QStringLiteral(" order by bm.rowid"), values};
}

QString trimmed(const std::optional<QString>& value) {
    return value ? value->trimmed() : QString();
}

} // namespace

QueryMode queryModeOfCaption(const QString& caption) {
    return caption == kExportCaption ? QueryMode::Export : QueryMode::Certificate;
}

QString captionOfQueryMode(QueryMode mode) {
    return mode == QueryMode::Export ? kExportCaption : kCertificateCaption;
}

bool QueryCriteria::any() const {
    return name || sfzh || zgzl || zsbh || gzdw || byxx || sxzy || state || unit;
}

BoundStatement allApplicantsStatement(QueryMode mode) {
    return allApplicantsWhere(mode, {}, {});
}

CriteriaQuery buildCriteriaQuery(QueryMode mode, const QueryCriteria& c) {
    CriteriaQuery q;
    if (!c.any()) {
        q.refusal = QStringLiteral("请先选择查询条件！");
        return q;
    }
    QStringList conditions;
    QVariantList values;
    // Each checked criterion in the window's order; an empty input stops the query.
    const auto add = [&](const std::optional<QString>& input, const char* message,
                         const QString& condition, const QVariant& value) {
        if (!input || !q.refusal.isEmpty())
            return;
        if (input->trimmed().isEmpty()) {
            q.refusal = QString::fromUtf8(message);
            return;
        }
        conditions << condition;
        values << value;
    };
    const QString& like = kLikeLiteral;
    add(c.name, "请输入姓名！", QStringLiteral("bm.xm") + like, ContainsPattern(trimmed(c.name)));
    add(c.sfzh, "请输入证件号码！", QStringLiteral("bm.sfzh = ?"), trimmed(c.sfzh));
    add(c.zgzl, "请选择资格种类！", QStringLiteral("bm.zgzl = ?"),
        TextBefore(QStringLiteral("-"), trimmed(c.zgzl)).trimmed());
    add(c.zsbh, "请输入证书编号！", QStringLiteral("bm.zsbh = ?"), trimmed(c.zsbh));
    add(c.gzdw, "请输入工作单位！", QStringLiteral("bm.gzdw") + like,
        ContainsPattern(trimmed(c.gzdw)));
    add(c.byxx, "请选择毕业院校！", QStringLiteral("bm.byxx") + like,
        ContainsPattern(trimmed(c.byxx)));
    add(c.sxzy, "请选择所学专业！",
        QStringLiteral("bm.sxzy in (select s.id from sxzy as s where s.name") + like +
            QLatin1Char(')'),
        ContainsPattern(TextAfter(QStringLiteral("-"), trimmed(c.sxzy)).trimmed()));
    add(c.state, "请选择数据状态！", QStringLiteral("bm.flag = ?"),
        TextBefore(QStringLiteral("-"), trimmed(c.state)).trimmed());
    if (!q.refusal.isEmpty())
        return q;
    if (c.unit) {
        // An empty collection unit is a criterion of its own: applicants without one.
        const QString unit = trimmed(c.unit);
        if (unit.isEmpty()) {
            conditions << QStringLiteral("(bm.cjdw = '' or bm.cjdw is null)");
        } else {
            conditions << QStringLiteral("bm.cjdw") + like;
            values << ContainsPattern(unit);
        }
    }
    QString sql = kEntryColumns;
    if (mode == QueryMode::Certificate)
        sql += kIssuedOnly;
    for (const QString& condition : conditions)
        sql += QStringLiteral(" and ") + condition;
    q.statement = {sql + QStringLiteral(" order by bm.lrsj asc"), values};
    return q;
}

EntryLookups EntryLookups::load(Database& db) {
    EntryLookups l;
    const auto fill = [&](QHash<QString, QString>& target, const char* table) {
        Statement st = db.prepare(QStringLiteral("select id, name from ") + QLatin1String(table));
        while (st.step()) {
            const QString id = st.column(0).toString().trimmed();
            target.insert(id, id + QLatin1Char('-') + st.column(1).toString().trimmed());
        }
    };
    fill(l.types, "zgzl");
    fill(l.states, "state");
    fill(l.majors, "sxzy");
    return l;
}

namespace {

QByteArrayView columnBytes(const Statement& st, int column) {
    return column < 0 ? QByteArrayView() : st.columnBytes(column);
}

// The code lists in the engine's own encoding, so a row's entry is put together from bytes
// and decoded once.
QHash<QByteArray, QByteArray> utf8List(const QHash<QString, QString>& list) {
    QHash<QByteArray, QByteArray> bytes;
    for (auto it = list.constBegin(); it != list.constEnd(); ++it)
        bytes.insert(it.key().toUtf8(), it.value().toUtf8());
    return bytes;
}

// The code list's text for a code; a code the list does not have stands as it is.
void appendListText(QByteArray& line, const QHash<QByteArray, QByteArray>& list,
                    QByteArrayView code) {
    const QByteArrayView key = code.trimmed();
    const auto it = list.constFind(QByteArray::fromRawData(key.data(), key.size()));
    if (it == list.constEnd())
        line.append(code);
    else
        line.append(it.value());
}

} // namespace

QVector<ApplicantEntry> readEntries(Database& db, const BoundStatement& statement,
                                    const EntryLookups& lookups, EntryShape shape) {
    QString sql = statement.sql;
    if (shape == EntryShape::Advanced) {
        // The advanced query selects whole rows of bm; only the entry's columns are read, so
        // the engine never loads a photo.
        sql = QStringLiteral("select q.id as id, q.xm as xm, q.sfzh as sfzh, q.zgzl as zgzl, "
                             "q.gzdw as gzdw, q.byxx as byxx, q.sxzy as sxzy, q.flag as flag, "
                             "q.zsbh as zsbh from (") +
              statement.sql + QStringLiteral(") as q");
    }
    Statement st = db.prepare(sql);
    st.bindAll(statement.values);
    QHash<QString, int> index;
    for (int i = 0; i < st.columnCount(); ++i)
        index.insert(st.columnName(i).toLower(), i);
    const auto col = [&](const char* name) { return index.value(QLatin1String(name), -1); };
    const int id = col("id"), xm = col("xm"), sfzh = col("sfzh"), zgzl = col("zgzl"),
              gzdw = col("gzdw"), byxx = col("byxx"), major = col("sxzyname"),
              majorCode = col("sxzy"), cjdw = col("cjdw"), flag = col("flag"), zsbh = col("zsbh");
    const QHash<QByteArray, QByteArray> types = utf8List(lookups.types);
    const QHash<QByteArray, QByteArray> states = utf8List(lookups.states);
    const QHash<QByteArray, QByteArray> majors = utf8List(lookups.majors);
    QVector<ApplicantEntry> entries;
    QByteArray line;
    while (st.step()) {
        line.clear();
        line.append(columnBytes(st, xm));
        line.append('-');
        line.append(columnBytes(st, sfzh));
        line.append('-');
        appendListText(line, types, columnBytes(st, zgzl));
        line.append('-');
        line.append(columnBytes(st, gzdw));
        line.append('-');
        line.append(columnBytes(st, byxx));
        line.append('-');
        if (shape == EntryShape::Query) {
            line.append(columnBytes(st, major));
            line.append('-');
            line.append(columnBytes(st, cjdw));
        } else {
            appendListText(line, majors, columnBytes(st, majorCode));
        }
        line.append('-');
        appendListText(line, states, columnBytes(st, flag));
        line.append('-');
        line.append(columnBytes(st, zsbh));
        const QByteArrayView idBytes = columnBytes(st, id);
        entries.append(
            {QString::fromUtf8(idBytes.data(), idBytes.size()), QString::fromUtf8(line)});
    }
    return entries;
}

QVector<ApplicantEntry> readAllEntries(Database& db, Database& second, QueryMode mode,
                                       const EntryLookups& lookups) {
    const QVariant middle =
        db.scalar(QStringLiteral("SELECT (min(rowid) + max(rowid)) / 2 FROM bm"));
    if (middle.isNull())
        return {};
    auto later = std::async(std::launch::async, [&] {
        return readEntries(second,
                           allApplicantsWhere(mode, QStringLiteral("bm.rowid > ?"), {middle}),
                           lookups, EntryShape::Query);
    });
    QVector<ApplicantEntry> entries =
        readEntries(db, allApplicantsWhere(mode, QStringLiteral("bm.rowid <= ?"), {middle}),
                    lookups, EntryShape::Query);
    entries.append(later.get());
    return entries;
}

namespace {

// The rows of querytemp are copies of applicants that stay in bm, so overwriting the pages
// their photos leave free buys nothing and would take longer than the staging itself: for the
// staging the engine clears what it touches anyway and leaves freed pages as they are (the
// file is encrypted all the same). The connection's setting comes back after.
class FastDelete {
public:
    explicit FastDelete(Database& db)
        : db_(db), previous_(db.scalar(QStringLiteral("PRAGMA secure_delete")).toInt()) {
        db_.scalar(QStringLiteral("PRAGMA secure_delete = FAST"));
    }
    ~FastDelete() {
        try {
            db_.scalar(QStringLiteral("PRAGMA secure_delete = ") + QString::number(previous_));
        } catch (...) {
        }
    }
    FastDelete(const FastDelete&) = delete;
    FastDelete& operator=(const FastDelete&) = delete;

private:
    Database& db_;
    int previous_;
};

} // namespace

int StageApplicants(Database& db, const QStringList& ids, Progress& progress) {
    // Set before the transaction starts: the engine takes the setting for a whole transaction.
    FastDelete fast(db);
    Transaction tx(db);
    db.exec(QStringLiteral("delete from querytemp"));
    progress.setRange(0, int(ids.size()));
    progress.setValue(0);
    // By id: an entry's text cannot identify its applicant when a name holds a "-". The key
    // of querytemp keeps an applicant chosen twice to one row.
    Statement insert =
        db.prepare(QStringLiteral("insert or ignore into querytemp select ") +
                   schema::stagingSelectList() + QStringLiteral(" from bm where id = ?"));
    for (const QString& id : ids) {
        progress.keepAlive();
        progress.step();
        insert.bind(1, id);
        insert.run();
    }
    const int staged = db.scalar(QStringLiteral("select count(*) from querytemp")).toInt();
    tx.commit();
    return staged;
}

} // namespace kel
