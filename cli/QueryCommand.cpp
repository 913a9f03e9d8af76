/*
 * Turns parsed options into a criteria query and runs it for the query command. queryOfOptions
 * settles the mode first, then takes either that mode's unfiltered statement or one built from the
 * criteria given. query reports a refusal or prints one line per applicant found. The lines go to
 * the caller's stream and the count to stderr, so redirected results hold no summary line.
 */
#include "cli/QueryCommand.h"

#include "cli/KelctlCommands.h"
#include "common/AppPaths.h"
#include "common/Error.h"
#include "common/Messages.h"
#include "data/KelDataModule.h"

namespace kel::cli {

namespace {
const QString kName = QStringLiteral("name");
const QString kSfzh = QStringLiteral("sfzh");
const QString kZgzl = QStringLiteral("zgzl");
const QString kState = QStringLiteral("state");
const QString kUnit = QStringLiteral("unit");

// Keeps an option given with an empty value apart from one not given: the first yields an empty
// string, the second nullopt.
std::optional<QString> option(const Options& options, const QString& name) {
    const auto it = options.values.constFind(name);
    return it == options.values.constEnd() ? std::nullopt : std::optional<QString>(*it);
}
} // namespace

QueryMode queryModeOption(const Options& options) {
    const QString mode = options.value(QStringLiteral("mode")).trimmed();
    if (mode.isEmpty() || mode == QLatin1String("export"))
        return QueryMode::Export;
    if (mode == QLatin1String("certificate"))
        return QueryMode::Certificate;
    throw Error(QStringLiteral("--mode 只能是 export（数据导出）或 certificate（证书打印），"
                               "不能是 %1")
                    .arg(mode));
}

bool hasQueryCriteria(const Options& options) {
    for (const QString& name : {kName, kSfzh, kZgzl, kState, kUnit})
        if (options.values.contains(name))
            return true;
    return false;
}

CriteriaQuery queryOfOptions(const Options& options) {
    const QueryMode mode = queryModeOption(options);
    // Presence counts here, not content: an empty --name still goes to buildCriteriaQuery, where
    // it can be refused, instead of listing everybody.
    if (!hasQueryCriteria(options))
        return {allApplicantsStatement(mode), {}};
    QueryCriteria c;
    c.name = option(options, kName);
    c.sfzh = option(options, kSfzh);
    c.zgzl = option(options, kZgzl);
    c.state = option(options, kState);
    c.unit = option(options, kUnit);
    return buildCriteriaQuery(mode, c);
}

void reportFound(int count) {
    std::fputs(QStringLiteral("本次查询出%1人\n").arg(count).toUtf8().constData(), stderr);
}

// kelctl query [criteria] [--mode export|certificate]
int query(const Options& options, std::FILE* out) {
    const CriteriaQuery q = queryOfOptions(options);
    // Checked before the data module is created, so a refused query ends with status 1 without
    // opening it.
    if (!q.refusal.isEmpty()) {
        ShowAttention(q.refusal);
        return 1;
    }
    TkelDataModule dm(AppPath());
    const QVector<ApplicantEntry> entries =
        readEntries(dm.db(), q.statement, EntryLookups::load(dm.db()), EntryShape::Query);
    for (const ApplicantEntry& e : entries)
        std::fputs((e.text + QLatin1Char('\n')).toUtf8().constData(), out);
    reportFound(int(entries.size()));
    return 0;
}

} // namespace kel::cli
