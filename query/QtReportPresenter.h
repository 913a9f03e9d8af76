#pragma once
// The windows' report output: the preview window ("打印预览", with printing and "保存为PDF"),
// the printer with or without its dialog, and the template editor.

#include "query/PrintDocuments.h"

class QPrinter;

namespace kel {

// A printer set for the report: the whole sheet (the template has its own margins), its paper,
// and the template's printer (when the system has it) and number of copies.
void PrepareReportPrinter(QPrinter& printer, const report::Report& report);

class QtReportPresenter : public ReportPresenter {
public:
    void preview(report::Report& report) override;
    void print(report::Report& report, bool showDialog) override;
    void design(report::Report& report, const QString& templateFile) override;
};

} // namespace kel
