#pragma once
// The commands of kelctl; each runs the same operation a window runs, with the UI services
// answered from the command line. Each returns the process exit status.

#include "cli/KelctlOptions.h"

#include <cstdio>

namespace kel::cli {

int runCommand(const Options& options, std::FILE* out);

// The exit status of an import that stored what it could but refused some records (each one
// listed): 0 is only for an import in which everything went in.
constexpr int kSomeRecordsRefused = 3;

// Commands with files of their own.
int initPackage(const Options& options, std::FILE* out); // PackageCommand.cpp
int roster(const Options& options, std::FILE* out);      // RosterCommand.cpp

// The Excel import of applicants (ExcelCommand.cpp).
int excelCheck(const Options& options, std::FILE* out);
int excelImport(const Options& options, std::FILE* out);
int excelTemplate(const Options& options, std::FILE* out);

// PrintCommand.cpp
int printDocument(const Options& options, std::FILE* out);

// The data exchange (ExchangeCommands.cpp).
int exportUpload(const Options& options, std::FILE* out);
int exportMerge(const Options& options, std::FILE* out);
int receive(const Options& options, std::FILE* out);
int backup(const Options& options, std::FILE* out);
int restore(const Options& options, std::FILE* out);
int merge(const Options& options, std::FILE* out);

int query(const Options& options, std::FILE* out);        // QueryCommand.cpp
// The count line of a search, on standard error (QueryCommand.cpp).
void reportFound(int count);
int importPhotos(const Options& options, std::FILE* out); // PhotoCommand.cpp

// The registration window's batch commands on what its search finds (BatchCommands.cpp).
int setState(const Options& options, std::FILE* out);
int deleteFound(const Options& options, std::FILE* out);

QString usage();

} // namespace kel::cli
