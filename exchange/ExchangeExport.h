#pragma once
// The two exports of the query window's data-export mode, working on the applicants staged
// in querytemp: the upload package for the networked system ("导出网络版上传文件") and the
// merge database for another standalone installation ("导出单机版合并文件").

#include <QString>

#include <functional>

namespace kel {
class TkelDataModule;

// Status texts for the window's progress label ("正在导出数据，请稍候......").
using ExportStatus = std::function<void(const QString&)>;

// ExportUploadPackage, from the staged applicants on: those in state 3 go, 2000 per archive,
// into "<name>[n].zip" beside the chosen name, each archive holding "cjdw.xml", "lmt.xml"
// and "kel.xml" in that order, encrypted with the package password. Asks for the name (default
// today's date, ".zip"). The archives are written in a folder beside the chosen name and
// moved there when all are complete; archives "<name>[n].zip" of an earlier export are removed
// then, once the operator agreed. Returns the number exported, or -1 when nothing was written
// (no applicant in state 3 — said with "没有可以导出的数据！" —, dialog cancelled, earlier
// archives kept). Throws Error when an archive cannot be written: then none is left.
int ExportUploadPackage(TkelDataModule& dm, const ExportStatus& status = {});

// ExportMergeDatabase: a copy of the working database (online backup, same key) under the
// chosen name (".db") whose bm holds exactly the staged applicants and grjl only their work
// history. Returns the number of applicants in the copy, or -1 when nothing was written.
int ExportMergeDatabase(TkelDataModule& dm);

// The archive names of a package name: "<name without .zip>[n].zip".
QString UploadArchiveName(const QString& chosen, int number);

// kelctl's staging: querytemp holds every applicant (or those with the given flag), in
// one transaction. Returns the number staged.
int StageApplicants(TkelDataModule& dm, const QString& state = {});

// ClearTmpFolder: removes the program folder's "tmp" with all its content.
void ClearTmpFolder();

} // namespace kel
