/*
 * Tests the printed documents: certificates, the commitment receipt, the university letter and
 * their PDF files. The stage helper inserts an applicant into bm and normally copies the row to
 * querytemp, from which CertificateRows builds the rows of the certificate report. The print
 * functions pass the finished report to the installed ReportPresenter, here a recorder whose
 * outputs the tests compare. The kelctl tests take that recorder away first and look at the PDF
 * files written instead.
 */
#include "query/PrintDocuments.h"

#include "app/ProgramFolder.h"
#include "cli/KelctlCommands.h"
#include "common/Error.h"
#include "common/IniFile.h"
#include "data/Schema.h"
#include "query/report/Report.h"
#include "support/KelctlRunner.h"
#include "support/TestHome.h"

#include <QBuffer>
#include <QFile>
#include <QStandardPaths>
#include <QImage>

namespace kel::test {
namespace {

// Records what the documents hand to the output: the mode, and each page's memo texts.
class RecordingPresenter : public ReportPresenter {
public:
    // One call to the presenter, copied into plain values so that a test can inspect it after the
    // report itself is gone.
    struct Output {
        QString mode; // "preview", "print", "design"
        bool showDialog = false;
        QString templateFile;
        QVector<QStringList> pages; // memo texts of each page, in drawing order
        QVector<QByteArray> photos; // the photo field of each certificate row
    };
    void preview(report::Report& r) override { record(r, QStringLiteral("preview"), false); }
    void print(report::Report& r, bool showDialog) override {
        record(r, QStringLiteral("print"), showDialog);
    }
    // Here the template is the file handed over for editing, so it replaces the name that record
    // has just taken from the report.
    void design(report::Report& r, const QString& file) override {
        record(r, QStringLiteral("design"), false);
        outputs.last().templateFile = file;
    }
    QVector<Output> outputs;

private:
    void record(report::Report& r, const QString& mode, bool showDialog) {
        Output o;
        o.mode = mode;
        o.showDialog = showDialog;
        o.templateFile = r.reportTemplate().fileName;
        // A report without pages still adds an output with an empty page list, which is how the
        // test for a missing template tells "nothing to print" from "never called".
        for (int i = 0; i < r.pageCount(); ++i) {
            QStringList texts;
            for (const report::PlacedBand& b : r.page(i).bands)
                for (const report::ReportObject& m : b.band->objects)
                    if (m.kind == report::ObjectKind::Memo)
                        texts << r.memoText(m, b, i);
            o.pages << texts;
        }
        outputs << o;
    }
};

// The same colour gives the same bytes, so a test can build the picture a second time and compare
// it with the stored one.
QByteArray jpegPhoto(QColor colour) {
    QImage image(30, 40, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

class PrintDocumentsTest : public KelTest {
protected:
    void SetUp() override {
        KelTest::SetUp();
        PrepareProgramFolder(home()); // the shipped templates
        // The presenter is global and points at a member of this fixture. TearDown has to reset
        // it, or it would outlive the object it points to.
        setReportPresenter(&output);
        // The code tables the certificate takes its names from. Nation code 99 is left out on
        // purpose, as one test needs an unknown code. Table names cannot be bound as parameters
        // and are joined into the text; the values are bound.
        for (const auto& [table, id, name] : {std::tuple{"xb", "1", "男"},
                                              {"xb", "2", "女"},
                                              {"mz", "01", "汉族"},
                                              {"mz", "03", "满族"},
                                              {"zgzl", "4", "高级中学教师资格"},
                                              {"rjxk", "A01", "语文"}})
            dm().db().exec(QStringLiteral("insert into ") + QLatin1String(table) +
                               QStringLiteral(" (id, name) values (?, ?)"),
                           {QString::fromUtf8(id), QString::fromUtf8(name)});
    }
    void TearDown() override {
        setReportPresenter(nullptr);
        KelTest::TearDown();
    }
    // One applicant in bm, staged as the query window stages (photo left in bm) unless the
    // table asked for is bm alone.
    void stage(const char* id, const char* name, const char* flag, const QVariant& number,
               const char* mz = "01", const char* entered = "2026-01-01 08:00:00",
               const QVariant& photo = QVariant(), const char* table = "querytemp") {
        // Fixed for every applicant: the ID number, sex 2, birth date 1980-05-06, type 4, subject
        // A01 and issue date 2026-07-09. The id is bound twice, as the key and as dah.
        dm().db().exec(
            QStringLiteral("insert into bm") +
                QStringLiteral(" (id, xm, sfzh, xb, csrq, mz, zgzl, rjxk, flag, "
                               "zsbh, issuedate, lrsj, gzdw, cjdw, dah, zp) values (?, ?, "
                               "'11010519800506002X', '2', '1980-05-06', ?, '4', 'A01', ?, ?, "
                               "'2026-07-09', ?, '一中', '某单位', ?, ?)"),
            {QString::fromUtf8(id), QString::fromUtf8(name), QString::fromUtf8(mz),
             QString::fromUtf8(flag), number, QString::fromUtf8(entered), QString::fromUtf8(id),
             photo});
        // The row is copied from bm, so the insert above must come first.
        if (QLatin1String(table) == QLatin1String("querytemp"))
            dm().db().exec(QStringLiteral("insert into querytemp select ") +
                               schema::stagingSelectList() +
                               QStringLiteral(" from bm where id = ?"),
                           {QString::fromUtf8(id)});
    }
    QStringList names(const std::shared_ptr<report::ReportDataSet>& rows) {
        QStringList list;
        for (int r = 0; r < rows->rowCount(); ++r)
            list << rows->value(r, QStringLiteral("姓名")).toString();
        return list;
    }
    QString ini() const { return path(QStringLiteral("main.ini")); }

    RecordingPresenter output;
};

TEST_F(PrintDocumentsTest, OnlyNumberedStateFourApplicantsWithKnownCodesGetACertificate) {
    // Only a and f pass. The others fail on one point each: b is in state 3, c has an empty
    // number, d has a NULL number, and e has a nation code missing from mz.
    stage("a", "有证", "4", QStringLiteral("2026002"));
    stage("b", "已审核未编号", "3", QStringLiteral("2026003"));
    stage("c", "空编号", "4", QStringLiteral(""));
    stage("d", "无编号", "4", QVariant());
    stage("e", "民族代码缺", "4", QStringLiteral("2026004"), "99");
    stage("f", "编号在前", "4", QStringLiteral("2026001"));
    const auto rows = CertificateRows(dm().db(), {});
    // Sorted by certificate number, so f with 2026001 comes before a with 2026002 although it was
    // staged last.
    EXPECT_EQ(names(rows), (QStringList{"编号在前", "有证"}));
    // Codes come out as names, and the issue date 2026-07-09 as three separate numbers, so the
    // month is 7 and not "07".
    const std::pair<const char*, QVariant> fields[] = {
        {"证件号码", QStringLiteral("11010519800506002X")},
        {"性别", QStringLiteral("女")},
        {"年", qint64(2026)},
        {"月", qint64(7)},
        {"日", qint64(9)},
        {"出生年月", QDate(1980, 5, 6)},
        {"民族", QStringLiteral("汉族")},
        {"资格种类", QStringLiteral("高级中学教师资格")},
        {"任教学科", QStringLiteral("语文")},
        {"证书编号", QStringLiteral("2026001")},
    };
    for (const auto& [field, value] : fields)
        EXPECT_EQ(rows->value(0, QString::fromUtf8(field)), value) << field;
}

// Issued data keeps dates as they arrive: every form the reader knows prints its year, month
// and day; a date it cannot read keeps that applicant from printing and names them.
TEST_F(PrintDocumentsTest, CertificateDatesPrintInEveryStoredFormOrNameTheApplicant) {
    // The rows a to c cover missing leading zeros, slashes, dots, a time part and eight bare
    // digits. Row d has an issue date written with 年月日 and row e a birth year of two digits;
    // neither can be read.
    const struct {
        const char* id;
        const char* issued;
        const char* birth;
    } rows[] = {{"a", "2026-7-9", "1980/5/6"},
                {"b", "2026/07/09 10:00:00", "1980-05-06 00:00:00"},
                {"c", "20260709", "1980.5.6"},
                {"d", "2026年7月9日", "1980-05-06"},
                {"e", "2026-07-09", "80-5-6"}};
    int n = 0;
    for (const auto& r : rows) {
        // The id doubles as the name, and the numbers run from 2026001 to 2026005, so the expected
        // order is that of the table.
        stage(r.id, r.id, "4", QStringLiteral("202600%1").arg(++n));
        // Overwrites the dates in querytemp only. The copy in bm keeps readable ones, so d and e
        // would print if the dates were taken from there.
        dm().db().exec(QStringLiteral("update querytemp set issuedate = ?, csrq = ? where id = ?"),
                       {QString::fromUtf8(r.issued), QString::fromUtf8(r.birth),
                        QString::fromUtf8(r.id)});
    }
    const auto printed = CertificateRows(dm().db(), {});
    // One unreadable date holds back its own applicant only; the other certificates still print.
    EXPECT_EQ(names(printed), (QStringList{"a", "b", "c"}));
    for (int r = 0; r < printed->rowCount(); ++r) {
        EXPECT_EQ(printed->value(r, QStringLiteral("年")), QVariant(qint64(2026))) << r;
        EXPECT_EQ(printed->value(r, QStringLiteral("月")), QVariant(qint64(7))) << r;
        EXPECT_EQ(printed->value(r, QStringLiteral("日")), QVariant(qint64(9))) << r;
        EXPECT_EQ(printed->value(r, QStringLiteral("出生年月")), QVariant(QDate(1980, 5, 6))) << r;
    }
    // A single message covers all the applicants left out, each with the ID number, the date field
    // at fault and its text as stored.
    EXPECT_EQ(msgs.texts(),
              QStringList{QStringLiteral("以下考生的日期无法识别，没有打印证书：\r"
                                         "d（11010519800506002X）：发证日期“2026年7月9日”\r"
                                         "e（11010519800506002X）：出生日期“80-5-6”")});
}

TEST_F(PrintDocumentsTest, ConfiguredKeysOrderCertificatesWithEqualNumbers) {
    // Three applicants share N1, so only the configured keys can order them. The fourth has N0 and
    // must stay first under every setting, although it was entered last.
    stage("1", "张三", "4", QStringLiteral("N1"), "01", "2026-01-03 08:00:00");
    stage("2", "阿宝", "4", QStringLiteral("N1"), "01", "2026-01-01 08:00:00");
    stage("3", "李四", "4", QStringLiteral("N1"), "01", "2026-01-02 08:00:00");
    stage("4", "白一", "4", QStringLiteral("N0"), "01", "2026-01-09 08:00:00");
    struct Case {
        const char* xm;
        const char* lrsj;
        QStringList expected;
    };
    // An empty value switches a key off. With lrsj DESC the entry days run 3, 2, 1, which gives
    // 张三, 李四, 阿宝.
    const Case cases[] = {
        // Names by their pinyin: a(阿) b(白) l(李) z(张); the number always comes first.
        {"ASC", "", {"白一", "阿宝", "李四", "张三"}},
        {"DESC", "", {"白一", "张三", "李四", "阿宝"}},
        {"", "DESC", {"白一", "张三", "李四", "阿宝"}},
        {"", "ASC", {"白一", "阿宝", "李四", "张三"}},
    };
    for (const Case& c : cases) {
        // Both keys are written in every round, so no direction is left over from the case before.
        WriteIniString(ini(), QStringLiteral("printSort"), QStringLiteral("a.xm"),
                       QString::fromUtf8(c.xm));
        WriteIniString(ini(), QStringLiteral("printSort"), QStringLiteral("a.lrsj"),
                       QString::fromUtf8(c.lrsj));
        EXPECT_EQ(names(CertificateRows(dm().db(), CertificateSortKeys(ini()))), c.expected)
            << c.xm << "/" << c.lrsj;
    }
    // The last case left a.xm empty and a.lrsj at ASC, so just one key comes back.
    EXPECT_EQ(CertificateSortKeys(ini()), QStringList{"a.lrsj ASC"});
    // A value that is no direction is refused, naming the file.
    WriteIniString(ini(), QStringLiteral("printSort"), QStringLiteral("a.dah"),
                   QStringLiteral("ASC; drop table bm"));
    EXPECT_THROW(CertificateSortKeys(ini()), Error);
}

TEST_F(PrintDocumentsTest, CertificatesOpenInThePreviewOnePagePerApplicantWithItsPhoto) {
    // The photo is stored in bm and not carried into querytemp, so the certificate has to fetch it
    // from there by applicant.
    stage("a", "王五", "4", QStringLiteral("2026002"), "03", "2026-01-01 08:00:00",
          jpegPhoto(Qt::red));
    stage("b", "赵六", "4", QStringLiteral("2026001"));
    PrintCertificates(dm());
    ASSERT_EQ(output.outputs.size(), 1);
    const auto& o = output.outputs[0];
    EXPECT_EQ(o.mode, QStringLiteral("preview"));
    ASSERT_EQ(o.pages.size(), 2);
    // Pages follow the certificate numbers, not the order of staging: 2026001 belongs to 赵六.
    EXPECT_TRUE(o.pages[0].contains(QStringLiteral("赵六")));
    EXPECT_TRUE(o.pages[1].contains(QStringLiteral("王五")));
    EXPECT_TRUE(o.pages[1].contains(QStringLiteral("满族")));
    EXPECT_TRUE(o.pages[1].contains(QStringLiteral("1980年5月6日")));
    EXPECT_TRUE(o.pages[1].contains(QStringLiteral("2026002")));
    const auto rows = CertificateRows(dm().db(), {});
    // Compared byte for byte, so the picture must arrive without being encoded again.
    EXPECT_EQ(rows->value(1, QStringLiteral("照片")).toByteArray(), jpegPhoto(Qt::red));
    EXPECT_TRUE(rows->value(0, QStringLiteral("照片")).isNull());
}

TEST_F(PrintDocumentsTest, MissingTemplatePrintsAnEmptyReportWithoutError) {
    // Takes away the template that SetUp put into the home folder. The presenter is still called,
    // with a report that has no pages, and the operator sees no message.
    QFile::remove(path(QStringLiteral("PrintCard.fr3")));
    stage("a", "王五", "4", QStringLiteral("2026002"));
    PrintCertificates(dm());
    ASSERT_EQ(output.outputs.size(), 1);
    EXPECT_TRUE(output.outputs[0].pages.isEmpty());
    EXPECT_TRUE(msgs.recorded.isEmpty());
}

TEST_F(PrintDocumentsTest, DesignShowsWhatQueryTempHoldsInIdOrder) {
    stage("b", "第二", "4", QStringLiteral("1"));
    stage("a", "第一", "4", QStringLiteral("2"));
    // With true as the last argument the rows come in id order. Sorted by number, 第二 with number 1
    // would come first.
    EXPECT_EQ(names(CertificateRows(dm().db(), {}, true)), (QStringList{"第一", "第二"}));
    DesignCertificateTemplate(dm());
    ASSERT_EQ(output.outputs.size(), 1);
    EXPECT_EQ(output.outputs[0].mode, QStringLiteral("design"));
    EXPECT_EQ(output.outputs[0].templateFile, path(QStringLiteral("PrintCard.fr3")));
}

TEST_F(PrintDocumentsTest, ReceiptPrintsTheNameAsTypedAndFollowsThePrintFlags) {
    struct Case {
        bool preview, showDlg;
        const char* mode;
        bool dialog;
    };
    // The preview flag decides first; the dialog flag counts only when printing directly, so both
    // preview cases expect no dialog.
    for (const Case& c : {Case{true, true, "preview", false}, Case{true, false, "preview", false},
                          Case{false, true, "print", true}, Case{false, false, "print", false}}) {
        // All the cases share one recorder, and the size check below expects just the output of
        // this round.
        output.outputs.clear();
        PrintCommitmentReceipt(QStringLiteral("O'Neil 张"), QStringLiteral("高级中学教师资格"),
                               c.preview, c.showDlg);
        ASSERT_EQ(output.outputs.size(), 1);
        const auto& o = output.outputs[0];
        EXPECT_EQ(o.mode, QLatin1String(c.mode));
        EXPECT_EQ(o.showDialog, c.dialog);
        ASSERT_EQ(o.pages.size(), 1);
        // The memos are joined so that the sentence is found whichever memo holds it. The quote in
        // the name must come through unchanged, followed by the line break and the indent of four
        // spaces.
        EXPECT_TRUE(
            o.pages[0]
                .join(QLatin1Char('|'))
                .contains(QStringLiteral("申请人O'Neil 张：\n    您申请认定高级中学教师资格时")))
            << o.pages[0].join(QLatin1Char('|')).toStdString();
    }
}

TEST_F(PrintDocumentsTest, UniversityLetterPrintsWithTheTemplatesDialogOption) {
    PrintUniversityCommitment();
    ASSERT_EQ(output.outputs.size(), 1);
    EXPECT_EQ(output.outputs[0].mode, QStringLiteral("print"));
    // The caller passes no flag here, so the setting has to come from the report itself.
    EXPECT_TRUE(output.outputs[0].showDialog);
    ASSERT_EQ(output.outputs[0].pages.size(), 1);
    EXPECT_TRUE(output.outputs[0].pages[0].contains(QStringLiteral("高等学校承诺书")));
}

TEST_F(PrintDocumentsTest, SaveAsPdfAsksBeforeReplacingAFile) {
    report::Report r;
    r.load(path(QStringLiteral("gxcns.fr3")));
    // The pages are built here; saving works on the prepared report, and the same one is saved
    // again further down.
    r.prepare();
    const QString pdf = path(QStringLiteral("letter.pdf"));
    files.queuePath(pdf);
    // No file exists yet, so no question is asked and no answer needs to be queued.
    EXPECT_TRUE(SaveReportAsPdf(r));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("%PDF"));
    f.close();
    // Kept for comparison with the file written after the operator agrees to replace it.
    const qint64 size = QFileInfo(pdf).size();
    // The operator is told where the file went.
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("提示"));
    EXPECT_EQ(msgs.recorded[0].text, QStringLiteral("已保存为PDF文件\r文件夹：") +
                                         QDir::toNativeSeparators(home().chopped(1)) +
                                         QStringLiteral("\r文件：letter.pdf"));
    msgs.clear();

    // Cutting the file to 10 bytes marks it: the size stays 10 if the file is kept and returns to
    // the full size if it is written again.
    QFile::resize(pdf, 10);
    files.queuePath(pdf);
    msgs.queueAnswer(false);
    EXPECT_FALSE(SaveReportAsPdf(r));
    EXPECT_EQ(QFileInfo(pdf).size(), 10);
    EXPECT_EQ(msgs.texts(), QStringList{"文件已经存在是否覆盖？"});
    // Each save asks for a path again, so one has to be queued for every call.
    files.queuePath(pdf);
    msgs.queueAnswer(true);
    EXPECT_TRUE(SaveReportAsPdf(r));
    EXPECT_EQ(QFileInfo(pdf).size(), size);
    files.queuePath(QString()); // cancelled
    EXPECT_FALSE(SaveReportAsPdf(r));
}

// Reads the page count from the first "/Count " entry in the raw bytes. It takes six characters
// after it and cuts them at a space or line break: "2\n/Kid" gives 2. The result is -1 when the
// file cannot be opened or has no such entry, which no expected count matches.
int pdfPages(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray pdf = f.readAll();
    const int at = pdf.indexOf("/Count ");
    return at < 0 ? -1 : pdf.mid(at + 7, 6).split(' ').first().split('\n').first().toInt();
}

TEST_F(PrintDocumentsTest, KelctlPrintsCertificatesOfTheNamedApplicantsOrOfAllInStateFour) {
    const QByteArray photo = jpegPhoto(Qt::blue);
    // The applicants go into bm alone, so the command has to fill querytemp by itself.
    stage("p1", "甲", "4", QStringLiteral("1"), "01", "2026-01-01 08:00:00", photo, "bm");
    stage("p2", "乙", "4", QStringLiteral("2"), "01", "2026-01-01 08:00:00", photo, "bm");
    stage("p3", "丙", "3", QStringLiteral("3"), "01", "2026-01-01 08:00:00", photo, "bm");
    // The list mixes line endings and holds a blank line, p2 twice and an id that does not exist;
    // none of these may stop the run.
    writeFile(QStringLiteral("ids.txt"), "p2\r\np3\n\np2\nnobody\n");
    setReportPresenter(nullptr); // kelctl brings its own output
    cli::Options o;
    // The options are filled in by hand, so this part tests the command itself without parsing a
    // command line.
    o.command = QStringLiteral("print");
    o.arguments = QStringList{QStringLiteral("certificates")};
    o.values.insert(QStringLiteral("out"), path(QStringLiteral("named")));
    o.values.insert(QStringLiteral("ids-from-query"), path(QStringLiteral("ids.txt")));
    std::FILE* out = std::tmpfile();
    EXPECT_EQ(cli::printDocument(o, out), 0);
    EXPECT_EQ(pdfPages(path(QStringLiteral("named.pdf"))), 1); // p3 is in state 3
    // p2 counts once despite being listed twice, and "nobody" adds nothing. p3 is staged as well,
    // since the state is checked only when the certificates are built.
    EXPECT_EQ(dm().db().scalar(QStringLiteral("select count(*) from querytemp")).toInt(), 2);

    // Without a list of ids the command takes everyone in state 4, here p1 and p2, which gives two
    // pages.
    o.values.remove(QStringLiteral("ids-from-query"));
    o.values.insert(QStringLiteral("out"), path(QStringLiteral("all.pdf")));
    EXPECT_EQ(cli::printDocument(o, out), 0);
    EXPECT_EQ(pdfPages(path(QStringLiteral("all.pdf"))), 2);

    // An existing file is kept unless the operator agrees.
    msgs.queueAnswer(false);
    // all.pdf exists from the call before, so the command asks first; the refusal is returned as
    // status 1.
    EXPECT_EQ(cli::printDocument(o, out), 1);
    EXPECT_EQ(msgs.texts(), QStringList{"文件已经存在是否覆盖？"});
    std::fclose(out);

    // A receipt from the program an operator runs, with a quote in the name.
    const ProgramRun run =
        runProgram(QStringLiteral(KEL_KELCTL),
                   {"--home", home(), "print", "receipt", "--name", "O'Neil", "--zgzl",
                    "高级中学教师资格", "--out", path(QStringLiteral("receipt"))});
    // This ran as a separate process, which shares nothing with the test but the home folder. The
    // name reached it as one argument, quote included, and the output path was given without .pdf.
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(pdfPages(path(QStringLiteral("receipt.pdf"))), 1);
}

// Copying or searching a PDF we write gives the text drawn: no radical for its ideograph
// ("⽉" for "月"), no ID number digits lost beside a letter.
TEST_F(PrintDocumentsTest, ThePdfTextLayerReadsBackAsTheTextDrawn) {
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed: the text layer is not read";
    stage("p1", "高小月", "4", QStringLiteral("1"), "01", "2026-01-01 08:00:00",
          jpegPhoto(Qt::blue), "bm");
    setReportPresenter(nullptr); // kelctl brings its own output
    // Writes a document to a PDF with kelctl, then has pdftotext extract its text; the "-" sends
    // that text to standard output, where it is captured.
    const auto textOf = [&](const QStringList& args, const QString& pdf) {
        const ProgramRun run = runProgram(QStringLiteral(KEL_KELCTL),
                                          QStringList{"--home", home(), "print"} + args +
                                              QStringList{"--out", pdf});
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        const ProgramRun text = runProgram(pdftotext, {pdf, QStringLiteral("-")});
        return text.out;
    };
    const QString certificate = textOf({"certificates"}, path(QStringLiteral("c.pdf")));
    // The ID number mixes digits with a final X, and the date mixes digits with ideographs, so
    // both show whether characters get lost where the kind of text changes.
    for (const char* drawn : {"高小月", "11010519800506002X", "1980年5月6日", "高级中学教师资格"})
        EXPECT_TRUE(certificate.contains(QString::fromUtf8(drawn)))
            << drawn << " in " << certificate.toStdString();
    const QString letter = textOf({"university"}, path(QStringLiteral("u.pdf")));
    for (const char* drawn : {"高等学校承诺书", "意见、学历证明", "负责人签字", "月"})
        EXPECT_TRUE(letter.contains(QString::fromUtf8(drawn)))
            << drawn << " in " << letter.toStdString();
    // The range covers the CJK Radicals Supplement and the Kangxi Radicals. The radical ⽉ is
    // U+2F49 while the ideograph 月 is U+6708: they look the same on paper, but a search for one
    // does not find the other.
    for (QChar c : certificate + letter)
        EXPECT_FALSE(c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF) << QString(c).toStdString();
}

} // namespace
} // namespace kel::test
