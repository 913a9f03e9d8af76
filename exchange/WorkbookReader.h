#pragma once
// Reads the first sheet of a workbook, .xls (through FreeXL) or .xlsx (our own reader over
// libzip and libxml2), every cell as the text it shows: numbers without a trailing ".0",
// dates as "yyyy-MM-dd". The first row gives the headings, the rows below the data.

#include <QString>
#include <QStringList>
#include <QVector>

namespace kel {

struct WorkbookSheet {
    QStringList headings;
    // The rows below the heading row; a row may be shorter than the headings (its missing
    // cells are empty). Rows without any text are left out.
    QVector<QStringList> rows;

    // Column of a heading (compared case-blind, as field names are), -1 when absent.
    int columnIndex(const QString& heading) const;
    // Throws Error naming the heading when the sheet lacks it.
    int requireColumn(const QString& heading) const;
    QString cell(int row, int column) const;
};

// Throws Error with a clear text when the file cannot be read or is not a workbook.
WorkbookSheet readWorkbook(const QString& path);

} // namespace kel
