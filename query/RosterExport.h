#pragma once
// The applicant roster: the fixed 49 columns that the registration window's batch delete
// saves before it deletes, code columns shown by their names. kelctl roster writes the same
// columns for all applicants. The query window's roster has the columns the operator chose,
// for the applicants staged in querytemp.

#include <QString>
#include <QStringList>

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

// The 48 roster fields the query window offers, in their order (姓名 first).
const QStringList& rosterFieldLabels();
// The chosen fields' statement over querytemp: the name always first (choosing 姓名 adds no
// second name column), then each field in the order given, rows in querytemp's order.
// Throws Error naming a label that is not a roster field.
QString rosterFieldsStatement(const QStringList& fields);
// Runs that statement and hands the rows to ExportDataSetToWorkbook (tag limit 100).
bool ExportRosterFields(TkelDataModule& dm, const QStringList& fields);

} // namespace kel
