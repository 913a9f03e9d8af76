/*
 * Runs the import of a zipped parameter package against a real database and checks what it leaves
 * behind. Tests build archives from sample folders, queue the answers to the file and message
 * dialogs, then start the import through the window, through SystemInit directly, or through the
 * kelctl command. Results are read from the recorded messages, from table contents and from the
 * program's batch values. For refused and failed imports, several tests take a text dump of the
 * database before and after and require the two to be equal. Queued answers are used up in the
 * order the dialogs open, so they must be queued in that order before the import starts.
 */
#include "admin/SystemInit.h"
#include "PackageTestSupport.h"
#include "admin/TfrmCsh.h"
#include "app/MenuWindows.h"
#include "app/TfrmMain.h"
#include "cli/KelctlCommands.h"
#include "common/Clock.h"
#include "common/PackageArchive.h"
#include "data/Session.h"
#include "support/KelctlRunner.h"
#include "support/TestHome.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTest>

namespace kel::test {
namespace {

// Expected both when a required file is absent and when it sits in a sub-folder of the archive.
const QString kIncomplete = QStringLiteral("所选择的目录下的参数文件不全，导入失败");
// Compared as a whole with the first message of a newer-batch import, so the bare carriage return
// in the middle is part of the expected text.
const QString kNewBatchNotice = QStringLiteral(
    "将要导入的是新的参数文件，上一批次的数据将被清除，清除数据前会把上一批次的数据导出，\r"
    "请您妥善保存导出的备份文件！");

// Shared ground for the import tests: package building, shortcuts for reading tables, and a
// starting state with one batch loaded. The command-line tests at the end derive from it to reuse
// the same helpers.
class SystemInitTest : public KelTest {
protected:
    // The clock is pinned after the base set-up, so code that reads it gets 2026-12-16 09:30 on
    // whichever day the tests run.
    void SetUp() override {
        KelTest::SetUp();
        clock::set([] { return QDateTime(QDate(2026, 12, 16), QTime(9, 30)); });
    }
    // The refresh hook is set through a free function and would outlive the test. The lambda
    // installed by one test captures that test's locals by reference, so it must be gone before
    // another test imports.
    void TearDown() override {
        setRegistrationRefreshHook({});
        KelTest::TearDown();
    }

    // The sample package of a batch, zipped with the package password; change may alter
    // the folder before zipping.
    QString package(const QString& batch, const std::function<void(const QString&)>& change = {},
                    const QString& password = {}) {
        // The folder name depends only on the batch, so a second package of the same batch reuses
        // it. Emptying it first keeps a file that an earlier change added or rewrote out of the
        // next archive.
        const QString folder = path("src-" + batch);
        QDir(folder).removeRecursively();
        CopySamplePackage(batch, folder);
        if (change)
            change(folder);
        // Every package its own file: a test may hold several of the same batch.
        const QString zip = path(QStringLiteral("pkg-%1-%2.zip").arg(batch).arg(++packages_));
        // An empty password argument means the regular package password, so this helper can't be
        // used to ask for an archive without one.
        ZipFolder(folder, zip, password.isEmpty() ? dm().PackagePassword() : password);
        return zip;
    }
    // The table name is pasted into the SQL text, so pass only fixed names from the tests.
    int count(const QString& table) {
        return dm().db().scalar("select count(*) from " + table).toInt();
    }
    // Takes the first column of each row as text. A database null comes out as an empty string, so
    // the two can't be told apart here.
    QStringList column(const QString& sql) {
        QStringList values;
        const RowSet r = dm().db().query(sql);
        for (const auto& row : r.rows)
            values << row.value(0).toString();
        return values;
    }
    // Imports through the real window: the open dialog answered with archive.
    void importThroughWindow(TfrmMain& main, const QString& archive) {
        // The window lives only for this call, which is why its status text is copied to
        // lastStatus before returning. The button must be usable again after a refused import as
        // well as a successful one.
        TfrmCsh frm(main);
        files.queuePath(archive);
        QTest::mouseClick(frm.Button5, Qt::LeftButton);
        lastStatus = frm.Label1->text();
        EXPECT_TRUE(frm.Button5->isEnabled());
    }
    // Loads batch 2026001 into the empty database, then forgets the messages and progress so that
    // a test counts only its own. A failed assertion here returns from this helper only; the
    // calling test still goes on.
    void importFirstBatch() {
        ASSERT_TRUE(SystemInit(dm()).importPackage(package("2026")));
        msgs.clear();
        progress.texts.clear();
    }
    // Puts one row into each of the four tables that a newer batch must empty. The grjl row points
    // to applicant A1 through bmid.
    void addApplicantData() {
        dm().db().exec("insert into bm (id, pcid, xm, sfzh) values ('A1', '2026001', '张三', "
                       "'110101199001011234')");
        dm().db().exec("insert into grjl (bmid, qsj, zsj, dw) values ('A1', '2010', '2014', 'x')");
        dm().db().exec("insert into xzk (xm, sfzh) values ('李四', '1')");
        dm().db().exec("insert into querytemp (id, xm) values ('A1', '张三')");
    }
    // The package's scratch folder is gone after every import, whatever its outcome.
    bool xmlLeftInInitinfo() { return QFileInfo::exists(path("initinfo")); }
    // Every row of every table, to show that a refused import changed nothing.
    QStringList dump() {
        // Tables are ordered by name and rows by rowid, so equal contents give equal lists. A
        // changed value, a lost row or an extra row shows up as a difference, but a null replaced
        // by empty text does not.
        QStringList lines;
        for (const QString& table :
             column("select name from sqlite_master where type = 'table' order by name")) {
            const RowSet r = dm().db().query("select * from \"" + table + "\" order by rowid");
            for (const auto& row : r.rows) {
                QStringList cells;
                for (const QVariant& v : row)
                    cells << v.toString();
                lines << table + ": " + cells.join('|');
            }
        }
        return lines;
    }
    // Status label of the last window import, kept because the window itself is already destroyed.
    QString lastStatus;

private:
    // Raised before use, so the first archive of a test is pkg-2026-1.zip and the next one ends in
    // 2, even for another batch.
    int packages_ = 0;
};

// Ties the step table to the list of required files. Step 0 reads no package file, so the
// remaining 17 steps must name exactly the required ones.
TEST_F(SystemInitTest, StepTableAndRequiredFiles) {
    const QVector<InitStep>& steps = InitSteps();
    ASSERT_EQ(steps.size(), 18);
    EXPECT_EQ(steps[0].text, QStringLiteral("正在导入用户信息......"));
    EXPECT_TRUE(steps[0].file.isEmpty());
    EXPECT_EQ(steps[1].select,
              QStringLiteral("select PCID,PCNAME,VALIDBEGINDATE,VALIDENDDATE from bmd"));
    EXPECT_EQ(steps[15].select, QStringLiteral("select * from Stzk"));
    EXPECT_EQ(steps[17].elements, (QStringList{"PTHID", "PTHNAME"}));
    // This local list hides the fixture member of the same name, which stands for the file dialogs
    // elsewhere.
    QStringList files;
    for (const InitStep& s : steps.mid(1))
        files << s.file;
    QStringList required = RequiredPackageFiles();
    // Both lists are sorted because only their contents matter. Duplicates still count: a file
    // named by two steps but required once would fail the comparison.
    files.sort();
    required.sort();
    EXPECT_EQ(files, required);
}

TEST_F(SystemInitTest, FirstInstallThroughWindowLoadsSamplePackage) {
    TfrmMain main(dm());
    // Switched off first so that the enabled checks further down prove that the import turned the
    // menus on.
    main.setDataMenusEnabled(false);
    importThroughWindow(main, package("2026"));

    EXPECT_EQ(msgs.texts(), QStringList{"导入成功！"});
    EXPECT_EQ(msgs.recorded.value(0).title, QStringLiteral("提示"));
    EXPECT_EQ(lastStatus, QStringLiteral("导入成功！"));
    EXPECT_EQ(files.requests.value(0).caption, QStringLiteral("Open Existing ZIP File"));
    EXPECT_EQ(globals().BatchPcid, QStringLiteral("2026001"));
    EXPECT_EQ(globals().BatchValidEnd, QStringLiteral("2027-12-31"));
    EXPECT_TRUE(main.item("N6")->isEnabled());
    EXPECT_TRUE(main.menu("N7")->menuAction()->isEnabled());
    EXPECT_FALSE(xmlLeftInInitinfo());

    EXPECT_EQ(
        column("select name from zgzl order by id"),
        (QStringList{"幼儿园教师资格", "小学教师资格", "初级中学教师资格", "高级中学教师资格",
                     "中等职业学校教师资格", "中等职业学校实习指导教师资格", "高等学校教师资格"}));
    EXPECT_EQ(column("select rjxk from zgzl where id in ('2', '5')"), (QStringList{"ABC", "D"}));
    EXPECT_EQ(count("mz"), 56);
    EXPECT_EQ(column("select name from mz where id = '37'"), QStringList{"仡佬族"}); // GB2312 file
    // Skips the first row and compares the five after it. The value(1) and value(4) checks below
    // count from zero too, and give an empty string rather than a crash if a table is too short.
    EXPECT_EQ(column("select name from zgxl order by id").mid(1, 5),
              (QStringList{"大学本科", "大学专科", "中师", "幼师", "其他中专"}));
    EXPECT_EQ(column("select name from sxpd order by id").value(1), "不合格");
    EXPECT_EQ(column("select name from stzk order by id").value(1), "不合格");
    EXPECT_EQ(column("select name from xxkc order by id").value(4), "不合格");
    EXPECT_EQ(column("select name from pth order by id").value(4), "二级乙等");
    EXPECT_EQ(column("select parentid from jszw where id = 'D0'"), QStringList{"D"});
    EXPECT_EQ(column("select parentid from rjxk where id = 'A'"), QStringList{"001"});
    EXPECT_EQ(column("select name from zjlx where id = '1'"), QStringList{"身份证"});
    EXPECT_EQ(column("select id from xb order by id"), (QStringList{"1", "2"}));
}

TEST_F(SystemInitTest, ProgressTextsFollowTheSteps) {
    ASSERT_TRUE(SystemInit(dm()).importPackage(package("2026")));
    // One text for each of the 18 steps in table order, then the closing message, 19 in total. A
    // step reported twice or out of order breaks the comparison.
    QStringList expected;
    for (const InitStep& s : InitSteps())
        expected << s.text;
    expected << "导入成功！";
    EXPECT_EQ(progress.texts, expected);
}

// Importing the same batch again must refresh the code tables while leaving applicants alone, with
// no backup and no warning.
TEST_F(SystemInitTest, SameBatchReplacesTablesAndKeepsApplicants) {
    importFirstBatch();
    addApplicantData();
    // A row that isn't in the package. The count returning to 56 shows that the table was
    // replaced; a merge would leave 57.
    dm().db().exec("insert into mz (id, name) values ('99', 'stale')");
    TfrmMain main(dm());
    importThroughWindow(main, package("2026"));

    EXPECT_EQ(msgs.texts(), QStringList{"导入成功！"});
    EXPECT_EQ(files.requests.size(), 1); // no backup asked for
    EXPECT_EQ(count("bm"), 1);
    EXPECT_EQ(count("xzk"), 1);
    EXPECT_EQ(column("select pcid from bmd"), QStringList{"2026001"});
    EXPECT_EQ(count("mz"), 56);
}

// A newer batch takes the full path: notice, save dialog, copy, clearing, then load. The applicant
// rows must be gone from the working database but still present in the copies.
TEST_F(SystemInitTest, NewerBatchBacksUpThenClearsPreviousBatch) {
    importFirstBatch();
    addApplicantData();
    ReloadBatchValues(dm());
    TfrmMain main(dm());
    const QString backup = path("backups/bmk2026001.db");
    // The target folder has to exist beforehand, since a backup into a missing folder fails, as
    // FailedCopyStopsBeforeClearing shows.
    QDir().mkpath(path("backups"));
    // The open dialog comes first and the save dialog second, so the archive is queued before the
    // backup path. Swapped, the import would try to read the backup path as a package.
    files.queuePath(package("2027"));
    files.queuePath(backup);
    TfrmCsh frm(main);
    QTest::mouseClick(frm.Button5, Qt::LeftButton);

    EXPECT_EQ(msgs.texts(), (QStringList{kNewBatchNotice, "导入成功！"}));
    EXPECT_EQ(msgs.recorded.value(0).title, QStringLiteral("注意"));
    ASSERT_EQ(files.requests.size(), 2);
    EXPECT_EQ(files.requests[1].caption, QStringLiteral("数据备份"));
    EXPECT_EQ(files.requests[1].filter, QStringLiteral("数据库文件(*.db)"));
    EXPECT_EQ(files.requests[1].defaultName, QStringLiteral("bmk2026001"));
    // Two copies are expected, one where the operator chose and one in the Data folder. Both open
    // with the key of the working database and still hold the applicant who has been cleared from
    // it.
    for (const QString& copy : {backup, path("Data/bmk2026001.db")}) {
        Database db;
        db.open(copy, dm().db().key());
        EXPECT_EQ(db.scalar("select count(*) from bm").toInt(), 1) << copy.toStdString();
    }
    for (const char* t : {"bm", "grjl", "xzk", "querytemp"})
        EXPECT_EQ(count(t), 0) << t;
    // The 2027 sample has five rows here and the 2026 one has four, so the count tells which
    // package is loaded.
    EXPECT_EQ(count("zgxw"), 5);
    EXPECT_EQ(column("select pcid from bmd"), QStringList{"2027001"});
    EXPECT_EQ(globals().BatchPcid, QStringLiteral("2027001"));
}

// The hook must fire twice for a newer batch, after the clearing and after the load, and only
// while a registration window is open.
TEST_F(SystemInitTest, RegistrationWindowIsRefreshedThroughItsHook) {
    importFirstBatch();
    addApplicantData();
    ReloadBatchValues(dm());
    TfrmMain main(dm());
    QStringList calls;
    // Holds references to main and calls, both local to this test, so it must not be called once
    // the test has returned.
    setRegistrationRefreshHook([&](Shell& m, RegistrationRefresh stage) {
        EXPECT_EQ(&m, &main);
        if (stage == RegistrationRefresh::AfterClear) { // the list was reopened on the empty bm
            EXPECT_TRUE(dm().bmADOQuery->isOpen() && dm().bmADOQuery->isEmpty());
        }
        calls << (stage == RegistrationRefresh::AfterClear ? "clear" : "import");
    });
    // Without a registration window the hook is never called.
    importThroughWindow(main, package("2026"));
    EXPECT_TRUE(calls.isEmpty());

    // A plain widget stands in for the registration window, as only its existence matters here.
    // The factory is taken back before the final check because TearDown resets the hook but not
    // the factory.
    setRegistrationWindowFactory([](TfrmMain&) { return new QWidget; });
    main.N6Click();
    ASSERT_NE(main.registrationWindow(), nullptr);
    files.queuePath(package("2027"));
    files.queuePath(path("copy.db"));
    TfrmCsh frm(main);
    QTest::mouseClick(frm.Button5, Qt::LeftButton);
    setRegistrationWindowFactory({});
    EXPECT_EQ(calls, (QStringList{"clear", "import"}));
}

// Backing out of the backup, by either route, must give up the whole import before anything is
// cleared.
TEST_F(SystemInitTest, OverwriteDeclinedOrDialogCancelledChangesNothing) {
    importFirstBatch();
    addApplicantData();
    ReloadBatchValues(dm());
    writeFile("old.db", "an older backup");
    const QString archive = package("2027");
    // Cancelling the dialog leaves only the new-batch notice. Declining adds the overwrite
    // question, giving two messages, because old.db already exists.
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "dialog cancelled" : "overwrite declined");
        msgs.clear();
        files.queuePath(archive);
        // An empty path plays the part of a cancelled dialog.
        files.queuePath(cancel ? QString() : path("old.db"));
        if (!cancel)
            msgs.queueAnswer(false);
        EXPECT_FALSE(SystemInit(dm()).run());
        EXPECT_EQ(msgs.texts().value(0), kNewBatchNotice);
        EXPECT_EQ(msgs.texts().size(), cancel ? 1 : 2);
        if (!cancel) {
            EXPECT_EQ(msgs.recorded[1].text, QStringLiteral("文件已经存在是否覆盖？"));
        }
        EXPECT_EQ(count("bm"), 1);
        EXPECT_EQ(count("zgxw"), 4);
        // Compares the bytes, since a file merely opened for writing would already have lost its
        // content.
        EXPECT_EQ(ReadAll(path("old.db")), QByteArray("an older backup"));
        EXPECT_FALSE(xmlLeftInInitinfo());
    }
}

// The copy is the operator's only way back to the old data, so a failed one must stop the import
// while the applicants are still in the database.
TEST_F(SystemInitTest, FailedCopyStopsBeforeClearing) {
    importFirstBatch();
    addApplicantData();
    ReloadBatchValues(dm());
    files.queuePath(package("2027"));
    files.queuePath(path("no-such-folder/backup.db"));
    EXPECT_FALSE(SystemInit(dm()).run());
    // The new-batch notice comes first, the failure second.
    ASSERT_EQ(msgs.recorded.size(), 2);
    EXPECT_EQ(msgs.recorded[1].title, QStringLiteral("注意"));
    EXPECT_TRUE(msgs.recorded[1].text.startsWith(QStringLiteral("数据备份失败\r\r")));
    // The fixed beginning is six characters and two carriage returns, 8 in all. A longer text
    // means that a cause follows it.
    EXPECT_GT(msgs.recorded[1].text.size(), 8);
    EXPECT_EQ(count("bm"), 1);
    EXPECT_EQ(count("grjl"), 1);
    EXPECT_EQ(count("xzk"), 1);
    EXPECT_EQ(column("select pcid from bmd"), QStringList{"2026001"});
    // The copy in the Data folder must not appear either when the chosen one fails.
    EXPECT_FALSE(QFileInfo::exists(path("Data/bmk2026001.db")));
    EXPECT_FALSE(xmlLeftInInitinfo());

    // Choosing the working database itself as the backup is refused the same way.
    msgs.clear();
    files.queuePath(package("2027"));
    files.queuePath(path("Data/bmk.db"));
    // The working database exists, so the overwrite question is asked and answered with yes. The
    // refusal must hold even after that consent.
    msgs.queueAnswer(true);
    EXPECT_FALSE(SystemInit(dm()).run());
    EXPECT_TRUE(msgs.texts().last().startsWith(QStringLiteral("数据备份失败")));
    EXPECT_EQ(count("bm"), 1);
}

// The refusal is the only message, so neither the backup notice nor the success text may appear
// for batch 2025 over 2026001.
TEST_F(SystemInitTest, OlderBatchIsRefused) {
    importFirstBatch();
    addApplicantData();
    ReloadBatchValues(dm());
    TfrmMain main(dm());
    importThroughWindow(main, package("2025"));
    EXPECT_EQ(msgs.texts(),
              QStringList{"将要导入的参数文件比现在正在使用的参数文件旧，不能执行导入！"});
    EXPECT_EQ(column("select pcid from bmd"), QStringList{"2026001"});
    EXPECT_EQ(count("bm"), 1);
    EXPECT_FALSE(xmlLeftInInitinfo());
}

// Packages rejected before loading begins. Each case must give exactly one message, return false,
// remove the scratch folder and leave the dump as it was.
TEST_F(SystemInitTest, PackagesThatStopEarly) {
    importFirstBatch();
    ReloadBatchValues(dm());
    addApplicantData();
    // Returns a folder change for package(). The inner lambda copies the pointer, which stays
    // valid because the names passed in are string literals.
    auto remove = [](const char* name) {
        return [name](const QString& f) { QFile::remove(f + "/" + name); };
    };
    // The file is still in the archive, just not at its top level, and that must count as missing.
    auto intoSubfolder = [](const QString& f) {
        QDir().mkpath(f + "/sub");
        QFile::rename(f + "/HEALTH.xml", f + "/sub/HEALTH.xml");
    };
    writeFile("not-a-zip.zip", "plain text");
    QDir().mkpath(path("a-folder.zip"));
    // Built ahead of the table because the expected message contains the archive's own path.
    const QString otherPassword = package("2026", {}, "not-the-package-password");
    const QString extractFailed = QStringLiteral("解压失败！请重试！\r\r");
    const struct {
        const char* name;
        QString archive;
        QString message; // the whole text, or its start when it ends with the cause
        bool exact;
    } cases[] = {
        {"HEALTH.xml missing", package("2026", remove("HEALTH.xml")), kIncomplete, true},
        {"HEALTH.xml in a sub-folder", package("2026", intoSubfolder), kIncomplete, true},
        {"other password", otherPassword,
         QStringLiteral("参数文件密码错误或文件已损坏\r\r") + otherPassword, true},
        {"not an archive", path("not-a-zip.zip"),
         extractFailed + path("not-a-zip.zip") + "\r不是有效的压缩文件", false},
        {"missing", path("nowhere.zip"), extractFailed + path("nowhere.zip") + "\r文件不存在",
         true},
        {"a folder", path("a-folder.zip"), extractFailed + path("a-folder.zip") + "\r不是文件",
         true},
    };
    // Taken once after the set-up; since no case may change anything, the same dump serves them
    // all.
    const QStringList before = dump();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        msgs.clear();
        files.queuePath(c.archive);
        EXPECT_FALSE(SystemInit(dm()).run());
        ASSERT_EQ(msgs.recorded.size(), 1);
        // For the file that isn't an archive only the beginning is compared, as the text goes on
        // with a cause.
        if (c.exact)
            EXPECT_EQ(msgs.recorded[0].text, c.message);
        else
            EXPECT_TRUE(msgs.recorded[0].text.startsWith(c.message))
                << msgs.recorded[0].text.toStdString();
        EXPECT_EQ(msgs.recorded.value(0).title, QStringLiteral("注意"));
        EXPECT_EQ(dump(), before);
        EXPECT_FALSE(xmlLeftInInitinfo());
    }
    msgs.clear();
    files.queuePath({});
    EXPECT_FALSE(SystemInit(dm()).run());
    EXPECT_EQ(msgs.texts(), QStringList{"用户中途放弃选择zip文件！"});
}

// What an earlier run left in the scratch folder is never part of the next package.
TEST_F(SystemInitTest, LeftoversOfAnEarlierRunAreNeverImported) {
    importFirstBatch();
    ReloadBatchValues(dm());
    // An extraction that fails after writing its files: the last entry needs a folder where
    // an earlier entry wrote a file.
    QVector<ZipEntry> entries;
    const QString src = path("src-left");
    CopySamplePackage("2026", src);
    // The batch number in these files is changed from 2026001 to 2026009, so leftovers that
    // slipped into an import would show in the dump.
    for (const QString& f : QDir(src).entryList(QDir::Files))
        entries.append({f, ReadAll(src + "/" + f).replace("<BSID>2026001", "<BSID>2026009")});
    entries.append(ZipEntry{"zz", "a file"});
    entries.append(ZipEntry{"zz/x.xml", "<x/>"});
    WriteZip(path("failing.zip"), entries, {});
    ExtractReport report;
    // The extraction reports failure yet leaves the files it had already written, which the check
    // for NATION.xml confirms after the rename.
    EXPECT_FALSE(ExtractPackage(path("probe"), path("failing.zip"), true, {}, true, {}, &report));
    EXPECT_TRUE(report.failure.startsWith(QStringLiteral("无法创建文件夹")))
        << report.failure.toStdString();
    // Simulate what an interrupted run leaves behind, then import a wrong-password package.
    QDir().rename(path("probe"), path("initinfo"));
    ASSERT_TRUE(QFileInfo::exists(path("initinfo/NATION.xml")));
    const QStringList before = dump();
    // The wrong password keeps this package from supplying its own files. If the old folder were
    // still there, its complete set of files could pass for the package's content.
    const QString wrong = package("2026", {}, "wrong-password");
    msgs.clear();
    EXPECT_FALSE(SystemInit(dm()).importPackage(wrong));
    EXPECT_EQ(msgs.texts(),
              QStringList{QStringLiteral("参数文件密码错误或文件已损坏\r\r") + wrong});
    EXPECT_EQ(dump(), before);
    EXPECT_FALSE(xmlLeftInInitinfo());
}

// Renames two required files to another letter case. They must be found and loaded, and the
// scratch folder must be emptied of them under their unusual names too.
TEST_F(SystemInitTest, OtherLetterCaseLoads) {
    auto rename = [](const QString& f) {
        QFile::rename(f + "/HEALTH.xml", f + "/health.XML");
        QFile::rename(f + "/INFO.xml", f + "/Info.Xml");
    };
    ASSERT_TRUE(SystemInit(dm()).importPackage(package("2026", rename)));
    EXPECT_EQ(count("stzk"), 2);
    EXPECT_EQ(column("select pcid from bmd"), QStringList{"2026001"});
    EXPECT_FALSE(QFileInfo::exists(path("initinfo/health.XML")));
}

// A table file that cannot be read stops the whole import: no table, no batch row, no
// clearing of a previous batch survives it.
TEST_F(SystemInitTest, UnreadableTableFileStopsTheImportAndChangesNothing) {
    importFirstBatch();
    addApplicantData();
    ReloadBatchValues(dm());
    // Builds a folder change that replaces one file with the given bytes. Both values are captured
    // by copy because package() runs the change after this call has returned.
    auto write = [](const char* file, const QByteArray& bytes) {
        return [file, bytes](const QString& f) {
            QFile out(f + "/" + file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(bytes);
        };
    };
    // Entity a is 10 characters and each of the ten entities from b to k repeats the one before
    // four times. Expanded, &k; is 10 × 4^10 = 10,485,760 characters, from a file of well under a
    // kilobyte.
    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE N [<!ENTITY a \"aaaaaaaaaa\">";
    for (char c = 'b'; c <= 'k'; ++c) {
        const QByteArray prev = QByteArray("&") + char(c - 1) + ";";
        laughs += QByteArray("<!ENTITY ") + c + " \"" + prev + prev + prev + prev + "\">";
    }
    laughs += "]><N><R><NATID>01</NATID><NATNAME>&k;</NATNAME></R></N>";
    // Each row breaks one table file in a different way: by expansion, encoding, truncation, size
    // or depth. The last row uses a newer batch and breaks the file of the final step, so the
    // clearing of the old batch has to be undone as well.
    const struct {
        const char* name;
        const char* file;
        QByteArray bytes;
        QString newerBatch; // empty: the same batch again
    } cases[] = {
        {"nested entities", "NATION.xml", laughs, {}},
        {"invalid for its encoding",
         "CHARACTER.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><C><R><CHID>1</CHID><CHNAME>\xff\xfe</CHNAME>"
         "</R></C>",
         {}},
        {"truncated", "PUTONGHUA.xml", "<?xml version=\"1.0\"?><P><R><PTHID>1</PTHID>", {}},
        {"11 MB field",
         "SEX.xml",
         "<S><R><SEXID>1</SEXID><SEXNAME>" + QByteArray(11 * 1024 * 1024, 'x') +
             "</SEXNAME></R></S>",
         {}},
        {"100,000 nested elements",
         "DEGREE.xml",
         "<D>" + QByteArray("<R>").repeated(100000) + QByteArray("</R>").repeated(100000) + "</D>",
         {}},
        {"newer batch, last table broken", "PUTONGHUA.xml", "<P><R>", "2027"},
    };
    const QStringList before = dump();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        msgs.clear();
        const QString batch = c.newerBatch.isEmpty() ? QStringLiteral("2026") : c.newerBatch;
        // Only a newer batch opens the save dialog. Queuing a path for the same batch would leave
        // it waiting and hand it to a later dialog.
        if (!c.newerBatch.isEmpty())
            files.queuePath(path("backup-" + batch + ".db"));
        EXPECT_FALSE(SystemInit(dm()).importPackage(package(batch, write(c.file, c.bytes))));
        ASSERT_FALSE(msgs.recorded.isEmpty());
        // The last message is taken because the newer batch shows its notice before the failure.
        const RecordedMessage& failure = msgs.recorded.last();
        EXPECT_EQ(failure.title, QStringLiteral("注意"));
        EXPECT_TRUE(failure.text.startsWith(QStringLiteral("xml载入失败\r\r")))
            << failure.text.toStdString();
        EXPECT_TRUE(failure.text.contains(c.file)) << failure.text.toStdString();
        EXPECT_FALSE(msgs.texts().contains(QStringLiteral("导入成功！")));
        EXPECT_EQ(dump(), before);
        EXPECT_FALSE(xmlLeftInInitinfo());
    }
}

// Code 1 appears twice, as M and then dup, and the first must win without an error. Code 2 has no
// name element and is stored with an empty name.
TEST_F(SystemInitTest, DuplicateCodeKeepsFirstRow) {
    auto duplicate = [](const QString& f) {
        QFile file(f + "/SEX.xml");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("<S><R><SEXID>1</SEXID><SEXNAME>M</SEXNAME></R><R><SEXID>1</SEXID>"
                   "<SEXNAME>dup</SEXNAME></R><R><SEXID>2</SEXID></R></S>");
    };
    ASSERT_TRUE(SystemInit(dm()).importPackage(package("2026", duplicate)));
    EXPECT_EQ(column("select name from xb order by id"), (QStringList{"M", ""}));
}

// The batch number decides between refusing, replacing and clearing, so an unusable INFO.xml must
// be rejected while the database is still untouched.
TEST_F(SystemInitTest, BatchNumberIsCheckedBeforeAnythingChanges) {
    // Wraps the given records in a root element. No records gives a well-formed but empty file,
    // whereas a record left open makes the whole file unreadable.
    auto info = [](const QByteArray& records) {
        return [records](const QString& f) {
            QFile file(f + "/INFO.xml");
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("<I>" + records + "</I>");
        };
    };
    auto batch = [](const char* id) {
        return QByteArray("<B><BSID>") + id +
               "</BSID><BSNAME>n</BSNAME><VALIDBEGINDATE>2026-03-01</VALIDBEGINDATE>"
               "<VALIDENDDATE>2027-12-31</VALIDENDDATE></B>";
    };
    // The too-long number has 20 digits, about 2.03 × 10^19, which is beyond even an unsigned
    // 64-bit integer. Two records are refused although each is valid by itself, as there is no
    // single batch to compare.
    const struct {
        const char* name;
        QByteArray records;
        QString message; // start of the refusal
    } refused[] = {
        {"not a number", batch("abc"), QStringLiteral("参数文件的批次号“abc”不是有效的整数")},
        {"sign", batch("-2027001"), QStringLiteral("参数文件的批次号“-2027001”")},
        {"too long", batch("20270010000000000000"), QStringLiteral("参数文件的批次号")},
        {"empty", batch(""), QStringLiteral("参数文件的批次号“”")},
        {"two batches", batch("2027001") + batch("2028001"),
         QStringLiteral("参数文件 INFO.xml 中有多条批次记录")},
        {"no batch", {}, QStringLiteral("参数文件 INFO.xml 中没有批次记录")},
        {"unreadable", "<B><BSID>2027001</BSID>", QStringLiteral("xml载入失败\r\r")},
    };
    // On a first installation and over a loaded batch alike.
    for (bool first : {true, false}) {
        if (!first) {
            importFirstBatch();
            addApplicantData();
            ReloadBatchValues(dm());
        }
        // Taken anew in each pass, because the second starts from a loaded database.
        const QStringList before = dump();
        for (const auto& c : refused) {
            SCOPED_TRACE(std::string(c.name) + (first ? " (first installation)" : ""));
            msgs.clear();
            EXPECT_FALSE(SystemInit(dm()).importPackage(package("2026", info(c.records))));
            ASSERT_EQ(msgs.recorded.size(), 1);
            EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("注意"));
            EXPECT_TRUE(msgs.recorded[0].text.startsWith(c.message))
                << msgs.recorded[0].text.toStdString();
            EXPECT_EQ(dump(), before);
            EXPECT_FALSE(xmlLeftInInitinfo());
        }
    }

    // Blanks around the number are not part of it: compared and stored without them.
    msgs.clear();
    // 2027002 is newer than the loaded 2026001, so the save dialog will open and needs an answer.
    files.queuePath(path("copy.db"));
    ASSERT_TRUE(SystemInit(dm()).importPackage(package("2026", info(batch(" 2027002 ")))));
    EXPECT_EQ(column("select pcid from bmd"), QStringList{"2027002"});
    EXPECT_EQ(globals().BatchPcid, QStringLiteral("2027002"));
    EXPECT_EQ(count("bm"), 0); // a newer batch: copied, then cleared
}

// Here the stored number is the unusable one, not the package's. The window must report it under
// the error title with the bad value in the text, and nothing may change.
TEST_F(SystemInitTest, CurrentBatchNumberThatIsNotANumberIsTheGeneralError) {
    importFirstBatch();
    dm().db().exec("update bmd set pcid = '20x6'");
    ReloadBatchValues(dm());
    const QStringList before = dump();
    TfrmMain main(dm());
    importThroughWindow(main, package("2027"));
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("错误"));
    EXPECT_TRUE(msgs.recorded[0].text.contains("20x6"));
    EXPECT_EQ(dump(), before);
}

// The dialog opens where the last package came from.
TEST_F(SystemInitTest, OpenDialogStartsInTheFolderLastUsed) {
    const QString archive = package("2026");
    files.queuePath(archive);
    ASSERT_TRUE(SystemInit(dm()).run());
    // With no earlier package the dialog starts in the home folder. The second run is cancelled,
    // but its request still records that it started in the first archive's folder.
    EXPECT_EQ(files.requests.value(0).startDir, QDir::homePath());
    msgs.clear();
    files.queuePath({});
    EXPECT_FALSE(SystemInit(dm()).run());
    EXPECT_EQ(files.requests.value(1).startDir, QFileInfo(archive).absolutePath());
}

// A disk that fills up during the load: the engine refuses a write, the import stops with
// the engine's text and the database is as it was.
TEST_F(SystemInitTest, FullDiskDuringTheLoadChangesNothing) {
    importFirstBatch();
    ReloadBatchValues(dm());
    addApplicantData();
    const QStringList before = dump();
    // Swaps in a table of 20,000 rows so that the load needs far more room than the limit set
    // below. Both %1 marks in a row receive the same number.
    const QString archive = package("2026", [](const QString& f) {
        QFile file(f + "/SPECIALTY.xml");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("<S>");
        for (int i = 0; i < 20000; ++i)
            file.write(QStringLiteral("<R><SPEID>%1</SPEID><SPENAME>n%1</SPENAME></R>").arg(i).toUtf8());
        file.write("</S>");
    });
    const qint64 pages = dm().db().scalar("pragma page_count").toLongLong();
    // Allows 20 pages beyond the present size. With pages of 4096 bytes that is 81,920 bytes,
    // about four for each of the 20,000 rows, so the load must hit the limit.
    dm().db().exec(QStringLiteral("pragma max_page_count = %1").arg(pages + 20));
    // A refused write leaves importPackage as an exception, unlike a rejected package, which shows
    // a message and returns false.
    EXPECT_THROW(SystemInit(dm()).importPackage(archive), DbError);
    EXPECT_FALSE(msgs.texts().contains(QStringLiteral("导入成功！")));
    dm().db().exec("pragma max_page_count = 1073741823");
    // The exception must not leave a transaction open, or the dump would read unfinished changes
    // and later writes would join them.
    EXPECT_FALSE(dm().db().inTransaction());
    EXPECT_EQ(dump(), before);
    EXPECT_FALSE(xmlLeftInInitinfo());
}

// A second writer of the same program folder is turned away at once and changes nothing;
// the lock of a killed writer is released by the system.
TEST_F(SystemInitTest, SecondWriterIsTurnedAway) {
    importFirstBatch();
    ReloadBatchValues(dm());
    addApplicantData();
    const QStringList before = dump();
    QProcess writer; // the other writer
    ASSERT_TRUE(holdWriterLock(writer, path("Data/bmk.lock")));

    const QString archive = package("2026");
    // Caught by hand because the text is compared too. ADD_FAILURE covers the case where nothing
    // is thrown, which would otherwise pass unnoticed.
    try {
        SystemInit(dm()).importPackage(archive);
        ADD_FAILURE() << "the import ran beside another writer";
    } catch (const Error& e) {
        EXPECT_EQ(errorText(e), kWriterBusyText);
    }
    // Ordinary writes are turned away as well, not just imports, while the dump on the next line
    // shows that reading still works.
    EXPECT_THROW(dm().db().exec("delete from bm"), Error);
    EXPECT_EQ(dump(), before);
    EXPECT_FALSE(xmlLeftInInitinfo());

    writer.kill();
    // The lock goes away with the process, so the retry has to wait until the process has really
    // ended.
    writer.waitForFinished();
    msgs.clear();
    EXPECT_TRUE(SystemInit(dm()).importPackage(archive));
    EXPECT_EQ(msgs.texts(), QStringList{"导入成功！"});
}

// kelctl init-package runs the same import with its answers from the command line.
class InitPackageCommandTest : public SystemInitTest {
protected:
    // Returns the command's exit code. Exceptions pass through to the test, which
    // NeedsPackageArgument relies on.
    int run(const QStringList& args, QString* out = nullptr) { return runKelctl(args, out); }
};

TEST_F(InitPackageCommandTest, FirstThenNewerBatch) {
    // Both archives are built before the reset because package() asks the data module for the
    // password.
    const QString first = package("2026");
    const QString newer = package("2027");
    // The command should start without the test's data module. Later calls to dm() bring one back,
    // so the reset is repeated before each further run.
    resetDataModule();
    QString out;
    EXPECT_EQ(run({"init-package", first}, &out), 0);
    EXPECT_EQ(out, QStringLiteral("当前批次：2026001\n"));
    EXPECT_EQ(msgs.texts(), QStringList{"导入成功！"});
    EXPECT_EQ(count("zgzl"), 7);
    addApplicantData();
    resetDataModule();

    // A new batch without --backup-to: the save dialog is cancelled, nothing changes.
    msgs.clear();
    // A cancelled import ends with exit code 1, against 0 for a completed one.
    EXPECT_EQ(run({"init-package", newer}), 1);
    EXPECT_EQ(count("bm"), 1);
    EXPECT_EQ(column("select pcid from bmd"), QStringList{"2026001"});
    resetDataModule();

    msgs.clear();
    // The path is given without an ending, and the copy is expected as copy.db.
    EXPECT_EQ(run({"init-package", newer, "--backup-to", path("copy")}), 0);
    EXPECT_EQ(msgs.texts(), (QStringList{kNewBatchNotice, "导入成功！"}));
    EXPECT_TRUE(QFileInfo::exists(path("copy.db")));
    EXPECT_EQ(count("bm"), 0);
    EXPECT_EQ(column("select pcid from bmd"), QStringList{"2027001"});
}

TEST_F(InitPackageCommandTest, NeedsPackageArgument) {
    EXPECT_THROW(run({"init-package"}), Error);
}

} // namespace
} // namespace kel::test
