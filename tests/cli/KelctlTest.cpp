// kelctl and kel_make_package run as the programs an operator runs: their exit status, what
// they print and what they leave in the program folder.

#include "common/IniFile.h"
#include "data/DeploySettings.h"
#include "data/WriterLock.h"
#include "support/KelctlRunner.h"
#include "support/TestHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace kel::test {
namespace {

// Starts the two built programs as child processes and compares their exit status, both output
// streams, the database rows and the files they leave. The test and the child work on the same
// program folder, so the usual order is: prepare rows through dm(), drop that connection, run the
// program, then read the result through a dm() opened afresh. Two helpers take other routes:
// Terminal plays the operator's keyboard and screen for the password prompts, and strace kills
// exports in the middle of their work. The last test holds the writer lock from another process.
const QString kKelctl = QStringLiteral(KEL_KELCTL);
const QString kMakePackage = QStringLiteral(KEL_MAKE_PACKAGE);

// A folder as kelctl names it in its messages.
QString shown(const QString& folder) {
    // cleanPath drops a trailing slash and doubled separators, so "/a//b/" is looked for as
    // "/a/b".
    return QDir::toNativeSeparators(QDir::cleanPath(folder));
}

// Hidden and system entries count too, so a stray lock or journal file shows up. A folder that
// does not exist gives an empty list, the same as an empty folder, and the order is the one the
// file system returns.
QStringList entriesBelow(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

// A file that cannot be opened reads as empty; where the difference from an empty file matters,
// the tests check for existence as well.
QByteArray readAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Keep no database object from dm() across a run: kelctl() and kelctlOn() both reset the data
// module first, so a result must be fetched again through dm() afterwards.
class KelctlTest : public KelTest {
protected:
    // kelctl on this test's program folder, started in it.
    ProgramRun kelctl(const QStringList& args, const QByteArray& input = {}) {
        // The program opens the folder on its own; the test's connection waits until asked.
        resetDataModule();
        // The folder goes before args, so args may start with a global option such as --yes,
        // followed by the command.
        return runProgram(kKelctl, QStringList{"--home", home()} + args, input, home());
    }
    // kelctl on another program folder.
    ProgramRun kelctlOn(const QString& folder, const QStringList& args,
                        const QByteArray& input = {}) {
        resetDataModule();
        return runProgram(kKelctl, QStringList{"--home", folder} + args, input, home());
    }
    // The table name is joined into the SQL as it stands, so pass a literal name.
    int count(const QString& table) {
        return dm().db().scalar("select count(*) from " + table).toInt();
    }
    // No filter or order: this relies on bmd holding one batch row.
    QString currentBatch() { return dm().db().scalar("select pcid from bmd").toString(); }
    // A package made by kel_make_package from a folder named relative to where it runs, as
    // an operator types it: the sample files of batch, with the later batch's over them.
    QString makePackage(const QString& batch) {
        const QString work = path("work");
        const QString relative = "src/" + batch;
        QStringList layers{"2026"};
        // For "2027" the layers are 2026, then 2027, and a file of the same name from the later
        // layer overwrites the earlier one. For "2026" the single layer is enough.
        if (batch != "2026")
            layers << batch;
        for (const QString& layer : layers) {
            const QDir fixture(QStringLiteral(KEL_FIXTURES_DIR "/package/") + layer);
            for (const QString& f : fixture.entryList(QDir::Files))
                writeFile("work/" + relative + "/" + f, readAll(fixture.filePath(f)));
        }
        const QString archive = "out/p" + batch + ".zip";
        // Both arguments are relative and work is the working directory, so the program has to
        // resolve them from there. Nothing here creates the "out" folder beforehand.
        const ProgramRun made = runProgram(kMakePackage, {relative, archive}, {}, work);
        // An ASSERT cannot stand here, because it returns without a value and this function
        // returns the path.
        EXPECT_EQ(made.status, 0) << made.err.toStdString();
        return work + "/" + archive;
    }
};

TEST_F(KelctlTest, HelpPrintsTheWholeUsageInChineseAndSucceeds) {
    // This folder is never created, so help has to answer before it looks for a database, and the
    // last check proves that it did not make the folder either.
    const QString nowhere = path("nowhere");
    QString first;
    for (const QStringList& args :
         {QStringList{"--help"}, QStringList{"-h"}, QStringList{"help"},
          QStringList{"roster", "--help"}, QStringList{"--yes", "help", "info"}}) {
        const ProgramRun r = kelctlOn(nowhere, args);
        EXPECT_EQ(r.status, 0) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        // The first run's text becomes the reference for the other four ways of asking.
        if (first.isEmpty())
            first = r.out;
        EXPECT_EQ(r.out, first) << args.join(' ').toStdString();
    }
    for (const char* word : {"info", "init-db", "set-user", "init-package", "roster", "help",
                             "--home", "--yes", "--save-to", "--open", "--folder", "--verbose",
                             "--help", "-h", "--id", "--name", "--backup-to", "--out"})
        EXPECT_TRUE(first.contains(QLatin1String(word))) << word;
    EXPECT_TRUE(first.startsWith(QStringLiteral("用法：kelctl")));
    // One language: the only Latin words are the names the operator types or sees as files.
    QSet<QString> names = {"kelctl", "info", "init-db",      "set-user",    "init-package",
                           "roster", "help", "VERIDAN_HOME", "Data/bmk.db", "Excel"};
    // kelctl query and its --mode values.
    names += {"query", "export", "certificate"};
    // The Excel import's commands and the name of the sheet they read.
    names += {"excel-check", "excel-import", "excel-template", "Sheet"};
    // The print command, its documents and its output format.
    names += {"print", "certificates", "receipt", "university", "PDF"};
    // The data-exchange commands and the mapping file the import reads.
    names += {"export-upload", "export-merge", "receive",       "backup",
              "restore",       "merge",        "conf/webtodata"};
    // The batch photo import, its settings file and the photos' format.
    names += {"import-photos", "main.ini", "JPEG"};
    // The registration window's batch commands.
    names += {"set-state", "delete"};
    // The lookbehind keeps a match from starting inside a word or after a hyphen or dot, so in
    // "--save-to" neither "save" nor "to" is taken. \w covers ASCII here, so a Latin word directly
    // after a Chinese character is still found. Slashes, dots and hyphens inside stay part of the
    // match: "conf/webtodata" is one word and must be in the list whole.
    QRegularExpression word(QStringLiteral("(?<![-.\\w])[A-Za-z][A-Za-z_/.-]*[A-Za-z]"));
    for (auto m = word.globalMatch(first); m.hasNext();) {
        const QString w = m.next().captured();
        EXPECT_TRUE(names.contains(w)) << "English in the usage: " << w.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(nowhere)) << "help touches no program folder";
}

TEST_F(KelctlTest, CommandsOtherThanInitDbNeedTheDatabaseAndCreateNothing) {
    const QString package = path("some.zip");
    // Two bytes are enough, since the missing database has to stop the command before the package
    // matters.
    writeFile("some.zip", "PK");
    QDir().mkpath(path("empty"));
    QDir().mkpath(path("settingsOnly/conf"));
    const QStringList commands[] = {
        {"info"},
        {"roster", "--out", path("r.xlsx")},
        {"set-user", "--id", "a", "--name", "b"},
        {"init-package", package},
    };
    // Three ways to have no database: no folder at all, an empty folder, and a folder with nothing
    // but an empty conf folder.
    for (const QString& folder : {path("typo"), path("empty"), path("settingsOnly")}) {
        const QStringList before = entriesBelow(folder);
        for (const QStringList& command : commands) {
            const std::string what = (folder + " " + command.join(' ')).toStdString();
            // The piped line gives set-user a password, so that it cannot be refused for an empty
            // one instead of for the missing database.
            const ProgramRun r = kelctlOn(folder, command, "pw\n");
            EXPECT_NE(r.status, 0) << what;
            EXPECT_TRUE(r.err.contains(shown(folder))) << what << ": " << r.err.toStdString();
            EXPECT_TRUE(r.err.contains("init-db")) << what;
            EXPECT_TRUE(r.out.isEmpty()) << what;
            // entriesBelow() gives an empty list for a missing folder as well as for an empty one,
            // so a "typo" folder created by mistake would show only here.
            EXPECT_EQ(QFileInfo::exists(folder), folder != path("typo")) << what;
            EXPECT_EQ(entriesBelow(folder), before) << what;
        }
    }
    EXPECT_FALSE(QFileInfo::exists(path("r.xlsx")));
}

TEST_F(KelctlTest, AFolderThatCannotBeOpenedGetsNoSettingsFile) {
    // The file exists, so the run gets past the check for a missing database and fails at opening
    // it.
    writeFile("odd/Data/bmk.db", QByteArray(4096, 'x'));
    const ProgramRun r = kelctlOn(path("odd"), {"info"});
    EXPECT_NE(r.status, 0);
    EXPECT_FALSE(r.err.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path("odd/conf/deploy.ini")));
    // The full listing also rules out a journal or lock file beside the database. Its order is
    // fixed, because each level holds a single entry and a folder comes before its content.
    EXPECT_EQ(entriesBelow(path("odd")), (QStringList{path("odd/Data"), path("odd/Data/bmk.db")}));
    EXPECT_EQ(readAll(path("odd/Data/bmk.db")), QByteArray(4096, 'x'));
}

TEST_F(KelctlTest, InitDbCreatesTheFolderDatabaseAndDefaultFiles) {
    // Neither "new" nor "home" exists yet, so both levels have to be created. The trailing slash
    // lets the checks below append file names directly.
    const QString folder = path("new/home/");
    const ProgramRun r = kelctlOn(folder, {"init-db"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("数据库已就绪：") + folder + "Data/bmk.db\n");
    for (const char* f :
         {"Data/bmk.db", "main.ini", "CapCfg.ini", "conf/deploy.ini", "conf/FieldConf.xml"})
        EXPECT_TRUE(QFileInfo::exists(folder + QLatin1String(f))) << f;
    EXPECT_EQ(ReadIniString(folder + "CapCfg.ini", "CaptureCfg", "CapIndex"), QStringLiteral("0"));
    // A second run keeps what is there.
    WriteIniString(folder + "main.ini", "user", "name", "op7");
    EXPECT_EQ(kelctlOn(folder, {"init-db"}).status, 0);
    EXPECT_EQ(ReadIniString(folder + "main.ini", "user", "name"), QStringLiteral("op7"));
}

TEST_F(KelctlTest, InfoShowsBatchAndCounts) {
    // The first dm() call opens the database in the test's folder, so kelctl finds one without
    // init-db having run.
    dm().db().exec("insert into bmd (pcid, VALIDBEGINDATE, VALIDENDDATE) values ('2026B', "
                   "'2026-01-01', '2026-12-31')");
    dm().db().exec("insert into cjdw (cjdw) values ('一中'), ('二中')");
    const ProgramRun r = kelctl({"info"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("程序文件夹：") + home() + "\n"))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("BatchPcid：2026B\n")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("BatchValidEnd：2026-12-31\n")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("cjdw 表行数：2\n")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("bm 表行数：0\n")));
    EXPECT_FALSE(r.out.contains("482604")); // the database password is never shown
}

TEST_F(KelctlTest, BadCommandLinesFailWithAMessage) {
    // With the database in place, a failure below comes from the command line and not from a
    // missing database.
    dm();
    const struct {
        QStringList args;
        const char* named;
    } cases[] = {
        {{"set-user", "--id", "x"}, "--name"},
        {{"frobnicate"}, "frobnicate"},
        {{"info", "--bogus"}, "--bogus"},
        {{"info", "-x"}, "-x"},
        {{"roster"}, "--out"},
        {{"init-package"}, "init-package"},
        {{}, "--help"},
        {{"--home"}, "--home"},
    };
    for (const auto& c : cases) {
        // The helper has already put "--home" and the folder in front. The empty case is therefore
        // a run without a command, and the "--home" case is a second --home that lacks its value.
        const ProgramRun r = kelctl(c.args);
        EXPECT_NE(r.status, 0) << c.named;
        EXPECT_TRUE(r.err.startsWith("kelctl: ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.named))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
}

TEST_F(KelctlTest, SetUserReadsOneLineOfAPipeAndRefusesAnEmptyPassword) {
    dm();
    // The input has spaces around the password and a second line. The login with "s3cret" below
    // shows that the spaces are trimmed, and the refused "next" that reading stops at the first
    // line end.
    ProgramRun r = kelctl({"set-user", "--id", "admin", "--name", "管理员"}, " s3cret \nnext\n");
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("用户已设置：admin\n"));
    EXPECT_EQ(dm().CheckLogin("admin", "s3cret"), QStringLiteral("管理员"));
    EXPECT_TRUE(dm().CheckLogin("admin", "next").isEmpty());
    // The password must not stand in the table as plain text.
    EXPECT_FALSE(dm().db().scalar("select pwd from kelusers").toString().contains("s3cret"));
    // Replacing the account leaves one row.
    ASSERT_EQ(kelctl({"set-user", "--id", "op2", "--name", "李四"}, "pw2\r\n").status, 0);
    EXPECT_EQ(count("kelusers"), 1);
    // The input ended in "\r\n", so this login also shows that the carriage return is not taken
    // into the password.
    EXPECT_EQ(dm().CheckLogin("op2", "pw2"), QStringLiteral("李四"));

    // An empty line, a line of spaces and an input that ends without a line all count as no
    // password. Each refusal has to leave op2, the account set before, in place.
    for (const QByteArray& input : {QByteArray("\n"), QByteArray("   \n"), QByteArray()}) {
        r = kelctl({"set-user", "--id", "op3", "--name", "王五"}, input);
        EXPECT_NE(r.status, 0) << input.constData();
        EXPECT_TRUE(r.err.contains(QStringLiteral("密码"))) << r.err.toStdString();
        EXPECT_EQ(dm().db().scalar("select id from kelusers").toString(), QStringLiteral("op2"));
    }
}

// A pseudo-terminal as kelctl's standard input: what the program lets the terminal echo
// comes back on the master side.
class Terminal {
public:
    // O_NOCTTY keeps this terminal from becoming the test process's own controlling terminal.
    Terminal() : master_(posix_openpt(O_RDWR | O_NOCTTY)) {
        // The slave side can be opened only after grantpt and unlockpt succeed. ptsname returns a
        // static buffer, so the name is copied at once. If a step fails, slave_ stays empty and
        // ok() is false.
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0)
            slave_ = QString::fromLocal8Bit(ptsname(master_));
    }
    ~Terminal() {
        if (master_ >= 0)
            ::close(master_);
    }
    bool ok() const { return !slave_.isEmpty(); }
    const QString& device() const { return slave_; }
    void type(const QByteArray& text) {
        // A short write counts as a failure, since the program would otherwise wait for the rest
        // of the line.
        ASSERT_EQ(::write(master_, text.data(), text.size()), text.size());
    }
    // Everything the terminal shows now.
    QByteArray screen() {
        QByteArray shown;
        pollfd p{master_, POLLIN, 0};
        char buf[256];
        // A timeout of 0 takes what is already waiting and never blocks. When the slave side has
        // been closed and no data is left, POLLIN is clear or read returns an error, and either
        // ends the loop.
        while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0)
                break;
            shown.append(buf, n);
        }
        return shown;
    }

private:
    int master_;
    QString slave_;
};

// Waits until the program's standard error holds text (the program ends or stalls: false).
bool waitForErr(QProcess& p, QByteArray& err, const QByteArray& text) {
    // err grows over several calls, so the caller passes the same buffer each time, and text that
    // has already arrived is found without waiting. The 30 seconds apply to each wait for more
    // output, not to the whole loop.
    while (!err.contains(text)) {
        if (!p.waitForReadyRead(30000))
            return false;
        err += p.readAllStandardError();
    }
    return true;
}

TEST_F(KelctlTest, SetUserAtATerminalHidesThePasswordAndAsksTwice) {
    dm();
    // The first pair differs only in the case of its last letter. The accepted pair has to come
    // last, because every refused case expects kelusers to be empty.
    const struct {
        QByteArray first, second;
        bool accepted;
    } cases[] = {
        {"tty-secret\n", "tty-secreT\n", false},
        {"\n", "\n", false},
        {"tty-secret\n", "tty-secret\n", true},
    };
    for (const auto& c : cases) {
        // This test starts the program without the kelctl() helper, so it has to close its own
        // database connection itself.
        resetDataModule();
        Terminal tty;
        ASSERT_TRUE(tty.ok());
        // Declared after the terminal, so the process is destroyed before the terminal's master
        // side is closed.
        QProcess p;
        p.setStandardInputFile(tty.device());
        // waitForReadyRead watches the current read channel, and the prompts come on standard
        // error. Left on standard output, waitForErr would not notice them.
        p.setReadChannel(QProcess::StandardError);
        p.start(kKelctl, {"--home", home(), "set-user", "--id", "t1", "--name", "王"});
        QByteArray err;
        // Typing has to wait for the prompt, because a terminal echoes input until the program
        // switches the echo off.
        ASSERT_TRUE(waitForErr(p, err, "密码：")) << err.constData();
        tty.type(c.first);
        // This prompt ends with the words of the first one, so waiting for the longer text keeps
        // the first prompt from being taken for the second.
        ASSERT_TRUE(waitForErr(p, err, "再次输入密码：")) << err.constData();
        tty.type(c.second);
        ASSERT_TRUE(p.waitForFinished(30000));
        err += p.readAllStandardError();
        EXPECT_EQ(p.exitCode() == 0, c.accepted) << err.constData();
        const QByteArray screen = tty.screen();
        // "tty-" begins every password typed here, so one search covers both spellings.
        EXPECT_FALSE(screen.contains("tty-")) << screen.constData();
        // In the refused cases the login has to fail as well, so a rejected first entry was not
        // stored.
        EXPECT_EQ(dm().CheckLogin("t1", "tty-secret").isEmpty(), !c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(count("kelusers"), 0) << err.constData();
        }
    }
}

TEST_F(KelctlTest, RosterNamesItsWorkbookWithTheExtension) {
    dm().db().exec("insert into bm (id, xm) values ('A1', '张三')");
    // A missing extension is added, ".2026" is not taken for one, ".XLSX" is accepted in capitals,
    // and ".xls" is replaced. The written names are all different, so no case meets the overwrite
    // question.
    const struct {
        const char* given;
        const char* written;
    } cases[] = {{"r", "r.xlsx"}, {"r.2026", "r.2026.xlsx"}, {"R.XLSX", "R.XLSX"},
                 {"x.xls", "x.xlsx"}};
    for (const auto& c : cases) {
        const ProgramRun r = kelctl({"roster", "--out", path(c.given)});
        EXPECT_EQ(r.status, 0) << c.given << r.err.toStdString();
        EXPECT_EQ(r.out, QStringLiteral("花名册已导出：") + path(c.written) + "\n");
        // A workbook is a zip archive, which starts with "PK".
        EXPECT_TRUE(readAll(path(c.written)).startsWith("PK")) << c.written;
    }
    EXPECT_FALSE(QFileInfo::exists(path("r")));
    EXPECT_FALSE(QFileInfo::exists(path("r.2026")));
}

TEST_F(KelctlTest, RosterIntoAMissingFolderSaysWhichFolder) {
    dm();
    const ProgramRun r = kelctl({"roster", "--out", path("no/such/list.xlsx")});
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.err.contains(shown(path("no/such")))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("不存在"))) << r.err.toStdString();
    // The cause is the missing folder; a message about access rights would send the operator the
    // wrong way.
    EXPECT_FALSE(r.err.contains("permission", Qt::CaseInsensitive)) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("no")));
}

TEST_F(KelctlTest, RosterOverwritesOnlyWithYes) {
    dm();
    writeFile("list.xlsx", "old");
    ProgramRun r = kelctl({"roster", "--out", path("list.xlsx")});
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("文件已经存在是否覆盖？"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("--yes")) << r.err.toStdString();
    EXPECT_EQ(readAll(path("list.xlsx")), QByteArray("old"));

    // The name is given without its extension this time, so the consent from --yes has to reach
    // the completed name, list.xlsx.
    r = kelctl({"--yes", "roster", "--out", path("list")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(readAll(path("list.xlsx")).startsWith("PK"));
}

// A workbook or a PDF killed while it is written, synced or moved into place leaves the old
// file under the name, or the new one whole; the next export leaves no part behind.
TEST_F(KelctlTest, KilledExportsLeaveTheOldFileOrTheNewOne) {
    // Killing a run at a chosen system call depends on tracing, which some machines or containers
    // do not allow.
    if (!straceKills())
        GTEST_SKIP() << "strace cannot trace here (scripts/install-deps.sh installs it)";
    dm().db().exec("insert into bm (id, xm) values ('A1', '张三')");
    writeFile("gxcns.fr3", readAll(QStringLiteral(KEL_SHARE_DIR "/gxcns.fr3")));
    // A PDF cut short lacks its closing "%%EOF" line, so head and tail together recognise a whole
    // one. An empty tail matches every file, so it adds no condition for the workbook.
    const struct {
        const char* name;
        QStringList args;
        QString out;
        QByteArray head, tail;
    } exports[] = {
        {"roster", {"--yes", "roster", "--out", path("list.xlsx")}, path("list.xlsx"), "PK",
         QByteArray()},
        {"print", {"--yes", "print", "university", "--out", path("letter.pdf")},
         path("letter.pdf"), "%PDF", "%%EOF\n"},
    };
    // Writing is cut early and late; the sync and the rename are each the first of their kind.
    const QStringList calls = {"write,pwrite64,writev", "fsync,fdatasync", "rename,renameat"};
    // The runs below bypass kelctl(), so the connection is closed here once for all of them.
    resetDataModule();
    for (const auto& e : exports) {
        int killed = 0;
        for (const QString& call : calls) {
            bool through = false;
            // n is the call at which the program is killed, and it doubles until a run ends by
            // itself. With five writes, for example, the kills come at 1, 2 and 4, and the run at
            // 8 goes through.
            for (int n = 1; n <= 4096 && !through; n *= 2) {
                SCOPED_TRACE(std::string(e.name) + " killed at " + call.toStdString() + " #" +
                             std::to_string(n));
                // A run that was killed late may already have put the new file in place, so each
                // attempt starts from "old" again.
                writeFile(QFileInfo(e.out).fileName(), "old");
                int status = -1;
                QString err;
                through = runKilledAtCall(call, n, kKelctl, QStringList{"--home", home()} + e.args,
                                          &status, &err);
                killed += through ? 0 : 1;
                const QByteArray now = readAll(e.out);
                if (through) {
                    EXPECT_EQ(status, 0) << err.toStdString();
                    EXPECT_TRUE(now.startsWith(e.head) && now.endsWith(e.tail));
                } else {
                    EXPECT_TRUE(now == "old" || (now.startsWith(e.head) && now.endsWith(e.tail)))
                        << now.left(16).toStdString() << " " << now.size() << " bytes";
                }
            }
            // False here means that even the attempt at call 4096 was killed, so a complete run
            // was never seen.
            EXPECT_TRUE(through) << e.name << " " << call.toStdString();
        }
        // Guards against a test that passes without killing anything: two kills while writing, one
        // at the sync and one at the rename already make four.
        EXPECT_GE(killed, 4) << e.name;
        // Checked after the loops because a killed run may leave its part file behind. The last
        // attempt for each call is a complete run, and that one has to clear such leftovers away.
        EXPECT_EQ(QDir(home()).entryList({"*.part*"}, QDir::Files | QDir::Dirs | QDir::Hidden),
                  QStringList())
            << e.name;
    }
}

// The registration window's batch commands from the command line: its search picks the
// applicants; a state change spares those with a certificate number; a delete is confirmed,
// saves the roster when told where, and takes the work history along.
TEST_F(KelctlTest, SetStateAndDeleteActOnWhatTheSearchFinds) {
    ASSERT_EQ(kelctl({"init-db"}).status, 0);
    // s3 is the applicant with a certificate number, so its flag has to stay 4 through every state
    // change below.
    dm().db().exec("insert into bm (id, xm, sfzh, zgzl, flag, cjdw, zsbh) values "
                   "('s1', '李一', '11', '1', '3', '城区', null), "
                   "('s2', '李二', '12', '2', '3', '郊区', null), "
                   "('s3', '王三', '13', '1', '4', '城区', 'Z1')");
    dm().db().exec("insert into grjl (bmid, qsj, zsj, dw) values ('s1', '2001', '2005', 'a'), "
                   "('s2', '2002', '2006', 'b'), ('s2', '2006', '2010', 'c')");
    // The inner select sorts by id, so the text can be compared directly; at the start it reads
    // "s1:3 s2:3 s3:4".
    const auto states = [this] {
        return dm()
            .db()
            .scalar("select group_concat(id || ':' || flag, ' ') from "
                    "(select id, flag from bm order by id)")
            .toString();
    };
    // Each case starts from the states the one before it left. "--zgzl 1" finds s1 and s3 but
    // changes s1 alone, as s3 has a certificate number. A search that finds nobody still succeeds,
    // while a bad argument, or a delete without --yes, ends with status 1 and changes nothing.
    const struct {
        QStringList args;
        int status;
        const char* states;
        const char* said; // on standard error
    } cases[] = {
        {{"set-state", "1", "--name", "李"}, 0, "s1:1 s2:1 s3:4", "本次查询出2人"},
        {{"set-state", "2", "--zgzl", "1"}, 0, "s1:2 s2:1 s3:4", "将只修改没有证书编号的数据"},
        {{"set-state", "3", "--sfzh", "12", "--unit", "郊区"}, 0, "s1:2 s2:3 s3:4", "修改完成"},
        {{"set-state", "3", "--sfzh", "99"}, 0, "s1:2 s2:3 s3:4", "本次查询出0人"},
        {{"set-state", "3", "--name", ""}, 1, "s1:2 s2:3 s3:4", "请输入姓名！"},
        {{"set-state", "4"}, 1, "s1:2 s2:3 s3:4", "set-state 需要一个数据状态"},
        {{"set-state", "3", "--zgzl", "12"}, 1, "s1:2 s2:3 s3:4", "一个字符的资格种类代码"},
        {{"delete", "--unit", "郊区"}, 1, "s1:2 s2:3 s3:4", "确定要删除这些数据吗？"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ProgramRun r = kelctl(c.args);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.said))) << r.err.toStdString();
        EXPECT_EQ(states(), QString::fromUtf8(c.states));
    }
    // The refused delete has left the work history whole as well.
    EXPECT_EQ(count("grjl"), 3);

    const ProgramRun r =
        kelctl({"--yes", "--save-to", path("gone.xlsx"), "delete", "--unit", "郊区"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("数据已经删除！\n"));
    EXPECT_EQ(states(), QStringLiteral("s1:2 s3:4"));
    // Of the three rows two belonged to s2, the one applicant in 郊区, so the row of s1 remains.
    EXPECT_EQ(count("grjl"), 1);
    EXPECT_TRUE(readAll(path("gone.xlsx")).startsWith("PK"));
}

TEST_F(KelctlTest, PackageMadeFromARelativeFolderImportsOnce) {
    ASSERT_EQ(kelctl({"init-db"}).status, 0);
    const QString package = makePackage("2026");
    ProgramRun r = kelctl({"init-package", package});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("当前批次：2026001\n"));
    // Compared whole, so a progress text printed without --verbose would fail here.
    EXPECT_EQ(r.err, QStringLiteral("[提示] 导入成功！\n"));
    EXPECT_EQ(count("zgzl"), 7);
    EXPECT_EQ(currentBatch(), QStringLiteral("2026001"));

    // The progress texts only when asked for.
    r = kelctl({"--verbose", "init-package", package});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("正在导入民族......\n"))) << r.err.toStdString();

    const ProgramRun missing =
        runProgram(kMakePackage, {"src/none", "out/x.zip"}, {}, path("work"));
    EXPECT_NE(missing.status, 0);
    // The message has to repeat the folder as it was typed, not as an absolute path.
    EXPECT_TRUE(missing.err.contains("src/none")) << missing.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("work/out/x.zip")));
}

// The same words as the window: "解压失败！请重试！", the file, the cause.
TEST_F(KelctlTest, PackageThatCannotBeOpenedIsNamedWithItsCause) {
    ASSERT_EQ(kelctl({"init-db"}).status, 0);
    writeFile("text.zip", "plain text");
    // A folder with a .zip name shows that the kind of entry is checked and not just its name.
    QDir().mkpath(path("folder.zip"));
    const struct {
        const char* file;
        const char* cause;
    } cases[] = {
        {"missing.zip", "文件不存在"},
        {"folder.zip", "不是文件"},
        {"text.zip", "不是有效的压缩文件"},
    };
    for (const auto& c : cases) {
        const ProgramRun r = kelctl({"init-package", path(c.file)});
        EXPECT_NE(r.status, 0) << c.file;
        EXPECT_TRUE(r.err.contains(QStringLiteral("解压失败！请重试！"))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(path(c.file))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.cause))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
    // None of the failed attempts has set a batch.
    EXPECT_EQ(currentBatch(), QString());
}

TEST_F(KelctlTest, NewerBatchImportsOnlyWithABackupFile) {
    ASSERT_EQ(kelctl({"init-db"}).status, 0);
    ASSERT_EQ(kelctl({"init-package", makePackage("2026")}).status, 0);
    // An applicant of the old batch makes the effect visible: the refused imports have to leave
    // the row, and the accepted one empties the table.
    dm().db().exec("insert into bm (id, pcid, xm) values ('A1', '2026001', '张三')");
    const QString newer = makePackage("2027");

    ProgramRun r = kelctl({"init-package", newer});
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.err.contains("--backup-to")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("未导入"))) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(currentBatch(), QStringLiteral("2026001"));
    EXPECT_EQ(count("bm"), 1);

    // An existing backup file is replaced only with --yes.
    writeFile("bk.db", "old");
    // "bk" becomes bk.db, so the clash with the existing file has to be found on the completed
    // name.
    r = kelctl({"init-package", newer, "--backup-to", path("bk")});
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.err.contains("--yes")) << r.err.toStdString();
    EXPECT_EQ(readAll(path("bk.db")), QByteArray("old"));
    EXPECT_EQ(count("bm"), 1);

    r = kelctl({"--yes", "init-package", newer, "--backup-to", path("bk")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("当前批次：2027001\n"));
    EXPECT_NE(readAll(path("bk.db")), QByteArray("old"));
    EXPECT_EQ(currentBatch(), QStringLiteral("2027001"));
    EXPECT_EQ(count("bm"), 0);
}

// Neither the database password nor the package password ever leaves the settings file that
// holds them: not in what any command prints, whether it succeeds, is refused or fails, nor in
// any file a command writes (exports, backups, merge files, workbooks, PDFs, packages).
TEST_F(KelctlTest, NoCommandPrintsOrWritesEitherPassword) {
    ASSERT_EQ(kelctl({"init-db"}).status, 0);
    // The secrets are read from the settings that init-db has just written, so the search uses the
    // values this folder really has.
    const DeploySettings settings = DeploySettings::load(home());
    const QStringList secrets = {settings.databasePassword, settings.PackagePassword};
    // Every text contains the empty string, so a missing password would make the searches below
    // meaningless.
    ASSERT_FALSE(secrets.contains(QString()));
    const QString package = makePackage("2026");
    QDir().mkpath(path("out"));
    QStringList printed;
    // The exit status is not checked, because refused and failing commands have to be searched
    // too. The password given as input is not recorded.
    const auto run = [&](const QStringList& args, const QByteArray& input = {}) {
        const ProgramRun r = kelctl(args, input);
        printed << args.join(' ') + "\n" + r.out + r.err;
    };
    run({"info"});
    run({"--verbose", "init-package", package});
    run({"set-user", "--id", "op1", "--name", "张三"}, "口令1\n");
    for (int i = 1; i <= 3; ++i) // applicants to export, back up and merge
        dm().db().exec("insert into bm (id, xm, sfzh, zgzl, flag, lrsj) values (?, ?, ?, '1', "
                       "'3', '2026-03-01 08:00:00')",
                       {"s" + QString::number(i), "李" + QString::number(i),
                        "11010519900101000" + QString::number(i)});
    // The order matters: the template is the book that the next two commands read, and the roster,
    // merge file and backup are inputs for later ones. The roster workbook is also handed to
    // merge, receive and restore, which expect other formats, to collect what they say about it.
    run({"excel-template", "--out", path("out/template")});
    run({"excel-check", path("out/template.xlsx")});
    run({"excel-import", path("out/template.xlsx")});
    run({"roster", "--out", path("out/roster")});
    run({"query"});
    run({"export-upload", "--out", path("out/upload.zip")});
    run({"export-merge", "--out", path("out/merge.db")});
    run({"backup", "--out", path("out/backup")});
    run({"merge", path("out/merge.db"), "--unit", "某单位"});
    run({"merge", path("out/roster.xlsx"), "--unit", "某单位"});
    run({"receive", package});
    run({"receive", path("out/roster.xlsx")});
    run({"restore", path("out/backup.db"), "--yes"});
    run({"restore", path("out/roster.xlsx"), "--yes"});
    run({"print", "university", "--out", path("out/university")});
    run({"set-state", "2", "--name", "李"});
    run({"--yes", "--save-to", path("out/deleted.xlsx"), "delete", "--sfzh", "110105199001010003"});
    // A folder whose settings name another database password fails to open its database.
    const QString other = path("other");
    QDir().mkpath(other + "/Data");
    QDir().mkpath(other + "/conf");
    QFile::copy(path("Data/bmk.db"), other + "/Data/bmk.db");
    QByteArray ini = readAll(path("conf/deploy.ini"));
    // The database is a copy of the one in home() and stays under the old password, so the changed
    // settings no longer fit it.
    ini.replace(settings.databasePassword.toUtf8(), "wrong-password-1");
    writeFile("other/conf/deploy.ini", ini);
    QFile::setPermissions(other + "/conf/deploy.ini", QFile::ReadOwner | QFile::WriteOwner);
    const ProgramRun refused = kelctlOn(other, {"info"});
    EXPECT_NE(refused.status, 0);
    printed << refused.out + refused.err;

    for (const QString& secret : secrets)
        for (const QString& text : printed)
            EXPECT_FALSE(text.contains(secret)) << text.toStdString();
    EXPECT_FALSE(printed.join('\n').contains("wrong-password-1"));
    QDirIterator files(home(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int read = 0;
    while (files.hasNext()) {
        const QString file = files.next();
        // Matches the settings file of the "other" folder as well as the one in home().
        if (file.endsWith("/conf/deploy.ini"))
            continue; // where the secrets are kept, owner-only
        const QByteArray bytes = readAll(file);
        ++read;
        for (const QString& secret : secrets) {
            EXPECT_FALSE(bytes.contains(secret.toUtf8())) << file.toStdString();
            // The same password as two bytes per character in the machine's byte order, since a
            // program may store text that way and the UTF-8 search would miss it: "ab" is 61 00 62
            // 00 on a little-endian machine.
            const QByteArray utf16(reinterpret_cast<const char*>(secret.utf16()),
                                   secret.size() * 2);
            EXPECT_FALSE(bytes.contains(utf16)) << file.toStdString();
        }
    }
    // A walk that found hardly any files would pass without having searched anything.
    EXPECT_GT(read, 10);
    // run() ignored the exit statuses, so this shows that the exports were really written and
    // therefore searched.
    for (const char* written : {"out/upload[1].zip", "out/merge.db", "out/backup.db",
                                "out/roster.xlsx", "out/template.xlsx", "out/university.pdf"})
        EXPECT_TRUE(QFileInfo::exists(path(written))) << written;
}

// While another program writes the folder's database (a window's operation, or another
// kelctl), every command that would write is refused at once with the message that names the
// lock, and the database file is left exactly as it was.
TEST_F(KelctlTest, EveryWritingCommandIsRefusedAtOnceWhileAnotherProgramWrites) {
    ASSERT_EQ(kelctl({"init-db"}).status, 0);
    const QString package = makePackage("2026");
    ASSERT_EQ(kelctl({"init-package", package}).status, 0);
    for (int i = 1; i <= 3; ++i)
        dm().db().exec("insert into bm (id, xm, sfzh, zgzl, flag, lrsj) values (?, ?, ?, '1', "
                       "'3', '2026-03-01 08:00:00')",
                       {"s" + QString::number(i), "李" + QString::number(i),
                        "11010519900101000" + QString::number(i)});
    dm().db().exec("insert into cjdw (cjdw) values ('某单位')");
    QDir().mkpath(path("out"));
    // The inputs for restore, merge and excel-import have to be made before the lock is taken;
    // export-merge itself is among the commands refused later.
    ASSERT_EQ(kelctl({"backup", "--out", path("out/backup.db")}).status, 0);
    ASSERT_EQ(kelctl({"export-merge", "--out", path("out/merge.db")}).status, 0);
    ASSERT_EQ(kelctl({"excel-template", "--out", path("out/book.xlsx")}).status, 0);
    // Taken after the last command that prepares the folder, so any later difference comes from a
    // command that should have been refused.
    const QByteArray before = readAll(path("Data/bmk.db"));

    QProcess holder; // holds the writer lock as a writing program does
    ASSERT_TRUE(holdWriterLock(holder, path("Data/bmk.lock")));
    const QList<QStringList> writers = {
        {"init-package", package},
        {"set-user", "--id", "op2", "--name", "王五"},
        {"excel-import", path("out/book.xlsx")},
        {"export-upload", "--out", path("out/upload.zip")},
        {"export-merge", "--out", path("out/merge2.db")},
        {"restore", path("out/backup.db"), "--yes"},
        {"merge", path("out/merge.db"), "--unit", "某单位"},
        {"receive", package},
        {"set-state", "2"},
        {"--yes", "delete", "--name", "李"},
        {"import-photos", path("photos")},
    };
    // The name is the sfzh of s1, so the photo belongs to an applicant who exists.
    writeFile("photos/110105199001010001.jpg", "not read while another program writes");
    for (const QStringList& args : writers) {
        // set-user needs the password line to get as far as the lock; without it the refusal could
        // be for an empty password.
        const ProgramRun r = kelctl(args, "口令2\n");
        EXPECT_NE(r.status, 0) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(kWriterBusyText))
            << args.join(' ').toStdString() << ": " << r.err.toStdString();
    }
    holder.kill();
    // The lock goes with the process that holds it, so its end is awaited before the last command
    // needs the lock.
    holder.waitForFinished();
    // A plain comparison, so that a failure does not print two whole databases.
    EXPECT_TRUE(readAll(path("Data/bmk.db")) == before);
    EXPECT_FALSE(QFileInfo::exists(path("out/merge2.db")));
    // With the other program gone, the same folder takes writes again.
    EXPECT_EQ(kelctl({"set-user", "--id", "op2", "--name", "王五"}, "口令2\n").status, 0);
}

} // namespace
} // namespace kel::test
