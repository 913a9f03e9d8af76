#pragma once
// Applicant workbooks from collection points that gather applications in Excel: the check of
// every row against the code tables and the certification rules, and the import of the rows
// as new applicants (bm) with their work history (grjl).
//
// The sheet named "Sheet1" (any case) is read with every cell as the text it shows; its first
// row holds the headings below. Names in the sheet (nation, qualification type, subject ...)
// become the codes of the code tables, looked up in maps loaded once per run with the same
// case-blind matching the tables' own comparisons use.

#include "exchange/WorkbookReader.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

namespace kel {
class Database;

// "Sheet1" as spreadsheet programs name a first sheet: an office suite re-saving our
// template keeps that name (a lower-case "sheet1" it renames "sheet1 -1").
inline const QString kApplicantSheetName = QStringLiteral("Sheet1");
inline const QString kApplicantWorkbookFilter = QStringLiteral("Excel 文件 (*.xls *.xlsx)");

// Headings both the check and the import need, in the order of a collection point's sheet.
const QStringList& checkedHeadings();
// Headings only the import needs besides checkedHeadings().
const QStringList& importOnlyHeadings();
// The optional work-history block: "起时间1", "终时间1", "单位1", "职务1", "证明人1", ... 9.
const QStringList& workHistoryHeadings();
inline constexpr int kWorkHistoryEntries = 9;

// The sheet "Sheet1" of the workbook. Throws Error naming the file when it cannot be read or
// has no such sheet.
WorkbookSheet ReadApplicantWorkbook(const QString& path);

// The code tables a workbook's names are looked up in, loaded once. A name matches as the
// tables compare it (ASCII letters case-blind); the first row of the table wins, as a look-up
// statement's first row did.
class CodeMaps {
public:
    explicit CodeMaps(Database& db);

    // The id of the first row of table with that name; empty when none. table is one of the
    // code tables a workbook column is looked up in.
    QString code(const QString& table, const QString& name) const;
    bool has(const QString& table, const QString& name) const;
    // The subject class (zgzl.rjxk) of the first qualification type of that name.
    QString subjectClass(const QString& typeName) const;
    // Whether a subject of that name belongs to the class: "ABC" any parent code starting with
    // A, B or C, "D" ... "G" a parent code starting with that letter, "H" and any other class
    // any subject.
    bool subjectFitsClass(const QString& subjectName, const QString& subjectClass) const;
    // The subject code stored by the import: qualification type "7" takes the first subject
    // whose code starts with A, B or C, every other type the first whose code starts with its
    // class.
    QString importSubjectCode(const QString& subjectName, const QString& typeCode,
                              const QString& subjectClass) const;

private:
    struct Subject {
        QString id;
        QString parentId;
        bool hasId = false;
        bool hasParent = false;
    };
    QHash<QString, QHash<QString, QString>> codes_; // table -> folded name -> first id
    QHash<QString, QString> classes_;               // folded type name -> its rjxk
    QHash<QString, QVector<Subject>> subjects_;     // folded name -> rjxk rows in table order
};

// One problem line of the check: the identifying cells as they stand and the suffix.
struct SheetProblem {
    int row = -1;           // index into WorkbookSheet::rows
    int sheetRow = 0;       // the row's number in the sheet
    QStringList cells;      // identifying cells
    QStringList personCells; // 证件号码, 姓名 and 资格种类 as they stand (the problem workbook)
    QString suffix;         // begins with a blank, e.g. " 性别为空"
    bool education = false; // the education-level line, which still allows the import

    QString line() const { return cells.join(QLatin1Char(' ')) + suffix; }
};

struct CheckResult {
    QVector<SheetProblem> problems;
    // The import button may be used: no problem at all, or an education line was listed.
    bool importAllowed = false;
    // Per row: every check passed, the education line counting as passed. Filled only when
    // the check was asked to judge every row whole (CheckOptions::judgeWholeRows).
    QVector<bool> passed;
    int rows = 0;
};

struct CheckOptions {
    // The batch's maximum number of qualification types per person (BatchMaxTypes).
    QString maxTypes;
    // Go on past the education line so that passed tells whether the row passed the rest.
    bool judgeWholeRows = false;
    // Shows no closing message: the caller shows it with ShowCheckSummary (a window once
    // its gauge is hidden), or a check run only to pick the rows to import.
    bool silent = false;
};

// The check of every row, in the fixed order of the checks; the first failing check of a row
// gives its problem line. onProblem is told each line as it is found (the window's memo).
// Progress: range 0..rows, one step per row that passes. Ends with the closing message
// ("提示") unless silent. Throws Error when a heading it needs is missing (before any row is
// checked) or when maxTypes is needed and is not a whole number.
CheckResult CheckApplicantSheet(Database& db, const WorkbookSheet& sheet, const QString& path,
                                const CheckOptions& options,
                                const std::function<void(const SheetProblem&)>& onProblem = {});
// The same for the sheet "Sheet1" of the workbook at path, checked row by row as it is read:
// the memory stays that of a few rows and the problem lines however long the sheet. The
// gauge's range is the rows the sheet declares, set to the rows found at the end.
CheckResult CheckApplicantWorkbook(Database& db, const QString& path, const CheckOptions& options,
                                   const std::function<void(const SheetProblem&)>& onProblem = {});

struct ImportOptions {
    QString pcid;     // the batch the applicants belong to (BatchPcid)
    QString maxTypes; // for onlyPassed
    // Import only the rows that pass every check (the education line counting as passed),
    // judged by a check of the same sheet run first.
    bool onlyPassed = false;
    // Shows no closing message: the caller shows it with ShowImportSummary.
    bool silent = false;
};

struct ImportResult {
    int imported = 0;
    int skipped = 0; // rows left out by onlyPassed
};

// Imports the rows as new applicants with their complete work-history entries, in one
// transaction under the writer lock with a savepoint per row. Progress: range 0..rows, one
// step per row. Ends with "共导入N条记录" ("提示"). A row the database refuses is rolled back,
// the rows before it are committed, "保存失败" ("注意") is shown and Error is thrown naming
// the row and the reason. Throws Error before writing anything when a heading is missing.
ImportResult ImportApplicantSheet(Database& db, const WorkbookSheet& sheet, const QString& path,
                                  const ImportOptions& options);
// The same for the sheet "Sheet1" of the workbook at path, imported row by row as it is read
// (with onlyPassed, the file is read twice: once to check, once to import). A file that turns
// out unreadable part way leaves nothing imported.
ImportResult ImportApplicantWorkbook(Database& db, const QString& path,
                                     const ImportOptions& options);

// The closing messages ("提示"): "检测完毕，当前Excel文件完全正确可以导入！" or
// "当前欲导入的Excel文件存在问题！请按照上述提示核对修改！"; "共导入N条记录".
void ShowCheckSummary(const CheckResult& result);
void ShowImportSummary(const ImportResult& result);

// Writes the problem lines of a check as a workbook: the row's number, its ID number, name
// and qualification type cells, the problem. Throws Error when the file cannot be written.
void WriteProblemWorkbook(const QString& target, const QVector<SheetProblem>& problems);
// The file the problem lines of a workbook are saved to: beside it, "<name>_问题记录.xlsx".
QString problemWorkbookPath(const QString& source);

// An empty applicant workbook with every heading (the work-history block included) on a sheet
// named "Sheet1", every cell formatted as text.
void WriteApplicantTemplate(const QString& target);

} // namespace kel
