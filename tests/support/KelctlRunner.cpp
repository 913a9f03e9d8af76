#include "support/KelctlRunner.h"

#include "cli/KelctlCommands.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>

namespace kel::test {

int runKelctl(const QStringList& args, QString* out, const std::string& input) {
    std::istringstream in(input);
    struct RestoreCin {
        std::streambuf* old;
        ~RestoreCin() { std::cin.rdbuf(old); }
    } restore{std::cin.rdbuf(in.rdbuf())};
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
    const int status = cli::runCommand(cli::parseOptions(args), file.get());
    std::rewind(file.get());
    QByteArray bytes;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, file.get())) > 0;)
        bytes.append(buf, qsizetype(n));
    if (out)
        *out = QString::fromUtf8(bytes);
    return status;
}

} // namespace kel::test
