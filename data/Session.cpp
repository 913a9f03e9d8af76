/*
 * Keeps the state shared across the program: the data module, made when first needed, and one set
 * of values for the current batch. BatchExpired without arguments reads those values, not the
 * table, so ReloadBatchValues has to run first and again after bmd changes.
 */
#include "data/Session.h"

#include "common/AppPaths.h"
#include "common/Clock.h"
#include "common/Error.h"
#include "data/KelDataModule.h"

#include <QCoreApplication>

namespace kel {

TkelDataModule& EnsureDataModule() {
    if (TkelDataModule* dm = TkelDataModule::instance())
        return *dm;
    return *new TkelDataModule(AppPath(), QCoreApplication::instance());
}

GlobalValues& globals() {
    static GlobalValues values;
    return values;
}

void ReloadBatchValues(TkelDataModule& dm) {
    GlobalValues& g = globals();
    // The current batch is the last row by id.
    Dataset* q = dm.RunQuery(QStringLiteral("select pcid from bmd order by id"));
    // Cleared first, so an empty table doesn't leave the previous batch's code for the query
    // below.
    g.BatchPcid.clear();
    if (!q->isEmpty()) {
        q->last();
        g.BatchPcid = q->text(QStringLiteral("pcid")).trimmed();
    }
    q = dm.RunQuery(QStringLiteral("select * from bmd where pcid=?"), {g.BatchPcid});
    // Without a matching row each value below becomes empty, BatchPcid included.
    const bool found = !q->isEmpty();
    auto value = [&](const char* column) {
        return found ? q->text(QLatin1String(column)).trimmed() : QString();
    };
    g.BatchRecId = value("id");
    g.BatchValidBegin = value("VALIDBEGINDATE");
    g.BatchValidEnd = value("VALIDENDDATE");
    g.BatchTitle = value("id") + value("name");
    g.BatchMaxTypes = value("ismultikel");
    g.BatchPcid = value("pcid");
    g.BatchIssueDate = value("issuedate");
    g.AppDir = AppPath();
    const QDateTime now = clock::now();
    g.LockWindowStart = now.addDays(-100);
    g.LockWindowEnd = now.addDays(100);
}

// Batch dates arrive from parameter packages as ISO dates, sometimes with a time part or
// with slashes and without leading zeros.
static QDate readBatchDate(const QString& text) {
    const QString t = text.trimmed();
    // The time part is cut off because fromString accepts a text only when all of it fits the
    // format.
    const QString datePart = t.section(QLatin1Char(' '), 0, 0).section(QLatin1Char('T'), 0, 0);
    for (const char* format : {"yyyy-MM-dd", "yyyy-M-d", "yyyy/M/d", "yyyy.M.d", "yyyyMMdd"}) {
        const QDate d = QDate::fromString(datePart, QLatin1String(format));
        if (d.isValid())
            return d;
    }
    throw Error(QStringLiteral("“%1”不是有效的日期").arg(text));
}

bool BatchExpired(const GlobalValues& g, const QDateTime& now) {
    // A batch lacking either date never expires; the begin date has no other effect here.
    if (g.BatchValidBegin.isEmpty() || g.BatchValidEnd.isEmpty())
        return false;
    // The batch stays usable through the whole end date.
    const QDateTime limit(readBatchDate(g.BatchValidEnd).addDays(1), QTime(0, 0));
    // Midnight right after the end date still counts as valid, since the comparison is strict.
    return now > limit;
}

bool BatchExpired() {
    return BatchExpired(globals(), clock::now());
}

} // namespace kel
