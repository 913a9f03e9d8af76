#pragma once
// Runs a kelctl command line in the test process, as the command-line tool would.

#include <QString>
#include <QStringList>

#include <string>

namespace kel::test {

// Returns the command's exit status; out receives what it printed, input is its standard
// input. Errors of the command line throw as in kelctl.
int runKelctl(const QStringList& args, QString* out = nullptr, const std::string& input = {});

} // namespace kel::test
