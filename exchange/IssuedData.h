#pragma once
// Receiving issued data: the central system's package of approved persons (a ZIP or
// self-extracting archive with the package password, holding person XML) updates or adds
// applicants, each marked ready for certificate printing (flag "4"). The mapping of XML
// elements to applicant columns is the site's file conf/webtodata.

#include "data/LikePattern.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kel {
class TkelDataModule;

struct WebMapping {
    QStringList elements; // upper-cased
    QStringList columns;  // bm columns in the schema's spelling; empty where the line is bad
    QString problem;      // the first bad line, said once; every record then fails
};

// Reads conf/webtodata: each line trimmed and split at its first "=", the element part in
// capitals. A blank line or a column bm does not have is a problem of the whole file.
// Throws Error when the file cannot be read.
WebMapping ReadWebMapping(const QString& path);

// What the window shows while an import runs.
struct IssuedDataView {
    std::function<void(int total)> started;               // gauge range, "总人数："
    std::function<void(int position)> advanced;           // gauge position, "当前: "
    std::function<void(const QString& line)> log;         // a record not stored: name + ID number
    std::function<void(int added, int updated)> finished; // the result line, before the box
};

struct IssuedDataCounts {
    int added = 0;
    int updated = 0;
    int refused = 0; // records not stored (each one logged)
};

// Button1Click's extraction: the archive opens with the package password. Shows
// "解压失败！请重试！" and returns false otherwise. Nothing is kept.
bool CheckIssuedPackage(TkelDataModule& dm, const QString& archive);

enum class ReceiveOutcome { Imported, Failed, NoFile };

// Button2Click from the extraction on, under the writer lock: the archive goes into a fresh
// initinfo, the first XML file (by name) is imported, every file is removed afterwards. One
// transaction for the whole file, a savepoint per record; a record that cannot be stored is
// skipped, shown and logged. Reports "数据导入成功，共增加 …" after the commit, or
// "数据导入失败！".
ReceiveOutcome ReceiveIssuedData(TkelDataModule& dm, const QString& archive,
                                 IssuedDataCounts& counts, const IssuedDataView& view = {});

// WebXmlToDataSet: the records of one XML file into bm (inside the caller's transaction).
// False when the file cannot be parsed (reported).
bool WebXmlToDataSet(TkelDataModule& dm, const QString& xmlFile, const WebMapping& mapping,
                     IssuedDataCounts& counts, const IssuedDataView& view = {});

} // namespace kel
