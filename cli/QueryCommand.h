#pragma once
// kelctl query and roster --fields: the applicants the query options find.

#include "cli/KelctlOptions.h"
#include "query/ApplicantQuery.h"

namespace kel::cli {

// --mode export|certificate (export when not given); throws Error on another value.
QueryMode queryModeOption(const Options& options);
// True when any of --name, --sfzh, --zgzl, --state, --unit is given.
bool hasQueryCriteria(const Options& options);
// The criteria query of the options; without criteria the mode's "全部数据". The refusal of
// an empty criterion is left in the result for the caller to report.
CriteriaQuery queryOfOptions(const Options& options);

} // namespace kel::cli
