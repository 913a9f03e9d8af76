#pragma once
// The commands of kelctl; each runs the same operation a window runs, with the UI services
// answered from the command line. Each returns the process exit status.

#include "cli/KelctlOptions.h"

#include <cstdio>

namespace kel::cli {

int runCommand(const Options& options, std::FILE* out);

// Commands with files of their own.
int initPackage(const Options& options, std::FILE* out); // PackageCommand.cpp
int roster(const Options& options, std::FILE* out);      // RosterCommand.cpp
int query(const Options& options, std::FILE* out);       // QueryCommand.cpp
QString usage();

} // namespace kel::cli
