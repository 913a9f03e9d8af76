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

// The Excel import of applicants (ExcelCommand.cpp).
int excelCheck(const Options& options, std::FILE* out);
int excelImport(const Options& options, std::FILE* out);
int excelTemplate(const Options& options, std::FILE* out);
int initPackage(const Options& options, std::FILE* out);   // PackageCommand.cpp
int roster(const Options& options, std::FILE* out);        // RosterCommand.cpp
int printDocument(const Options& options, std::FILE* out); // PrintCommand.cpp
int importPhotos(const Options& options, std::FILE* out);  // PhotoCommand.cpp
QString usage();

} // namespace kel::cli
