/*
 * Builds one parameterised select over bm from the checked criteria and runs it twice, first as
 * the source of an insert into querytemp, then for the displayed list. The builder walks a rule
 * table and adds each condition together with its bound value, so placeholders and values stay in
 * the same order. Building touches no database; the run function holds the transaction and looks
 * at the missing prompt before it uses the statement.
 */
#include "query/MoreQuery.h"

#include "common/Messages.h"
#include "common/TextUtils.h"
#include "data/KelDataModule.h"
#include "query/CodeLookup.h"


namespace kel {

namespace {

const QString& kLike = kLikeLiteral;

struct CriterionRule {
    MoreCriterion kind;
    const char* prompt; // empty: an empty input is a condition of its own
};

// The build order and the prompt of each criterion.
const CriterionRule kRules[kMoreCriteria] = {
    {MoreCriterion::Name, "请输入姓名！"},         {MoreCriterion::IdNumber, "请输入证件号码！"},
    {MoreCriterion::Type, "请选择资格种类！"},     {MoreCriterion::Certificate, "请输入证书编号！"},
    {MoreCriterion::WorkUnit, "请输入工作单位！"}, {MoreCriterion::School, "请选择毕业院校！"},
    {MoreCriterion::Major, "请选择所学专业！"},    {MoreCriterion::Unit, ""},
    {MoreCriterion::Sex, "请选择性别！"},          {MoreCriterion::Bmh, "请输入报名号！"},
    {MoreCriterion::State, "请选择数据状态！"},
};

} // namespace

MoreQueryStatement BuildMoreQuery(const MoreCriteria& criteria) {
    MoreQueryStatement s;
    QStringList conditions;
    // If several checked criteria are empty, the first one in kRules order gives the prompt.
    for (const CriterionRule& rule : kRules) {
        const MoreCriterionInput& input = criteria[static_cast<int>(rule.kind)];
        if (!input.checked)
            continue;
        const QString text = input.text.trimmed();
        // The prompt's first character is the terminating zero only for Unit, so an empty Unit
        // goes on to the switch.
        if (text.isEmpty() && *rule.prompt) {
            s.missing = QString::fromUtf8(rule.prompt);
            // Earlier criteria may have bound values already; sql is still empty here, so they
            // must go too.
            s.params.clear();
            return s;
        }
        switch (rule.kind) {
        case MoreCriterion::Name:
            conditions << QStringLiteral("xm") + kLike;
            s.params << ContainsPattern(text);
            break;
        case MoreCriterion::IdNumber:
            conditions << QStringLiteral("sfzh=?");
            s.params << text;
            break;
        case MoreCriterion::Type:
            conditions << QStringLiteral("zgzl=?");
            s.params << text.left(1);
            break;
        case MoreCriterion::Certificate:
            conditions << QStringLiteral("zsbh=?");
            s.params << text;
            break;
        case MoreCriterion::WorkUnit:
            conditions << QStringLiteral("gzdw") + kLike;
            s.params << ContainsPattern(text);
            break;
        case MoreCriterion::School:
            conditions << QStringLiteral("byxx") + kLike;
            s.params << ContainsPattern(text);
            break;
        case MoreCriterion::Major:
            // The column sxzy holds an id, so the typed name is looked up in the table sxzy;
            // several majors can match, hence "in".
            conditions << QStringLiteral("sxzy in (select id from sxzy where name") + kLike +
                              QLatin1Char(')');
            s.params << ContainsPattern(TextAfter(QStringLiteral("-"), text));
            break;
        case MoreCriterion::Unit:
            if (text.isEmpty()) {
                // This condition has no placeholder, so nothing is bound; adding a value would
                // shift every later one.
                conditions << QStringLiteral("(cjdw='' or cjdw is null)");
            } else {
                conditions << QStringLiteral("cjdw") + kLike;
                s.params << ContainsPattern(text);
            }
            break;
        case MoreCriterion::Sex:
            conditions << QStringLiteral("xb=?");
            s.params << text.left(1);
            break;
        case MoreCriterion::Bmh:
            conditions << QStringLiteral("bmh=?");
            s.params << text;
            break;
        case MoreCriterion::State:
            conditions << QStringLiteral("flag=?");
            s.params << TextBefore(QStringLiteral("-"), text);
            break;
        }
    }
    // No criterion lists every applicant.
    s.sql = QStringLiteral("select * from bm ");
    // Sex and Bmh alone give "select * from bm where xb=? and bmh=? order by lrsj asc"; the blanks
    // at the ends keep the clauses apart.
    if (!conditions.isEmpty())
        s.sql +=
            QStringLiteral("where ") + conditions.join(QStringLiteral(" and ")) + QLatin1Char(' ');
    s.sql += QStringLiteral("order by lrsj asc");
    return s;
}

QString AllApplicantsStatement() {
    return QStringLiteral("select * from bm order by lrsj asc");
}

std::optional<MoreQueryStatement> RunMoreQuery(TkelDataModule& dm, const MoreCriteria& criteria) {
    const MoreQueryStatement s = BuildMoreQuery(criteria);
    Transaction tx(dm.db());
    dm.ExecSql(QStringLiteral("delete from querytemp"));
    if (!s.missing.isEmpty()) {
        // The batch commands must not act on the rows of an earlier search.
        tx.commit();
        ShowPrompt(s.missing);
        return std::nullopt;
    }
    // The insert names no columns, so they are matched by position: querytemp needs as many
    // columns as bm, in the same order.
    dm.ExecSql(QStringLiteral("INSERT INTO querytemp ") + s.sql, s.params);
    tx.commit();
    dm.RunQuery(s.sql, s.params);
    return s;
}

} // namespace kel
