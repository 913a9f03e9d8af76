#pragma once
// The applicant roster: the fixed 49 columns that the registration window's batch delete
// saves before it deletes, code columns shown by their names. kelctl roster writes the same
// columns for all applicants.

#include <QString>

namespace kel {
class TkelDataModule;

enum class RosterRows {
    All,       // every applicant
    QueryTemp, // the applicants of the last search (id and name both in querytemp)
};

// The select statement; its column aliases are the workbook's headings.
QString rosterStatement(RosterRows rows);

// Runs the statement through RunQuery and hands the rows to ExportDataSetToWorkbook; the
// result is the export's.
bool ExportRoster(TkelDataModule& dm, RosterRows rows);

} // namespace kel
