#include "query/ExcelTools.h"

#include "common/Clock.h"
#include "common/Messages.h"
#include "common/PendingFile.h"
#include "data/Dataset.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>

namespace kel {

namespace {

// The hourglass while the export runs; kelctl has no cursor to change.
class WaitCursor {
public:
    WaitCursor() : active_(qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (active_)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~WaitCursor() {
        if (active_)
            QGuiApplication::restoreOverrideCursor();
    }

private:
    bool active_;
};

QVector<int> exportedColumns(const Dataset& dataset, int tagLimit, const FieldTags& tags) {
    QVector<int> columns;
    for (int i = 0; i < dataset.columnCount(); ++i)
        if (tags.value(dataset.columns().at(i), 0) <= tagLimit)
            columns << i;
    return columns;
}

QString cellText(const QVariant& value) {
    if (!value.isValid() || value.isNull() || value.typeId() == QMetaType::QByteArray)
        return {};
    return value.toString();
}

// Width in Excel's character units: CJK characters take two.
double displayWidth(const QString& text) {
    double width = 0;
    for (QChar c : text)
        width += c.unicode() >= 0x1100 ? 2.1 : 1.1;
    return width;
}

void writeText(lxw_worksheet* sheet, int row, int column, const QString& text, lxw_format* fmt) {
    const QByteArray utf8 = text.toUtf8();
    lxw_error error =
        worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(column), utf8.constData(), fmt);
    if (error != LXW_NO_ERROR)
        throw Error(QString::fromUtf8(lxw_strerror(error)));
}

void sizeColumns(lxw_worksheet* sheet, const QVector<double>& widths) {
    for (int i = 0; i < widths.size(); ++i)
        worksheet_set_column(sheet, lxw_col_t(i), lxw_col_t(i),
                             std::clamp(widths[i] + 1.0, 6.0, 80.0), nullptr);
}

// The text format "@" shared by every cell; the workbook owns it.
lxw_format* textFormat(lxw_workbook* book) {
    lxw_format* fmt = workbook_add_format(book);
    // Built-in format 49 is "@", the one Excel itself labels "Text".
    format_set_num_format_index(fmt, 49);
    return fmt;
}

} // namespace

void CloseWorkbook(lxw_workbook* book, const QString& target) {
    errno = 0;
    const lxw_error error = workbook_close(book);
    if (error == LXW_NO_ERROR)
        return;
    // The library says only that its file could not be written; the system said why.
    const bool fileError = error == LXW_ERROR_CREATING_XLSX_FILE ||
                           error == LXW_ERROR_CREATING_TMPFILE ||
                           error == LXW_ERROR_READING_TMPFILE ||
                           (error >= LXW_ERROR_ZIP_FILE_OPERATION && error <= LXW_ERROR_ZIP_CLOSE);
    const int cause = errno;
    throw Error(QStringLiteral("无法写入文件 %1：%2")
                    .arg(target, fileError && cause != 0 ? systemErrorText(cause)
                                                         : QString::fromUtf8(lxw_strerror(error))));
}

QString defaultWorkbookName() {
    return clock::today().toString(QStringLiteral("yyyy-MM-dd"));
}

QString workbookTarget(const QString& chosen) {
    if (chosen.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        return chosen;
    // The content is an .xlsx workbook: under an .xls name Excel warns that the file's format
    // and extension do not match.
    if (chosen.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive))
        return chosen.chopped(4) + QStringLiteral(".xlsx");
    return chosen + QStringLiteral(".xlsx");
}

bool FillSheetFromDataSet(Dataset* dataset, int tagLimit, lxw_workbook* book, lxw_worksheet* sheet,
                          const FieldTags& tags) {
    if (!dataset || !dataset->isOpen() || !book || !sheet)
        return false;
    lxw_format* fmt = textFormat(book);
    const QVector<int> columns = exportedColumns(*dataset, tagLimit, tags);
    QVector<double> widths(columns.size(), 0);
    for (int c = 0; c < columns.size(); ++c) {
        const QString heading = dataset->columns().at(columns[c]);
        writeText(sheet, 0, c, heading, fmt);
        widths[c] = displayWidth(heading);
    }
    const int records = dataset->recordCount();
    Progress& progress = ui::progress();
    progress.setText(QStringLiteral("正在导出数据，请稍候......"));
    progress.setRange(0, records);
    // Rows are read by position: the current row never moves, so bound grids stay still.
    for (int row = 0; row < records; ++row) {
        progress.keepAlive();
        progress.step();
        for (int c = 0; c < columns.size(); ++c) {
            const QString text = cellText(dataset->value(row, columns[c]));
            if (text.isEmpty()) {
                // An empty cell keeps the text format, so whatever is typed there later stays text.
                worksheet_write_blank(sheet, lxw_row_t(row + 1), lxw_col_t(c), fmt);
                continue;
            }
            writeText(sheet, row + 1, c, text, fmt);
            widths[c] = std::max(widths[c], displayWidth(text));
        }
    }
    sizeColumns(sheet, widths);
    return true;
}

namespace {

// The file itself cannot be written (as opposed to a failure while filling the sheet).
class WriteFailure : public Error {
public:
    using Error::Error;
};

// An existing target is replaced only after the operator agreed.
bool mayReplace(const QString& target) {
    return !QFileInfo::exists(target) || AskQuestion(QStringLiteral("文件已经存在是否覆盖？"));
}

// Writes the whole workbook beside the target and puts it in place when complete; throws
// Error with the reason when the file cannot be written.
PendingFile pendingWorkbook(const QString& target) {
    try {
        return PendingFile(target);
    } catch (const Error& e) {
        throw WriteFailure(e.text());
    }
}

bool writeWorkbook(Dataset* dataset, int tagLimit, const FieldTags& tags, const QString& target) {
    PendingFile pending = pendingWorkbook(target);
    lxw_workbook* book = workbook_new(QFile::encodeName(pending.path()).constData());
    if (!book)
        throw WriteFailure(QStringLiteral("无法写入文件 %1").arg(target));
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    bool filled = false;
    try {
        filled = FillSheetFromDataSet(dataset, tagLimit, book, sheet, tags);
    } catch (...) {
        workbook_close(book);
        throw;
    }
    try {
        CloseWorkbook(book, target);
    } catch (const Error& e) {
        throw WriteFailure(e.text());
    }
    if (filled) {
        try {
            pending.commit();
        } catch (const Error& e) {
            throw WriteFailure(e.text());
        }
    }
    return filled;
}

} // namespace

bool ExportDataSetToWorkbook(Dataset* dataset, int tagLimit, const FieldTags& tags) {
    if (!dataset || !dataset->isOpen())
        return false;
    WaitCursor wait;
    const QString chosen = ui::fileDialogs().saveFile(
        QString(), kWorkbookFilter, defaultWorkbookName(), QStringLiteral("xlsx"));
    if (chosen.isEmpty())
        return false;
    const QString target = workbookTarget(chosen);
    try {
        if (!mayReplace(target))
            return false;
        if (!writeWorkbook(dataset, tagLimit, tags, target))
            return false;
    } catch (const WriteFailure& e) {
        ui::messages().show(kTitleNotice, e.text(), MsgIcon::Information);
        return false;
    } catch (const std::exception& e) {
        // The callers go on whatever the export's outcome, so a failed fill is reported here.
        ShowError(errorText(e));
        return false;
    }
    ShowAttention(QStringLiteral("导出完毕，共导出") + QString::number(dataset->recordCount()) +
                  QStringLiteral("条数据！") + WrittenFilesText({target}));
    return true;
}

} // namespace kel
