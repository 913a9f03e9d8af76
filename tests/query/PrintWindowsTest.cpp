/*
 * Tests the print settings dialog, the template editor, the preview window and the printer setup
 * on real widgets, mostly by mouse and key events. Results are read back from where they last:
 * main.ini, the template file, the PDF, or the printer object. Settings have to be written before
 * the dialog is constructed, and answers or paths for questions queued before the click that
 * raises them. Several tests compare file bytes before and after, to show that only the intended
 * part of a file changes.
 */
#include "query/QtReportPresenter.h"
#include "query/TfrmPrintSet.h"
#include "query/TfrmReportDesign.h"
#include "query/TfrmReportPreview.h"

#include "app/ProgramFolder.h"
#include "common/IniFile.h"
#include "query/report/Fr3Template.h"
#include "query/report/Report.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolBar>

namespace kel::test {
namespace {

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray readAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class PrintSetTest : public KelTest {
protected:
    QString ini() const { return path(QStringLiteral("main.ini")); }
    QString value(const char* section, const char* key) const {
        return ReadIniString(ini(), QLatin1String(section), QLatin1String(key));
    }
    // Section and key are taken as Latin-1 and only the value as UTF-8, so Chinese text can be
    // passed as a value but not as a name.
    void set(const char* section, const char* key, const char* v) {
        WriteIniString(ini(), QLatin1String(section), QLatin1String(key), QString::fromUtf8(v));
    }
};

TEST_F(PrintSetTest, OpensWithTheStoredSettings) {
    set("print", "preview", "True");
    set("print", "showDlg", "False");
    set("printSort", "a.xm", "ASC");
    set("printSort", "a.lrsj", "DESC");
    set("printSort", "a.gzdw", "asc"); // anything but ASC or DESC: unchecked
    // Built after the settings are stored and never shown: the controls must already reflect
    // main.ini when the constructor returns.
    TfrmPrintSet w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("打印设置"));
    // Both print flags appear inverted in their boxes: a stored preview of True leaves its box
    // unchecked, and showDlg of False checks the other one. The second box is disabled as long as
    // the first is unchecked, but keeps its state.
    EXPECT_FALSE(w.chkIsPreview->isChecked());
    EXPECT_TRUE(w.chkShowDlg->isChecked());
    EXPECT_FALSE(w.chkShowDlg->isEnabled());
    EXPECT_TRUE(w.chkXmpy->isChecked());
    EXPECT_EQ(w.cbbXmpy->currentText(), QStringLiteral("ASC -升序"));
    EXPECT_TRUE(w.cbbXmpy->isEnabled());
    EXPECT_TRUE(w.chkLrsj->isChecked());
    EXPECT_EQ(w.cbbLrsj->currentText(), QStringLiteral("DESC-降序"));
    EXPECT_FALSE(w.chkGzdw->isChecked());
    EXPECT_FALSE(w.cbbGzdw->isEnabled());
    // Index -1 means no direction is selected, which differs from the first entry, ASC.
    EXPECT_EQ(w.cbbGzdw->currentIndex(), -1);
    EXPECT_FALSE(w.cbbDah->isEditable());
}

TEST_F(PrintSetTest, OkWritesRowByRowAndStopsAtARowWithoutDirection) {
    set("print", "preview", "True");
    set("printSort", "a.xm", "ASC");
    set("printSort", "a.gzdw", "DESC");
    TfrmPrintSet w;
    w.show();
    // The printer dialog box follows the preview box.
    QTest::mouseClick(w.chkIsPreview, Qt::LeftButton);
    EXPECT_TRUE(w.chkIsPreview->isChecked());
    EXPECT_TRUE(w.chkShowDlg->isEnabled());
    QTest::mouseClick(w.chkShowDlg, Qt::LeftButton); // was checked (flag off): now unchecked
    EXPECT_FALSE(w.chkShowDlg->isChecked());
    QTest::mouseClick(w.chkXmpy, Qt::LeftButton); // unchecked: the key is emptied
    EXPECT_FALSE(w.cbbXmpy->isEnabled());
    QTest::mouseClick(w.chkCjdw, Qt::LeftButton); // checked, no direction yet
    EXPECT_TRUE(w.cbbCjdw->isEnabled());
    set("printSort", "a.cjdw", "OLD");

    // The rows are written one after another until one fails. Both print flags, the emptied a.xm
    // and the kept a.gzdw are therefore already stored when the missing direction of a.cjdw brings
    // up the message. That row keeps OLD and the dialog stays open.
    QTest::mouseClick(w.btnOk, Qt::LeftButton);
    EXPECT_EQ(msgs.texts(), QStringList{"请选择采集单位顺序！"});
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(value("print", "preview"), QStringLiteral("False"));
    EXPECT_EQ(value("print", "showDlg"), QStringLiteral("True"));
    EXPECT_EQ(value("printSort", "a.xm"), QString());
    EXPECT_EQ(value("printSort", "a.gzdw"), QStringLiteral("DESC"));
    EXPECT_EQ(value("printSort", "a.cjdw"), QStringLiteral("OLD")); // the stopping row

    msgs.clear();
    w.cbbCjdw->setFocus();
    // The list starts with nothing selected, so the first Down lands on ASC and the second on
    // DESC.
    QTest::keyClick(w.cbbCjdw, Qt::Key_Down); // the first direction
    QTest::keyClick(w.cbbCjdw, Qt::Key_Down); // the second
    EXPECT_EQ(w.cbbCjdw->currentText(), QStringLiteral("DESC-降序"));
    QTest::mouseClick(w.btnOk, Qt::LeftButton);
    EXPECT_TRUE(msgs.recorded.isEmpty());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // Only the direction word is stored, not the label DESC-降序 seen in the list.
    EXPECT_EQ(value("printSort", "a.cjdw"), QStringLiteral("DESC"));
    EXPECT_EQ(value("printSort", "a.dah"), QString());
}

TEST_F(PrintSetTest, CancelWritesNothing) {
    set("print", "preview", "True");
    // Taken after the setting is written and before the dialog exists, so any write by the dialog,
    // even of an equal setting in another layout, would show as a difference in bytes.
    const QByteArray before = readAll(ini());
    TfrmPrintSet w;
    w.show();
    QTest::mouseClick(w.chkIsPreview, Qt::LeftButton);
    QTest::mouseClick(w.chkDah, Qt::LeftButton);
    QTest::mouseClick(w.btnCancel, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(readAll(ini()), before);
}

// The editor on a copy of a template in the program folder.
class ReportDesignTest : public KelTest {
protected:
    void SetUp() override {
        KelTest::SetUp();
        PrepareProgramFolder(home());
    }
    // Loads the file into a new report and opens the editor on it. A failed assertion here leaves
    // only this helper, not the test that called it.
    void open(const QString& file) {
        file_ = file;
        report_ = std::make_unique<report::Report>();
        report_->load(file);
        window_ = std::make_unique<TfrmReportDesign>(*report_, file);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    // Clicks on the paper at a position in millimetres.
    void clickAt(const QPointF& mm) {
        QWidget* canvas = window_->canvas;
        QTest::mouseClick(canvas, Qt::LeftButton, {}, window_->canvasPoint(mm));
    }
    // Searches the first page only and returns a reference into the template, so the template must
    // outlive the result. An unknown name throws, which ends the test as failed.
    const report::ReportObject& object(const report::ReportTemplate& t, const QString& name) {
        for (const report::ReportBand& b : t.pages[0].bands)
            for (const report::ReportObject& o : b.objects)
                if (o.name == name)
                    return o;
        throw std::runtime_error("no such object");
    }

    QString file_;
    // Declared before window_, which is built on this report: members are destroyed in reverse
    // order, so at the end of a test the window goes first.
    std::unique_ptr<report::Report> report_;
    std::unique_ptr<TfrmReportDesign> window_;
};

TEST_F(ReportDesignTest, SavingWithoutEditsKeepsTheFileByteForByte) {
    for (const char* name : {"PrintCard.fr3", "cns.fr3", "gxcns.fr3"}) {
        const QString file = path(QLatin1String(name));
        const QByteArray before = readAll(file);
        open(file);
        clickAt({150, 26}); // selecting is no edit
        // Save is pressed although nothing was edited, so the saving path itself must give back
        // the same bytes. The empty message list afterwards also shows that closing asked no
        // question.
        QTest::mouseClick(window_->btnSave, Qt::LeftButton);
        QTest::mouseClick(window_->btnClose, Qt::LeftButton);
        EXPECT_TRUE(msgs.recorded.isEmpty());
        EXPECT_EQ(readAll(file), before) << name;
    }
}

TEST_F(ReportDesignTest, ArrowKeysMoveAndResizeByTenthsOfAMillimetreAndOnlyThatIsSaved) {
    const QString file = path(QStringLiteral("PrintCard.fr3"));
    const QByteArray before = readAll(file);
    const report::ReportTemplate old = report::ParseReportTemplate(before, file);
    open(file);
    clickAt({150, 26}); // Memo1, the name: 140..200 mm across, 22..30 mm down
    ASSERT_EQ(window_->selectedName(), QStringLiteral("Memo1"));
    // Each arrow key moves by 0.1 mm, so five to the right give +0.5 mm and one up gives -0.1 mm.
    // With Shift the Down key changes the height instead: two presses add 0.2 mm and leave the top
    // where it is.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(window_->canvas, Qt::Key_Right);
    QTest::keyClick(window_->canvas, Qt::Key_Up);
    QTest::keyClick(window_->canvas, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(window_->canvas, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_TRUE(window_->modified());
    QTest::mouseClick(window_->btnSave, Qt::LeftButton);
    EXPECT_FALSE(window_->modified());

    const QByteArray after = readAll(file);
    const report::ReportTemplate saved = report::ParseReportTemplate(after, file);
    const report::ReportObject& was = object(old, QStringLiteral("Memo1"));
    const report::ReportObject& now = object(saved, QStringLiteral("Memo1"));
    // Templates hold positions in pixels, so the differences are divided by kPxPerMm to compare
    // them in millimetres.
    EXPECT_NEAR((now.left - was.left) / report::kPxPerMm, 0.5, 0.001);
    EXPECT_NEAR((now.top - was.top) / report::kPxPerMm, -0.1, 0.001);
    EXPECT_NEAR((now.height - was.height) / report::kPxPerMm, 0.2, 0.001);
    EXPECT_NEAR(now.width, was.width, 0.0001);
    // Every other line of the file is as it was.
    const QList<QByteArray> a = before.split('\n'), b = after.split('\n');
    // Lines are compared by index, which only makes sense if saving neither added nor removed one.
    // A mismatch therefore ends the test before the loop.
    ASSERT_EQ(a.size(), b.size());
    int changed = 0;
    for (int i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) {
            ++changed;
            EXPECT_TRUE(a[i].contains("Name=\"Memo1\"")) << a[i].toStdString();
        }
    EXPECT_EQ(changed, 1);
}

TEST_F(ReportDesignTest, DraggingMovesTheObjectAndClosingOffersToSave) {
    // A template saved with "," decimals keeps them.
    const QString file = path(QStringLiteral("comma.fr3"));
    // Memo1's left edge of 75,5906 pixels is 20 mm, at about 3.78 pixels per millimetre, and its
    // width of 188,9765 is 50 mm. The XML comment and the Custom attribute mean nothing to the
    // layout; they are there to show that saving keeps what the editor does not edit.
    writeFile(QStringLiteral("comma.fr3"), QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="4.9"><!-- a site's template -->
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="148,5" LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0">
    <TfrxMasterData Name="MasterData1" Height="500,5" Top="0" Width="0" RowCount="1">
      <TfrxMemoView Name="Memo1" Left="75,5906" Top="75,5906" Width="188,9765" Height="37,7953" Text="姓名" Custom="keep"/>
    </TfrxMasterData>
  </TfrxReportPage>
</TfrxReport>
)")
                                               .toUtf8());
    open(file);
    QWidget* canvas = window_->canvas;
    // Memo1: 20..70 mm across, 20..30 mm down. Drag it 10 mm right and 5 mm down.
    const QPoint from = window_->canvasPoint({30, 25});
    const QPoint to = window_->canvasPoint({40, 30});
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    // The move goes through a halfway point, as a real drag does. The steps must not add up to
    // more than the distance between press and release: 20 + 10 = 30 mm across and 20 + 5 = 25 mm
    // down.
    QTest::mouseMove(canvas, (from + to) / 2);
    QTest::mouseMove(canvas, to);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
    ASSERT_EQ(window_->selectedName(), QStringLiteral("Memo1"));
    window_->mmoText->setFocus();
    window_->mmoText->selectAll();
    QTest::keyClicks(window_->mmoText, QStringLiteral("[xm] & \"Li\""));
    // The question comes up while the click is being handled, so the answer has to be waiting
    // beforehand. Answering yes makes closing save the file.
    msgs.queueAnswer(true);
    QTest::mouseClick(window_->btnClose, Qt::LeftButton);
    EXPECT_EQ(msgs.texts(), QStringList{"模板已修改，是否保存？"});
    EXPECT_FALSE(window_->isVisible());

    const QByteArray after = readAll(file);
    EXPECT_TRUE(after.contains("<!-- a site's template -->"));
    EXPECT_TRUE(after.contains("Custom=\"keep\""));
    // The typed ampersand and quotes must be escaped, or the attribute would end early and the
    // file would no longer be valid XML.
    EXPECT_TRUE(after.contains("Text=\"[xm] &amp; &quot;Li&quot;\""));
    const report::ReportTemplate saved = report::ParseReportTemplate(after, file);
    const report::ReportObject& memo = object(saved, QStringLiteral("Memo1"));
    EXPECT_NEAR(memo.left / report::kPxPerMm, 30, 0.3); // one screen pixel is 0.26 mm
    EXPECT_NEAR(memo.top / report::kPxPerMm, 25, 0.3);
    // Rebuilds the number as the file should spell it: four decimals, trailing zeros cut, then a
    // comma for the point. A left edge of 113.3900 is looked for as 113,39.
    EXPECT_TRUE(after.contains("Left=\"" + QString::number(memo.left, 'f', 4)
                                               .remove(QRegularExpression(QStringLiteral("0+$")))
                                               .replace(QLatin1Char('.'), QLatin1Char(','))
                                               .toUtf8()))
        << after.toStdString();
}

// Rows that count how often their photo is read.
class CountingRows : public report::ReportDataSet {
public:
    explicit CountingRows(int rows) : rows_(rows) {}
    int rowCount() const override { return rows_; }
    bool hasField(const QString&) const override { return true; }
    // Photo reads are counted and give an empty picture. Every other field gives a text with the
    // row number, 第1张 for row 0, so that different pages also look different.
    QVariant value(int row, const QString& field) const override {
        if (field == QStringLiteral("照片")) {
            ++photoReads;
            return QByteArray();
        }
        return QStringLiteral("第%1张").arg(row + 1);
    }
    // Mutable because value() is const and still has to count.
    mutable int photoReads = 0;

private:
    int rows_;
};

class ReportPreviewTest : public KelTest {
protected:
    // Clicks the button the toolbar made for the action instead of triggering the action, so a
    // disabled button would ignore it as it does for a user.
    void clickAction(TfrmReportPreview& w, QAction* action) {
        QTest::mouseClick(w.toolBar->widgetForAction(action), Qt::LeftButton);
    }
};

TEST_F(ReportPreviewTest, ShowsOnePageAtATimeAndDrawsOnlyWhatIsShown) {
    PrepareProgramFolder(home());
    const auto rows = std::make_shared<CountingRows>(1000);
    report::Report r;
    r.load(path(QStringLiteral("PrintCard.fr3")));
    r.setDataSet(QStringLiteral("frxDBDataset1"), rows);
    r.prepare();
    // This template puts one row on a page, so 1000 rows give 1000 pages.
    ASSERT_EQ(r.pageCount(), 1000);
    EXPECT_EQ(rows->photoReads, 0); // laying out reads no picture

    TfrmReportPreview w(r);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Painting happens some time after the window is exposed, so the test waits for the first
    // photo read. The further 50 ms let any extra reads arrive before the count is checked to be
    // exactly one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows->photoReads > 0; }, 2000));
    QTest::qWait(50);
    EXPECT_EQ(w.lblPage->text(), QStringLiteral("第 1 页 / 共 1000 页"));
    EXPECT_EQ(rows->photoReads, 1); // the first page only
    EXPECT_FALSE(w.actPrior->isEnabled());
    const QImage first = w.pageImage();

    clickAction(w, w.actNext);
    EXPECT_EQ(w.lblPage->text(), QStringLiteral("第 2 页 / 共 1000 页"));
    EXPECT_NE(w.pageImage(), first);
    QTest::keyClick(&w, Qt::Key_End);
    // Page numbers count from zero here, so 999 is the page the label calls 1000.
    EXPECT_EQ(w.currentPage(), 999);
    EXPECT_FALSE(w.actNext->isEnabled());
    QTest::keyClick(&w, Qt::Key_Home);
    // Going back must draw the first page exactly as before, with nothing left over from the pages
    // between.
    EXPECT_EQ(w.pageImage(), first);

    // Zooming draws the page larger: positions and fonts together.
    const QSize before = w.pageImage().size();
    clickAction(w, w.actZoomIn);
    // One zoom step enlarges the page by a quarter; the tolerance allows for rounding to whole
    // pixels.
    EXPECT_NEAR(double(w.pageImage().width()) / before.width(), 1.25, 0.01);
}

TEST_F(ReportPreviewTest, SavesTheWholeReportAsPdf) {
    PrepareProgramFolder(home());
    report::Report r;
    r.load(path(QStringLiteral("PrintCard.fr3")));
    r.setDataSet(QStringLiteral("frxDBDataset1"), std::make_shared<CountingRows>(3));
    r.prepare();
    TfrmReportPreview w(r);
    w.show();
    const QString pdf = path(QStringLiteral("out.pdf"));
    // The path must be queued before the click, since saving asks for it at once.
    files.queuePath(pdf);
    clickAction(w, w.actSavePdf);
    // Only the notice of where the file went.
    ASSERT_EQ(msgs.recorded.size(), 1) << msgs.texts().join('|').toStdString();
    EXPECT_TRUE(msgs.recorded[0].text.startsWith(QStringLiteral("已保存为PDF文件")));
    EXPECT_TRUE(msgs.recorded[0].text.endsWith(QStringLiteral("文件：out.pdf")));
    // A PDF's page tree states its number of pages as /Count, so three rows must give three pages
    // in the file, not just the one on screen.
    EXPECT_TRUE(readAll(pdf).contains("/Count 3"));
    clickAction(w, w.actClose);
    EXPECT_FALSE(w.isVisible());
}

// The printer the template names is taken only when the system has it; its copies always.
TEST(ReportPrinterTest, TheTemplatesCopiesAndPaperReachThePrinter) {
    report::Report r;
    r.setTemplate(report::ParseReportTemplate(
        "<TfrxReport PrintOptions.Printer=\"没有这台打印机\" PrintOptions.Copies=\"3\">"
        "<TfrxReportPage Name=\"P\" PaperWidth=\"148\" PaperHeight=\"210\">"
        "<TfrxReportTitle Name=\"T\" Height=\"20\"/></TfrxReportPage></TfrxReport>",
        QStringLiteral("a5.fr3")));
    r.prepare();
    QPrinter printer(QPrinter::HighResolution);
    // PDF output needs no installed printer, so the test runs on a machine without one.
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString before = printer.printerName();
    PrepareReportPrinter(printer, r);
    EXPECT_EQ(printer.copyCount(), 3);
    // The template asks for a printer the system does not have. The name must stay as it was,
    // while the three copies are still taken over.
    EXPECT_EQ(printer.printerName(), before);
    // The full rectangle includes the margins, so its width is that of the paper: 148 mm from the
    // template.
    EXPECT_NEAR(printer.pageLayout().fullRect(QPageLayout::Millimeter).width(), 148, 0.5);
}

} // namespace
} // namespace kel::test
