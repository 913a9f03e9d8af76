#pragma once
// The applicant search "查询" opened by "更多查询" of the registration window: eleven
// criteria over bm; the applicants found are listed and copied into querytemp, where the
// registration window's batch commands find them.

#include <QString>
#include <QVariantList>

#include <array>
#include <optional>

namespace kel {
class TkelDataModule;

// The criteria in the order their conditions are built.
enum class MoreCriterion {
    Name,        // 姓名: xm contains the text
    IdNumber,    // 证件号码: sfzh equals
    Type,        // 资格种类: zgzl equals the item's first character
    Certificate, // 证书编号: zsbh equals
    WorkUnit,    // 工作单位: gzdw contains
    School,      // 毕业院校: byxx contains
    Major,       // 所学专业: a major whose name contains the text after the item's "-"
    Unit,        // 采集单位: cjdw contains; an empty text finds applicants without one
    Sex,         // 性别: xb equals the item's first character
    Bmh,         // 报名号: bmh equals
    State,       // 数据状态: flag equals the item's code (before "-")
};
constexpr int kMoreCriteria = 11;

struct MoreCriterionInput {
    bool checked = false;
    QString text; // the input's text as shown
};
using MoreCriteria = std::array<MoreCriterionInput, kMoreCriteria>;
inline MoreCriterionInput& at(MoreCriteria& c, MoreCriterion k) {
    return c[static_cast<int>(k)];
}

struct MoreQueryStatement {
    QString sql;         // select * from bm ... order by lrsj asc
    QVariantList params; // every typed value, bound
    QString missing;     // the prompt for a checked criterion left empty; sql is then empty
};
MoreQueryStatement BuildMoreQuery(const MoreCriteria& criteria);

// "select * from bm order by lrsj asc": "全部".
QString AllApplicantsStatement();

// "查询": empties querytemp, then lists the found applicants in kelADOQuery and puts exactly
// those rows into querytemp, in one transaction. A checked criterion left empty shows its
// prompt, leaves querytemp empty and gives nothing.
std::optional<MoreQueryStatement> RunMoreQuery(TkelDataModule& dm, const MoreCriteria& criteria);

} // namespace kel
