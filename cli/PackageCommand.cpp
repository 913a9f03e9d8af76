#include "cli/KelctlCommands.h"

#include "app/common/Error.h"

namespace kel::cli {

// kelctl init-package PACKAGE [--backup-to FILE] [--yes]
int initPackage(const Options&, std::FILE*) {
    throw Error(QStringLiteral("init-package 尚不可用"));
}

} // namespace kel::cli
