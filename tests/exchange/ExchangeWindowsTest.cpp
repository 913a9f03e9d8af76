/*
 * Drives the data-exchange windows and menu items through clicks and keys, then checks what the
 * operator sees against what the database holds. File choices and yes/no answers are queued in
 * files and msgs before the click that asks for them, and the messages shown are read back from
 * msgs. The fixture stores two collection units before a test creates its window, so the merge
 * window's drop-down has something to offer. The export buttons are tested without a real query
 * window: a fake one records the order of staging and progress texts.
 */
#include "ExchangeTestSupport.h"

#include "admin/TFrmcjdw.h"
#include "app/MenuWindows.h"
#include "app/TfrmMain.h"
#include "common/Messages.h"
#include "common/PackageArchive.h"
#include "common/TextCodec.h"
#include "data/Session.h"
#include "data/WriterLock.h"
#include "exchange/DataExchange.h"
#include "exchange/PhotoText.h"
#include "exchange/TfrmHbsj.h"
#include "exchange/TfrmSjjs.h"
#include "query/QueryWindowLinks.h"
#include "registration/Tfrmluru.h"
#include "support/KelctlRunner.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <cmath>

namespace kel::test {
namespace {

class ExchangeWindowsTest : public ExchangeTest {
protected:
    // The base class comes first because it provides the database that the next steps use. The
    // units go in before a test creates TfrmHbsj, whose list is then expected to hold these two
    // entries.
    void SetUp() override {
        ExchangeTest::SetUp();
        ReloadBatchValues(dm());
        db().exec(QStringLiteral("INSERT INTO cjdw (cjdw) VALUES ('城区'), ('郊区')"));
    }
    // Picks a unit from the drop-down as the operator does: open it, move down, Enter.
    void pickUnit(TfrmHbsj& w, int downs) {
        // The click opens the popup, and the keys go to its view, since keys sent to the box
        // itself do not choose a unit. With nothing chosen yet, one step down ends on the second
        // entry: downs = 1 picks 郊区, not 城区.
        QTest::mouseClick(w.ComboBox1, Qt::LeftButton);
        QAbstractItemView* list = w.ComboBox1->view();
        for (int i = 0; i < downs; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
    }
};

TEST_F(ExchangeWindowsTest, MergeWindowAsksForFileAndUnitThenMerges) {
    // A1 and B1 share name, ID number and the default type 01 under different ids, so B1 counts as
    // the repeated record. B2 matches nobody and is the one imported, which gives the 1 and 1
    // expected below.
    AddApplicant(db(), {QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("1")});
    const QString other =
        MakeOtherCopy(path(QStringLiteral("other")), QStringLiteral("2026"), [](Database& o) {
            AddApplicant(o, {QStringLiteral("B1"), QStringLiteral("张三"), QStringLiteral("1")});
            AddApplicant(o, {QStringLiteral("B2"), QStringLiteral("李四"), QStringLiteral("2")});
        });
    TfrmHbsj w(dm());
    bool refreshed = false;
    w.afterMerge = [&] { refreshed = true; };
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("数据合并"));
    EXPECT_EQ(w.ComboBox1->count(), 2);

    // With neither file nor unit chosen, only the missing file is reported. The unit is asked for
    // once a file is there, so the two checks run in that order.
    QTest::mouseClick(w.BitBtn1, Qt::LeftButton);
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("请选择合并数据文件！")});
    // The path is queued before the click because the click opens the file choice and returns only
    // after it has been answered.
    files.queuePath(other);
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    EXPECT_EQ(w.edtSj->text(), other);
    msgs.clear();
    QTest::mouseClick(w.BitBtn1, Qt::LeftButton);
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("请选择信息采集单位！")});

    // Typing does not choose a unit; the list does.
    w.ComboBox1->setFocus();
    QTest::keyClicks(w.ComboBox1, QStringLiteral("z"));
    QTest::keyClick(w.ComboBox1, Qt::Key_Down);
    EXPECT_EQ(w.ComboBox1->currentIndex(), -1);
    pickUnit(w, 1);
    EXPECT_EQ(w.ComboBox1->currentText(), QStringLiteral("郊区"));

    msgs.clear();
    // Answers are queued in the order the questions appear. The completion message comes between
    // the two questions but needs no answer, so two entries serve three messages.
    msgs.queueAnswer(false); // 记录已经存在，是否覆盖采集单位名称？
    msgs.queueAnswer(false); // 是否保存重复的数据？
    QTest::mouseClick(w.BitBtn1, Qt::LeftButton);
    EXPECT_EQ(msgs.texts(), (QStringList{QStringLiteral("记录已经存在，是否覆盖采集单位名称？"),
                                         QStringLiteral("数据合并完成，导入1条，重复1条。"),
                                         QStringLiteral("是否保存重复的数据？")}));
    EXPECT_TRUE(refreshed);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("数据合并") + other);
    EXPECT_EQ(w.panels[0]->text(), QStringLiteral("导入1重复1"));
    EXPECT_EQ(w.panels[1]->text(), QStringLiteral("数据合并完成！"));
    EXPECT_TRUE(w.BitBtn1->isEnabled());
    // The grid lists the repeated records, not the imported ones: its single row is 张三 from B1,
    // while B2 went straight into bm.
    QAbstractItemModel* grid = w.DBGrid1->model();
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->headerData(0, Qt::Horizontal).toString(), QStringLiteral("姓名"));
    EXPECT_EQ(grid->index(0, 0).data().toString(), QStringLiteral("张三"));
    for (int c = 0; c < 4; ++c)
        EXPECT_FALSE(w.DBGrid1->isColumnHidden(c));
    EXPECT_EQ(grid->headerData(3, Qt::Horizontal).toString(), QStringLiteral("联系电话"));
    // B2 was created without a unit, so 郊区 can only come from the choice made in the drop-down.
    EXPECT_EQ(text(QStringLiteral("SELECT cjdw FROM bm WHERE id = 'B2'")), QStringLiteral("郊区"));
}

TEST_F(ExchangeWindowsTest, ManageUnitsOpensTheCollectionUnitWindow) {
    TfrmHbsj w(dm());
    w.show();
    QString shown;
    // The click on Button2 does not return while the modal window is open, so the check is
    // scheduled beforehand and runs inside that window's event loop. It must also close the
    // window, or the test would hang. If no modal window appears, shown stays empty and the
    // comparison fails.
    QTimer::singleShot(0, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            shown = modal->metaObject()->className();
            modal->close();
        }
    });
    QTest::mouseClick(w.Button2, Qt::LeftButton);
    EXPECT_EQ(shown, QStringLiteral("kel::TFrmcjdw"));
}

TEST_F(ExchangeWindowsTest, IssuedDataWindowChoosesThenImports) {
    // Each line maps an element of the package to a column of bm. Only these four elements are
    // mapped, and they are the ones the XML below carries.
    writeFile(QStringLiteral("conf/webtodata"), "NAME=xm\r\nIDNO=sfzh\r\nCTID=zgzl\r\nZP=zp\r\n");
    // Three cases in one file: 甲 has a real photo, 乙 has photo text that yields no JPEG and is
    // refused, and 丙 has an empty photo, which is allowed. That makes 3 records read, 2 added and
    // 1 logged.
    const QString xml =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"GBK\"?><persons>"
            "<person><NAME>甲</NAME><IDNO>1001</IDNO><CTID>01</CTID><ZP>%1</ZP></person>"
            "<person><NAME>乙</NAME><IDNO>1002</IDNO><CTID>01</CTID><ZP>AAAA</ZP></person>"
            "<person><NAME>丙</NAME><IDNO>1003</IDNO><CTID>01</CTID><ZP></ZP></person></persons>")
            .arg(QString::fromLatin1(JpegToText(SmallJpeg())));
    // The bytes are written in GBK to agree with the encoding that the XML declaration names.
    writeFile(QStringLiteral("src/p.xml"), codec::toGbk(xml));
    const QString archive = path(QStringLiteral("issued.zip"));
    ZipFiles({path(QStringLiteral("src/p.xml"))}, archive, dm().PackagePassword());

    TfrmSjjs w(dm());
    bool refreshed = false;
    w.afterImport = [&] { refreshed = true; };
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("导入WEB系统导出的人员数据用于打印证书"));
    // Clicking without a file shows the hint and disables the button. It becomes usable again once
    // an archive has been chosen.
    QTest::mouseClick(w.Button2, Qt::LeftButton);
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("首先选择从web系统导出的人员数据")});
    EXPECT_FALSE(w.Button2->isEnabled());

    msgs.clear();
    // An empty path stands for a file dialog that the operator cancelled.
    files.queuePath({});
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("用户中途放弃选择zip文件！")});
    files.queuePath(archive);
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    EXPECT_EQ(w.edtWebData->text(), archive);
    ASSERT_TRUE(w.Button2->isEnabled());

    msgs.clear();
    QTest::mouseClick(w.Button2, Qt::LeftButton);
    // Only the last message is compared, because the refused photo of 乙 brings up a message of its
    // own before the result.
    EXPECT_EQ(msgs.texts().last(),
              QStringLiteral("数据导入成功，共增加 2 条记录，更新 0 条记录！"));
    // The total and the progress count records read, including the refused one, so they end at 3
    // although only 2 were added.
    EXPECT_EQ(w.Label2->text(), QStringLiteral("总人数：3"));
    EXPECT_EQ(w.Label3->text(), QStringLiteral("当前: 3"));
    EXPECT_EQ(w.Label4->text(), QStringLiteral("共增加 2 条记录，更新 0 条记录！"));
    EXPECT_EQ(w.Gauge1->value(), 3);
    // The percentage over the green bar reads clearly: contrast of at least 4.5 to 1.
    const auto luminance = [](const QColor& c) {
        // Undoes the sRGB curve for one channel in the range 0 to 1: values up to 0.03928 lie on
        // the straight part, the rest on the power curve.
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        // The weights add up to 1, so white has luminance 1 and black 0. The ratio below would
        // then be 1.05 / 0.05 = 21, the highest possible.
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double bar = luminance(w.Gauge1->palette().color(QPalette::Highlight));
    const double text = luminance(w.Gauge1->palette().color(QPalette::HighlightedText));
    // Taking the larger value as the numerator makes the ratio independent of whether the text or
    // the bar is the lighter one.
    EXPECT_GE((std::max(bar, text) + 0.05) / (std::min(bar, text) + 0.05), 4.5);
    EXPECT_EQ(w.mmolog->toPlainText(), QStringLiteral("乙1002"));
    EXPECT_FALSE(w.Button2->isEnabled());
    EXPECT_TRUE(refreshed);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM bm WHERE flag = '4'")), 2);
}

// While another program writes the folder's database, the merge, the issued data and the
// restore are each refused at once with the message that names the lock, and the database is
// left as it was; a backup, which only reads, still runs.
TEST_F(ExchangeWindowsTest, WritersAreRefusedWhileAnotherProgramWrites) {
    installMenuWindows();
    AddApplicant(db(), {QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("1")});
    const QString other =
        MakeOtherCopy(path(QStringLiteral("other")), QStringLiteral("2026"), [](Database& o) {
            AddApplicant(o, {QStringLiteral("B2"), QStringLiteral("李四"), QStringLiteral("2")});
        });
    writeFile(QStringLiteral("src/p.xml"),
              codec::toGbk(QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><persons>"
                                          "<person><NAME>甲</NAME><IDNO>1001</IDNO><CTID>01</CTID>"
                                          "</person></persons>")));
    const QString issued = path(QStringLiteral("issued.zip"));
    ZipFiles({path(QStringLiteral("src/p.xml"))}, issued, dm().PackagePassword());
    TfrmMain main(dm());
    // This copy is taken before A2 is added. A restore that went through in spite of the lock
    // would remove A2 and so show up in the comparison of applicants.
    const QString backup = path(QStringLiteral("bmk2026.db"));
    files.queuePath(backup);
    main.item(QStringLiteral("N2"))->trigger();
    ASSERT_EQ(msgs.texts(), QStringList{QStringLiteral("数据备份成功！")});
    AddApplicant(db(), {QStringLiteral("A2"), QStringLiteral("王五"), QStringLiteral("3")});
    // Joins id, unit and state of every applicant into one text, in id order so that two readings
    // compare equal. A null unit becomes empty text, because in SQLite joining with NULL gives
    // NULL and group_concat would silently drop that applicant.
    const auto applicants = [this] {
        return text(QStringLiteral("SELECT group_concat(id || cjdw || flag) FROM "
                                   "(SELECT id, coalesce(cjdw, '') AS cjdw, flag FROM bm "
                                   "ORDER BY id)"));
    };
    const QString before = applicants();

    // A separate process has to hold the lock for all the attempts below. Destroying a QProcess
    // kills its program, so the holder is declared at test level and not inside one of the blocks.
    QProcess holder;
    ASSERT_TRUE(holdWriterLock(holder, path(QStringLiteral("Data/bmk.lock"))));
    // Checks one attempt: the busy text appears somewhere among the messages and the applicants
    // are unchanged. It clears the messages at the end, so that each attempt is judged by its own.
    const auto refused = [&](const char* what) {
        EXPECT_TRUE(msgs.texts().join('|').contains(kWriterBusyText))
            << what << ": " << msgs.texts().join('|').toStdString();
        EXPECT_EQ(applicants(), before) << what;
        msgs.clear();
    };
    msgs.clear();
    {
        TfrmHbsj w(dm());
        w.show();
        files.queuePath(other);
        QTest::mouseClick(w.Button1, Qt::LeftButton);
        // Without a unit the merge would stop at the request to choose one and never reach the
        // lock.
        pickUnit(w, 1);
        QTest::mouseClick(w.BitBtn1, Qt::LeftButton);
        refused("merge");
    }
    {
        TfrmSjjs w(dm());
        w.show();
        files.queuePath(issued);
        QTest::mouseClick(w.Button1, Qt::LeftButton);
        QTest::mouseClick(w.Button2, Qt::LeftButton);
        refused("issued data");
    }
    // Says yes to the confirmation of the restore, so that it is the lock and not the operator
    // that stops it.
    msgs.queueAnswer(true);
    files.queuePath(backup);
    main.item(QStringLiteral("N23"))->trigger();
    refused("restore");
    // Reading is not writing: a backup goes on beside the other program.
    files.queuePath(path(QStringLiteral("again.db")));
    main.item(QStringLiteral("N2"))->trigger();
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("数据备份成功！")});
}

// The main menu's 数据备份 and 数据恢复 run the backup and the restore.
TEST_F(ExchangeWindowsTest, MainMenuBacksUpAndRestores) {
    installMenuWindows();
    AddApplicant(db(), {QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("1")});
    TfrmMain main(dm());
    const QString backup = path(QStringLiteral("bmk2026.db"));
    files.queuePath(backup);
    main.item(QStringLiteral("N2"))->trigger();
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("数据备份成功！")});

    // Added after the backup, so its absence afterwards proves that the content was replaced: the
    // count goes from 2 back to 1.
    AddApplicant(db(), {QStringLiteral("A2"), QStringLiteral("李四"), QStringLiteral("2")});
    msgs.clear();
    msgs.queueAnswer(true);
    files.queuePath(backup);
    main.item(QStringLiteral("N23"))->trigger();
    EXPECT_EQ(msgs.texts().last(), QStringLiteral("数据恢复成功！"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM bm")), 1);
    EXPECT_EQ(globals().BatchPcid, QStringLiteral("2026"));
}

// An open registration window shows what a restore left: the current applicant as the copy
// has it, nothing to update, never the restored-over values ready to be written back.
TEST_F(ExchangeWindowsTest, RestoreRereadsTheOpenRegistrationWindow) {
    installMenuWindows();
    // The factory makes the menu item open the real registration window. It outlives the main
    // window, so it is cleared again at the end of the test.
    setRegistrationWindowFactory(CreateFrmluru);
    AddApplicant(db(), {QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("1")});
    AddApplicant(db(), {QStringLiteral("A2"), QStringLiteral("李四"), QStringLiteral("2")});
    const QString backup = path(QStringLiteral("bmk2026.db"));
    BackupDatabaseTo(dm(), backup);
    // Changed after the backup and before the window opens. The window therefore loads 张三改, while
    // the backup still holds 张三.
    db().exec(QStringLiteral("UPDATE bm SET xm = '张三改', gzdw = '后来的单位' WHERE id = 'A1'"));
    TfrmMain main(dm());
    main.show();
    main.item(QStringLiteral("N6"))->trigger();
    Tfrmluru* frm = main.registrationForm();
    ASSERT_NE(frm, nullptr);
    // Moves the shared query to A1 first; the cell click then fills the edit fields from the
    // query's current row.
    ASSERT_TRUE(dm().bmADOQuery->locate(QStringLiteral("id"), QStringLiteral("A1")));
    frm->DBGrid1CellClick();
    // Makes sure the window really shows the newer value. Otherwise finding 张三 after the restore
    // would prove nothing.
    ASSERT_EQ(frm->edtXm->text(), QStringLiteral("张三改"));
    msgs.clear();
    msgs.queueAnswer(true);
    files.queuePath(backup);
    main.item(QStringLiteral("N23"))->trigger();
    EXPECT_EQ(msgs.texts().last(), QStringLiteral("数据恢复成功！"));
    EXPECT_EQ(dm().bmADOQuery->text(QStringLiteral("id")), QStringLiteral("A1"));
    EXPECT_EQ(frm->edtXm->text(), QStringLiteral("张三"));
    EXPECT_NE(frm->edtGzdw->text(), QStringLiteral("后来的单位"));
    EXPECT_FALSE(frm->BitBtn6->isEnabled()); // nothing edited, nothing to update
    EXPECT_FALSE(frm->BitBtn4->isEnabled());
    setRegistrationWindowFactory({});
}

// The query window's side of its export buttons: the chosen list, staging and the label.
class FakeQueryWindow : public QueryWindowAccess {
public:
    // The database is kept by reference and must outlive the fake, while the chosen ids are the
    // fake's own copy.
    FakeQueryWindow(Database& db, QStringList chosen) : db_(db), chosen_(std::move(chosen)) {}
    QWidget* window() override { return nullptr; }
    bool exportMode() const override { return true; }
    void showAdvancedQueryRows(const QString&, const QVariantList&) override {}
    int chosenCount() const override { return int(chosen_.size()); }
    // Replaces the content of querytemp with whole rows of bm, so both tables need the same
    // columns in the same order. The result is the number of chosen ids, not of rows copied: an id
    // missing from bm adds no row but still counts.
    int stageChosenApplicants() override {
        db_.exec(QStringLiteral("DELETE FROM querytemp"));
        for (const QString& id : chosen_)
            db_.exec(QStringLiteral("INSERT INTO querytemp SELECT * FROM bm WHERE id = ?"), {id});
        events << QStringLiteral("staged");
        return int(chosen_.size());
    }
    void showProgressText(const QString& text) override { events << text; }
    void hideProgressText() override { events << QStringLiteral("hidden"); }
    QStringList events;

private:
    Database& db_;
    QStringList chosen_;
};

TEST_F(ExchangeWindowsTest, QueryWindowExportButtonsStageThenExport) {
    installMenuWindows();
    AddApplicant(db(), {QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("1")});
    // State 2 keeps A2 out of the upload package, while A1 has the default state 3 and may go. The
    // merge database further down takes both.
    AddApplicant(db(), {QStringLiteral("A2"), QStringLiteral("李四"), QStringLiteral("2"),
                        QStringLiteral("01"), QStringLiteral("2")});

    // With nothing chosen the action ends before staging: no event, no message and no file choice.
    FakeQueryWindow none(db(), {});
    queryAction(QueryAction::UploadPackage)(none);
    EXPECT_TRUE(none.events.isEmpty());
    EXPECT_TRUE(msgs.texts().isEmpty());

    FakeQueryWindow chosen(db(), {QStringLiteral("A1"), QStringLiteral("A2")});
    files.queuePath(path(QStringLiteral("pkg.zip")));
    queryAction(QueryAction::UploadPackage)(chosen);
    EXPECT_EQ(msgs.texts(),
              (QStringList{QStringLiteral("只能导出认定机构意见为“同意”（即数据状态为审核通过未编号"
                                          "）的数据，其他的数据不予导出！"),
                           QStringLiteral("导出完毕，共导出1条数据！") +
                               WrittenFilesText({path(QStringLiteral("pkg[1].zip"))})}));
    // The order is the point here: the preparing text comes before staging, the exporting text
    // after it, and the label is hidden last.
    EXPECT_EQ(
        chosen.events,
        (QStringList{QStringLiteral("正在准备导出数据，请稍候......"), QStringLiteral("staged"),
                     QStringLiteral("正在导出数据，请稍候......"), QStringLiteral("hidden")}));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("pkg[1].zip"))));

    msgs.clear();
    chosen.events.clear();
    files.queuePath(path(QStringLiteral("merge.db")));
    // The merge export writes exactly the chosen file name, without the [1] that the upload adds,
    // and shows no second progress text.
    queryAction(QueryAction::MergeDatabase)(chosen);
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("导出完毕，共导出2条数据！") +
                                        WrittenFilesText({path(QStringLiteral("merge.db"))})});
    EXPECT_EQ(chosen.events, (QStringList{QStringLiteral("正在准备导出数据，请稍候......"),
                                          QStringLiteral("staged"), QStringLiteral("hidden")}));
}

} // namespace
} // namespace kel::test
