#include "cli/KelctlCommands.h"

#include "common/AppPaths.h"
#include "common/Error.h"
#include "common/Messages.h"
#include "common/UiServices.h"
#include "data/KelDataModule.h"
#include "query/ApplicantQuery.h"
#include "query/PrintDocuments.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kel::cli {

namespace {

// kelctl has no printer and no preview: every document goes into the PDF file named by --out.
class PdfPresenter : public ReportPresenter {
public:
    explicit PdfPresenter(QString file) : file_(std::move(file)) {}
    void preview(report::Report& r) override { write(r); }
    void print(report::Report& r, bool) override { write(r); }
    void design(report::Report&, const QString&) override {
        throw Error(QStringLiteral("kelctl 不能打开模板编辑窗口"));
    }
    int pages = -1; // pages written, -1 when nothing was

private:
    void write(report::Report& r) {
        if (r.isBlank())
            throw Error(QStringLiteral("没有可打印的内容（模板 %1 缺失或没有符合条件的数据），"
                                       "未写入 %2")
                            .arg(QDir::toNativeSeparators(r.reportTemplate().fileName),
                                 QDir::toNativeSeparators(file_)));
        r.writePdf(file_);
        pages = r.pageCount();
    }
    QString file_;
};

class PresenterScope {
public:
    explicit PresenterScope(ReportPresenter* p) { setReportPresenter(p); }
    ~PresenterScope() { setReportPresenter(nullptr); }
    PresenterScope(const PresenterScope&) = delete;
    PresenterScope& operator=(const PresenterScope&) = delete;
};

// The file the document goes to: a name without ".pdf" gets it; an existing file is replaced
// only when the operator says so (--yes).
QString pdfTarget(const Options& options) {
    QString file = options.value(QStringLiteral("out")).trimmed();
    if (file.isEmpty())
        throw Error(QStringLiteral("print 需要 --out 文件（PDF）"));
    if (!file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        file += QStringLiteral(".pdf");
    const QFileInfo target(file);
    if (!QFileInfo(target.absolutePath()).isDir())
        throw Error(QStringLiteral("无法写入 %1：文件夹 %2 不存在")
                        .arg(file, QDir::toNativeSeparators(target.absolutePath())));
    if (target.isDir())
        throw Error(QStringLiteral("无法写入 %1：这是一个文件夹").arg(file));
    return target.absoluteFilePath();
}

// The applicants to print go into querytemp, as the query window stages its chosen list:
// those named in the ids file (one id a line, each once), or every applicant in state 4.
int stageApplicants(TkelDataModule& dm, const QString& idsFile) {
    Database& db = dm.db();
    const QString shown = QDir::toNativeSeparators(idsFile);
    QStringList ids;
    if (!idsFile.isEmpty()) {
        QFile f(idsFile);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            throw Error(QStringLiteral("无法读取考生编号文件 %1：%2").arg(shown, f.errorString()));
        while (!f.atEnd()) {
            const QString id = QString::fromUtf8(f.readLine(4096)).trimmed();
            if (!id.isEmpty())
                ids.append(id);
        }
    }
    if (idsFile.isEmpty())
        for (const auto& row :
             db.query(QStringLiteral("select id from bm where flag = '4' order by rowid")).rows)
            ids.append(row.value(0).toString());
    return StageApplicants(db, ids, ui::progress());
}

void report(std::FILE* out, const QString& text) {
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), out);
}

} // namespace

// kelctl print certificates [--ids-from-query FILE] --out FILE.pdf
// kelctl print receipt --name NAME --zgzl NAME --out FILE.pdf
// kelctl print university --out FILE.pdf
int printDocument(const Options& options, std::FILE* out) {
    const QString what = options.arguments.value(0);
    if (what != QLatin1String("certificates") && what != QLatin1String("receipt") &&
        what != QLatin1String("university"))
        throw Error(QStringLiteral("print 需要打印的文件：certificates、receipt 或 university"));
    const QString file = pdfTarget(options);
    if (what == QLatin1String("receipt") && (!options.values.contains(QStringLiteral("name")) ||
                                             !options.values.contains(QStringLiteral("zgzl"))))
        throw Error(QStringLiteral("print receipt 需要 --name 和 --zgzl"));
    if (QFileInfo::exists(file) && !AskQuestion(QStringLiteral("文件已经存在是否覆盖？")))
        return 1;
    PdfPresenter pdf(file);
    PresenterScope scope(&pdf);
    if (what == QLatin1String("certificates")) {
        TkelDataModule dm(AppPath());
        // The staged set is this run's until the certificates are printed.
        const WriterLock lock = dm.db().lockForWriting();
        const int staged = stageApplicants(dm, options.value(QStringLiteral("ids-from-query")));
        report(out, QStringLiteral("待打印考生：%1 人").arg(staged));
        PrintCertificates(dm);
    } else if (what == QLatin1String("receipt")) {
        PrintCommitmentReceipt(options.value(QStringLiteral("name")),
                               options.value(QStringLiteral("zgzl")), false, false);
    } else {
        PrintUniversityCommitment();
    }
    report(out,
           QStringLiteral("已写入 %1 页：%2").arg(pdf.pages).arg(QDir::toNativeSeparators(file)));
    return 0;
}

} // namespace kel::cli
