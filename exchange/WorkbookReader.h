#pragma once
// Reads the first sheet of a workbook, .xls (through FreeXL) or .xlsx (our own reader over
// libzip and libxml2), every cell as the text it shows: numbers without a trailing ".0",
// dates as "yyyy-MM-dd". The first row gives the headings, the rows below the data.
//
// A workbook comes from outside: the reader never trusts its sizes, indexes or references,
// and holds only the cells that have text, so its memory follows what the file really holds
// however wide the sheet claims to be.

#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

namespace kel {

struct WorkbookCell {
    int column = 0; // 0 = A, up to 16383 = XFD
    QString text;

    friend bool operator==(const WorkbookCell&, const WorkbookCell&) = default;
};

// One row of the sheet, kept as its cells with text only (in column order): a row holding a
// single cell at column XFD costs one cell, not 16,384.
class WorkbookRow {
public:
    WorkbookRow() = default;
    // The cells of a dense list; empty texts are left out.
    WorkbookRow(const QStringList& cells); // NOLINT: implicit, rows are written as lists
    // Cells in any order; of two cells in one column the later wins, empty texts are left out.
    explicit WorkbookRow(QVector<WorkbookCell> cells);

    QString cell(int column) const;
    // One past the last column with text; 0 for a row without text.
    int size() const { return cells_.isEmpty() ? 0 : cells_.constLast().column + 1; }
    bool isEmpty() const { return cells_.isEmpty(); }
    const QVector<WorkbookCell>& cells() const { return cells_; }
    // The row's number in the sheet as Excel shows it (1 = the first row); 0 when unknown.
    // Rows without text are left out of a sheet, so this is not the row's index.
    int sheetRow() const { return sheetRow_; }
    void setSheetRow(int number) { sheetRow_ = number; }
    // The row as a dense list of size() texts (for narrow rows: headings, tests).
    QStringList toStringList() const;

    friend bool operator==(const WorkbookRow& a, const WorkbookRow& b) {
        return a.cells_ == b.cells_;
    }
    friend bool operator==(const WorkbookRow& a, const QStringList& b) {
        return a == WorkbookRow(b);
    }

private:
    QVector<WorkbookCell> cells_;
    int sheetRow_ = 0;
};

// Column of a heading (compared case-blind, as field names are), -1 when absent.
int headingColumn(const QStringList& headings, const QString& heading);

struct WorkbookSheet {
    // The first row with text, dense (at most 16,384 entries, Excel's last column).
    QStringList headings;
    // The rows below the heading row; a row may be shorter than the headings (its missing
    // cells are empty). Rows without any text are left out.
    QVector<WorkbookRow> rows;

    // Column of a heading (compared case-blind, as field names are), -1 when absent.
    int columnIndex(const QString& heading) const;
    // Throws Error naming the heading when the sheet lacks it.
    int requireColumn(const QString& heading) const;
    QString cell(int row, int column) const;
};

// What the reader accepts from one workbook before refusing it with a clear error. The
// defaults lie far beyond any applicant list (100,000 applicants of 50 columns fit many times
// over) and keep a small hostile file from making the reader take gigabytes.
struct WorkbookLimits {
    // Distinct texts of the shared-string table of an .xlsx.
    std::int64_t sharedStrings = 4'000'000;
    // Cells with text in the first sheet.
    std::int64_t cells = 10'000'000;
    // A part read whole (workbook, relationships), once unpacked.
    std::int64_t treePartBytes = 16 * 1024 * 1024;
    // The memory the read may take for texts: every distinct text once (a cell that shows a
    // shared string refers to it), in UTF-16 bytes.
    std::int64_t textBytes = std::int64_t(512) * 1024 * 1024;
    // The time the whole read may take.
    int seconds = 300;
};

// The longest text Excel lets a cell hold, in UTF-16 units; a longer text cannot come from a
// workbook and is refused.
constexpr int kWorkbookMaxCellText = 32767;

// Takes a sheet's rows as the reader produces them: the headings once (the first row with
// text; never for a sheet without text), then every row below it in order. The reader holds
// no more than the row it is reading, so a sink that keeps nothing reads a sheet of any
// length in the same memory. A sink may throw to stop the read.
class WorkbookRowSink {
public:
    virtual ~WorkbookRowSink() = default;
    // rowsHint: the rows below the headings as the file declares them (an .xlsx sheet's
    // dimension), for a gauge only: 0 when not declared, and never trusted for a size.
    virtual void headings(const QStringList& headings, int rowsHint) = 0;
    virtual void row(const WorkbookRow& row) = 0;
    // A sink that keeps the rows makes the read count their texts against its memory budget
    // (WorkbookLimits::textBytes) and share the texts of shared strings between cells; one
    // that does not is charged only for the row being read.
    virtual bool keepsRows() const { return false; }
};

// Throws Error with a clear text naming the file and the cause when the file cannot be read,
// is not a workbook, or goes beyond limits.
WorkbookSheet readWorkbook(const QString& path, const WorkbookLimits& limits = {});
// The sheet of that name (compared case-blind, as Excel names sheets) instead of the first;
// throws Error naming the file and the sheet when the workbook has no sheet of that name.
WorkbookSheet readWorkbookSheet(const QString& path, const QString& sheetName,
                                const WorkbookLimits& limits = {});
// The rows of the sheet of that name (empty: the first) handed to sink as they are read; the
// errors as above, and whatever the sink throws.
void readWorkbookRows(const QString& path, const QString& sheetName, WorkbookRowSink& sink,
                      const WorkbookLimits& limits = {});
// Hands a sheet held in memory to sink as the reader would.
void feedRows(const WorkbookSheet& sheet, WorkbookRowSink& sink);

} // namespace kel
