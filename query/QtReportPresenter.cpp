/*
 * Shows reports in modal windows or sends them to a printer set up from the template. The preview
 * and design windows work on the caller's report by reference, which holds because exec() returns
 * only after the window has closed.
 */
#include "query/QtReportPresenter.h"

#include "common/Error.h"
#include "common/SlotGuard.h"
#include "query/TfrmReportDesign.h"
#include "query/TfrmReportPreview.h"

#include <QApplication>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace kel {

namespace {

// Null when no window of the program is active; the dialog then opens without a parent.
QWidget* parentWindow() {
    return QApplication::activeWindow();
}

} // namespace

// Pages are drawn from the paper's corner: the printer's margins are the template's business.
void PrepareReportPrinter(QPrinter& printer, const report::Report& report) {
    const report::ReportTemplate& t = report.reportTemplate();
    // A printer name the system does not know is ignored, and the printer chosen before stays.
    if (!t.printerName.isEmpty() && QPrinterInfo::availablePrinterNames().contains(t.printerName))
        printer.setPrinterName(t.printerName);
    printer.setCopyCount(t.copies);
    printer.setFullPage(true);
    printer.setDocName(QFileInfo(report.reportTemplate().fileName).completeBaseName());
    if (report.pageCount() > 0) {
        // The first page's paper sets the whole job. The size is given upright with the
        // orientation apart: 297 x 210 mm becomes 210 x 297 with Landscape.
        const QSizeF mm = report.paperSize(0);
        const bool landscape = mm.width() > mm.height();
        printer.setPageLayout(QPageLayout(
            QPageSize(QSizeF(std::min(mm.width(), mm.height()), std::max(mm.width(), mm.height())),
                      QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
            landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF()));
    }
}

void QtReportPresenter::preview(report::Report& report) {
    TfrmReportPreview window(report, parentWindow());
    window.exec();
}

void QtReportPresenter::print(report::Report& report, bool showDialog) {
    if (report.pageCount() == 0)
        return;
    QPrinter printer(QPrinter::HighResolution);
    PrepareReportPrinter(printer, report);
    // Only native output needs an installed printer.
    if (QPrinterInfo::availablePrinters().isEmpty() &&
        printer.outputFormat() == QPrinter::NativeFormat)
        throw Error(QStringLiteral("没有可用的打印机"));
    int from = 0, to = report.pageCount() - 1;
    if (showDialog) {
        QPrintDialog dialog(&printer, parentWindow());
        dialog.setWindowTitle(QStringLiteral("打印"));
        dialog.setMinMax(1, report.pageCount());
        if (dialog.exec() != QDialog::Accepted)
            return;
        // The dialog counts pages from 1, the report from 0: pages 2 to 3 become 1 to 2, cut to
        // the pages that exist.
        if (printer.printRange() == QPrinter::PageRange) {
            from = std::max(0, printer.fromPage() - 1);
            to = std::min(report.pageCount() - 1, printer.toPage() - 1);
        }
        // The dialog worked on this same printer object, so full-page mode is set again before
        // drawing.
        printer.setFullPage(true);
    }
    report.print(printer, from, to);
}

void QtReportPresenter::design(report::Report& report, const QString& templateFile) {
    TfrmReportDesign window(report, templateFile, parentWindow());
    window.exec();
}

} // namespace kel
