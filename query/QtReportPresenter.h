#pragma once
// The windows' report output: the preview window ("打印预览", with printing and "保存为PDF"),
// the printer with or without its dialog, and the template editor.

#include "query/PrintDocuments.h"

namespace kel {

class QtReportPresenter : public ReportPresenter {
public:
    void preview(report::Report& report) override;
    void print(report::Report& report, bool showDialog) override;
    void design(report::Report& report, const QString& templateFile) override;
};

} // namespace kel
