/*
 * Checks, stores and deletes the entries of the restriction list. open() must run first, since it
 * sets the dataset that the row methods use. add() and change() apply the same checks and then
 * pick the row: add() refuses a person already listed and appends, change() locates the id and
 * edits. Both end in store(), which writes the fields and posts. Whether a row may still be edited
 * is a separate test, comparing its entry date with the lock window in the global values.
 */
#include "admin/Restrictions.h"

#include "common/Clock.h"
#include "common/Error.h"
#include "common/Messages.h"
#include "common/TextUtils.h"
#include "data/KelDataModule.h"
#include "data/Session.h"

#include <QHash>

namespace kel {

namespace {

const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

// fails returns true for a bad entry. It is a plain function pointer, so the lambdas in the table
// cannot capture anything.
struct Check {
    bool (*fails)(const RestrictionEntry&);
    const char* message;
};

// The order decides which message appears: the first failing check wins, so an entry lacking both
// name and ID number reports the name.
const Check kChecks[] = {
    {[](const RestrictionEntry& e) { return e.xm.trimmed().isEmpty(); }, "姓名不能为空"},
    {[](const RestrictionEntry& e) { return e.xb.isEmpty(); }, "请选择性别"},
    {[](const RestrictionEntry& e) { return e.mz.isEmpty(); }, "请选择民族"},
    {[](const RestrictionEntry& e) { return e.hj.trimmed().isEmpty(); }, "户籍不能为空"},
    {[](const RestrictionEntry& e) { return e.gzdw.trimmed().isEmpty(); }, "工作单位不能为空"},
    {[](const RestrictionEntry& e) { return e.sfzh.trimmed().isEmpty(); }, "证件号码不能为空"},
    {[](const RestrictionEntry& e) { return e.zjlx.trimmed().isEmpty(); }, "请选择证件类型"},
    {[](const RestrictionEntry& e) {
         // Emptiness is tested on its own, so the result does not depend on how IsDigits() treats
         // an empty string.
         const QString d = e.cxsj.trimmed();
         return d.isEmpty() || !IsDigits(d);
     },
     "持续时间错误"},
};

// Entry dates are written as dates; merged copies may carry a time as well.
QDateTime readEntryTime(const QString& text) {
    const QString t = text.trimmed();
    // fromString() must match the whole text, so "2024-05-10" fails the first two formats and is
    // read by the third as midnight.
    for (const char* format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd"}) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(format));
        if (dt.isValid())
            return dt;
    }
    return {};
}

} // namespace

QString CheckRestrictionEntry(const RestrictionEntry& entry) {
    for (const Check& check : kChecks)
        if (check.fails(entry))
            return QString::fromUtf8(check.message);
    return {};
}

QStringList RestrictionCodeItems(Database& db, const QString& table) {
    // Only these fixed statements: the table name never comes from outside.
    static const QHash<QString, QString> statements = {
        {QStringLiteral("xb"), QStringLiteral("select * from xb order by id")},
        {QStringLiteral("mz"), QStringLiteral("select * from mz order by id")},
        {QStringLiteral("zjlx"), QStringLiteral("select * from zjlx order by id")},
    };
    const auto sql = statements.constFind(table);
    if (sql == statements.constEnd())
        throw Error(QStringLiteral("不是限制库使用的代码表：") + table);
    const RowSet rows = db.query(*sql);
    QStringList items;
    // The id is trimmed because FindComboCode() compares the text before the "-" with a trimmed
    // code; a padded id would not match.
    for (int r = 0; r < rows.size(); ++r)
        items << rows.value(r, QStringLiteral("id")).toString().trimmed() + QLatin1Char('-') +
                     rows.value(r, QStringLiteral("name")).toString().trimmed();
    return items;
}

bool RestrictionEditable(const QString& lrsj, const QDateTime& start, const QDateTime& end) {
    const QDateTime entered = readEntryTime(lrsj);
    // Both ends are included. A date without a time counts as midnight, so "2024-05-10" lies
    // outside a window starting that day at 08:00. Unreadable text is not editable.
    return entered.isValid() && entered >= start && entered <= end;
}

Restrictions::Restrictions(TkelDataModule& dm) : dm_(dm) {}

Dataset* Restrictions::open() {
    dm_.OpenRestrictions();
    list_ = dm_.qryXzk;
    return list_;
}

QStringList Restrictions::codeItems(const QString& table) const {
    return RestrictionCodeItems(dm_.db(), table);
}

// The same name, ID number and ID type, compared exactly as typed (trimmed).
int Restrictions::findPerson(const RestrictionEntry& entry) const {
    const int xm = list_->columnIndex(QStringLiteral("xm"));
    const int sfzh = list_->columnIndex(QStringLiteral("sfzh"));
    const int zjlx = list_->columnIndex(QStringLiteral("zjlx"));
    const QString name = entry.xm.trimmed();
    const QString number = entry.sfzh.trimmed();
    const QString type = entry.zjlx.trimmed();
    // Stored values are compared untrimmed, which fits rows written by store(), as it trims these
    // three fields.
    for (int r = 0; r < list_->recordCount(); ++r)
        if (list_->value(r, xm).toString() == name && list_->value(r, sfzh).toString() == number &&
            list_->value(r, zjlx).toString() == type)
            return r;
    return -1;
}

bool Restrictions::add(const RestrictionEntry& entry) {
    if (const QString problem = CheckRestrictionEntry(entry); !problem.isEmpty()) {
        ShowAttention(problem);
        return false;
    }
    if (const int row = findPerson(entry); row >= 0) {
        // Moves to the existing row so that the operator sees which entry the message means.
        list_->moveTo(row);
        ShowAttention(QStringLiteral("已存在"));
        return false;
    }
    list_->append();
    return store(entry);
}

bool Restrictions::change(const QString& id, const RestrictionEntry& entry) {
    if (const QString problem = CheckRestrictionEntry(entry); !problem.isEmpty()) {
        ShowAttention(problem);
        return false;
    }
    // An empty id is turned down before the search. locate() has to succeed before edit(), which
    // acts on the current row.
    if (id.isEmpty() || !list_->locate(QStringLiteral("id"), id)) {
        ShowAttention(QStringLiteral("首先选择更改记录"));
        return false;
    }
    list_->edit();
    return store(entry);
}

// Expects the caller to have put the list into insert or edit state.
bool Restrictions::store(const RestrictionEntry& e) {
    try {
        // A change rewrites lrsj and lrry too, so the row then carries today's date, the one
        // currentEditable() reads, and the current user. xzlx and sfyx get fixed values whatever
        // the entry holds.
        const QVector<QPair<const char*, QVariant>> values = {
            {"xm", e.xm.trimmed()},
            {"xb", e.xb},
            {"mz", e.mz},
            {"csrq", e.csrq.toString(kDateFormat)},
            {"hj", e.hj.trimmed()},
            {"gzdw", e.gzdw.trimmed()},
            {"sfzh", e.sfzh.trimmed()},
            {"zjlx", e.zjlx.trimmed()},
            {"xzlx", QStringLiteral("3")},
            {"kssj", e.kssj.toString(kDateFormat)},
            {"cxsj", e.cxsj.trimmed()},
            {"zsbh", e.zsbh.trimmed()},
            {"xzyy", e.xzyy},
            {"lrsj", clock::today().toString(kDateFormat)},
            {"lrry", globals().LoginUserId},
            {"sfyx", 1},
        };
        for (const auto& [field, value] : values)
            list_->setField(QLatin1String(field), value);
        list_->post();
        return true;
    } catch (const std::exception&) {
        // Undoes the pending append or edit. The failure ends here as a message and false, whereas
        // CollectionUnits::add() throws it on.
        list_->cancel();
        ShowAttention(QStringLiteral("保存失败"));
        return false;
    }
}

void Restrictions::deleteCurrent() {
    // With no current row this does nothing and shows no message.
    if (list_->eof() || list_->currentRow() < 0)
        return;
    list_->deleteCurrent();
}

bool Restrictions::currentEditable() const {
    const GlobalValues& g = globals();
    return RestrictionEditable(list_->text(QStringLiteral("lrsj")), g.LockWindowStart,
                               g.LockWindowEnd);
}

} // namespace kel
