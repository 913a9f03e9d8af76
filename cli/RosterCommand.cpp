#include "cli/KelctlCommands.h"

#include "app/common/Error.h"

namespace kel::cli {

// kelctl roster --out FILE.xlsx
int roster(const Options&, std::FILE*) {
    throw Error(QStringLiteral("roster 尚不可用"));
}

} // namespace kel::cli
