#pragma once
// The three printed documents: the teacher-qualification certificates of the staged
// applicants ("PrintCard.fr3"), the acceptance receipt of the commitment letter ("cns.fr3")
// and the universities' commitment letter ("gxcns.fr3"). Each template is loaded from the
// program folder just before use, so an edited template takes effect on the next print.

#include "query/report/Report.h"

#include <QString>
#include <QStringList>

namespace kel {
class Database;
class TkelDataModule;

// What happens to a laid-out report: the preview window, the printer, or (kelctl) a PDF
// file. The windows install theirs; without one nothing can be printed.
class ReportPresenter {
public:
    virtual ~ReportPresenter() = default;
    // Shows the preview window (the operator prints or saves as PDF from there).
    virtual void preview(report::Report& report) = 0;
    // Prints, after the printer dialog when showDialog.
    virtual void print(report::Report& report, bool showDialog) = 0;
    // Opens the template editor on the file the report was loaded from, with its data.
    virtual void design(report::Report& report, const QString& templateFile) = 0;
};
ReportPresenter& reportPresenter(); // throws Error when none is installed
void setReportPresenter(ReportPresenter* presenter);

// The certificate dataset's user name, as templates call it.
inline const QString kCertificateDataSet = QStringLiteral("frxDBDataset1");

// The configured certificate sort keys of main.ini [printSort] in their fixed order
// ("a.xm ASC", ...); empty values are left out.
QStringList CertificateSortKeys(const QString& mainIni);

// The certificate rows of the staged applicants (querytemp): state 4 with a certificate
// number and all four codes found, ordered by certificate number, then by the configured
// keys (design: by id, no keys). Fields 姓名 证件号码 性别 年 月 日 出生年月 民族 资格种类
// 任教学科 证书编号, and 照片 (the photo, read when its page is drawn).
std::shared_ptr<report::ReportDataSet> CertificateRows(Database& db, const QStringList& sortKeys,
                                                       bool designOrder = false);

// "打印" of the query window, after staging: the certificates in the preview window.
void PrintCertificates(TkelDataModule& dm);
// "打印设计": the template editor on PrintCard.fr3 with what querytemp holds now.
void DesignCertificateTemplate(TkelDataModule& dm);
// "承诺书受理凭证": the receipt for the name and qualification type as shown.
void PrintCommitmentReceipt(const QString& name, const QString& typeName, bool preview,
                            bool showDlg);
// "打印高校承诺书".
void PrintUniversityCommitment();

// "保存为PDF" of the preview window: asks for the file (an existing one only after
// "文件已经存在是否覆盖？") and writes every page. False when the operator cancelled.
bool SaveReportAsPdf(const report::Report& report);

} // namespace kel
