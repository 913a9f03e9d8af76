#pragma once
// uExcelTools: any open dataset written to a new workbook (.xlsx) that the operator names.
// The first row holds the column headings, each record becomes one row below; every cell is
// text with the number format "@", so ID numbers and codes such as "001" keep every character.

#include <QHash>
#include <QString>

struct lxw_workbook;
struct lxw_worksheet;

namespace kel {
class Dataset;

// Field tags: a column is exported when its tag is at most the caller's tag limit; columns not
// named here have tag 0.
using FieldTags = QHash<QString, int>;

inline const QString kWorkbookFilter = QStringLiteral("Excel 文件(*.xlsx)");

// Asks for the file (default name today's date), asks before overwriting, writes the sheet and
// reports the count. False when nothing was written: dataset not open, dialog cancelled,
// overwrite declined, or the file could not be written (reported with the reason).
bool ExportDataSetToWorkbook(Dataset* dataset, int tagLimit, const FieldTags& tags = {});

// The filling step alone: heading row, one row per record, columns sized to their content.
// Progress goes to ui::progress(). The dataset's current row is left where it was.
// The workbook owns the cells' text format.
bool FillSheetFromDataSet(Dataset* dataset, int tagLimit, lxw_workbook* book, lxw_worksheet* sheet,
                          const FieldTags& tags = {});

// Closes a workbook whose file is written for target. Throws Error "无法写入文件 TARGET：CAUSE"
// when it could not be written, the cause in the operator's words (a full disk said as such).
void CloseWorkbook(lxw_workbook* book, const QString& target);

// The file name the operator is offered: today's date as "yyyy-MM-dd".
QString defaultWorkbookName();
// The name a workbook is written under, in the window as in kelctl: the chosen name when it
// ends in ".xlsx", ".xls" made ".xlsx", any other name with ".xlsx" added ("r.2026" gives
// "r.2026.xlsx", as the save dialog would not).
QString workbookTarget(const QString& chosen);

} // namespace kel
