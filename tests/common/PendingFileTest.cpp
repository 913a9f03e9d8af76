#include "support/TestHome.h"

#include "common/CheckedFile.h"
#include "common/Error.h"
#include "common/IniFile.h"
#include "common/PendingFile.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <optional>

namespace kel::test {
namespace {

class PendingFileTest : public KelTest {
protected:
    void write(const QString& file, const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QStringList partFiles() const {
        return QDir(home()).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
    }
};

// Until the commit the target is the old file; after it, the new one. Without a commit the
// old file stays and nothing else is left.
TEST_F(PendingFileTest, TheTargetIsTheOldFileOrTheNewOneNeverAPart) {
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit);
        const QString target = path(QStringLiteral("report.pdf"));
        write(target, "old");
        {
            PendingFile pending(target);
            EXPECT_EQ(QFileInfo(pending.path()).absolutePath(), QFileInfo(target).absolutePath());
            write(pending.path(), "new, half");
            EXPECT_EQ(ReadAll(target), QByteArray("old"));
            write(pending.path(), "new");
            if (commit)
                pending.commit();
        }
        EXPECT_EQ(ReadAll(target), commit ? QByteArray("new") : QByteArray("old"));
        EXPECT_EQ(partFiles(), QStringList());
        // Made as an ordinary new file would be, not private to this user.
        EXPECT_TRUE(QFileInfo(target).permissions() & QFileDevice::ReadGroup);
    }
}

TEST_F(PendingFileTest, ATargetThatCannotBeWrittenIsNamedWithItsCause) {
    QDir(home()).mkpath(QStringLiteral("folder.xlsx"));
    struct Case {
        const char* target;
        const char* cause;
    };
    for (const Case& c :
         {Case{"missing/out.xlsx", "文件夹不存在"}, Case{"folder.xlsx", "同名的文件夹已经存在"}}) {
        SCOPED_TRACE(c.target);
        const QString target = path(QString::fromUtf8(c.target));
        std::optional<QString> text;
        try {
            PendingFile pending(target);
            pending.commit();
        } catch (const Error& e) {
            text = e.text();
        }
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, QStringLiteral("无法写入文件 %1：%2")
                             .arg(QDir::toNativeSeparators(target), QString::fromUtf8(c.cause)));
        EXPECT_EQ(partFiles(), QStringList());
    }
    // A folder that turns up under the target's name before the commit is not replaced.
    const QString target = path(QStringLiteral("late.xlsx"));
    {
        PendingFile pending(target);
        QDir(home()).mkpath(QStringLiteral("late.xlsx"));
        EXPECT_THROW(pending.commit(), Error);
    }
    EXPECT_TRUE(QFileInfo(target).isDir());
    EXPECT_EQ(partFiles(), QStringList());
}

// A killed writer leaves its part; the next writer of the same name removes it, files and
// folders alike, but never a part whose writer still runs nor another name's part.
TEST_F(PendingFileTest, PartsOfKilledWritersGoWithTheNextWriterOfTheName) {
    for (const QString& name : {QStringLiteral("backup.db"), QStringLiteral("upload[1].zip")}) {
        SCOPED_TRACE(name.toStdString());
        const QString target = path(name);
        const QString killedFile = path(QStringLiteral(".%1.k1ll3d.part").arg(name));
        const QString killedFolder = path(QStringLiteral(".%1.f0ld3r.part").arg(name));
        const QString otherName = path(QStringLiteral(".other.db.k1ll3d.part"));
        const QString userFile = path(QStringLiteral(".%1.mine.part").arg(name));
        for (const QString& f : {killedFile, killedFile + QStringLiteral("-journal"), otherName,
                                 userFile})
            write(f, "left");
        ASSERT_TRUE(QDir().mkpath(killedFolder + QStringLiteral("/inner")));
        write(killedFolder + QStringLiteral("/inner/a.zip"), "left");

        PendingFile running(target); // a writer that still runs holds its part
        EXPECT_FALSE(QFileInfo::exists(killedFile));
        EXPECT_FALSE(QFileInfo::exists(killedFile + QStringLiteral("-journal")));
        EXPECT_FALSE(QFileInfo::exists(killedFolder));
        EXPECT_TRUE(QFileInfo::exists(otherName));
        EXPECT_TRUE(QFileInfo::exists(userFile));
        {
            const PendingFolder next(target);
            EXPECT_TRUE(QFileInfo(next.path()).isDir());
            EXPECT_TRUE(QFileInfo::exists(running.path()));
        }
        write(running.path(), "new");
        running.commit();
        EXPECT_EQ(ReadAll(target), QByteArray("new"));
        QFile::remove(otherName);
        QFile::remove(userFile);
        EXPECT_EQ(partFiles(), QStringList());
    }
}

// On a full disk a settings file keeps its old content and the failure is said, and a file
// written through CheckedFile knows it came out short. (A QSaveFile commit alone reports
// success and leaves an empty file under the name.)
TEST_F(PendingFileTest, AFullDiskKeepsTheOldFileAndSaysSo) {
    SmallDisk disk(path(QStringLiteral("small")), 256);
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot().toStdString();
    const QString ini = path(QStringLiteral("small/main.ini"));
    write(ini, "[pic]\r\nx=8\r\n");
    const QByteArray old = ReadAll(ini);
    for (const qint64 free : {qint64(0), qint64(4096)}) {
        SCOPED_TRACE(free);
        ASSERT_TRUE(disk.leaveFree(free));
        // More than the free space, less than a write buffer: Qt holds it until the commit.
        const QString value(int(free) + 6000, QLatin1Char('9'));
        try {
            WriteIniString(ini, QStringLiteral("pic"), QStringLiteral("y"), value);
            ADD_FAILURE() << "written on a full disk";
        } catch (const Error& e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("磁盘空间不足")))
                << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(ini)) << e.text().toStdString();
        }
        EXPECT_EQ(ReadAll(ini), old);
        EXPECT_EQ(QDir(path(QStringLiteral("small"))).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{QStringLiteral(".filler"), QStringLiteral("main.ini")}));

        CheckedFile file(path(QStringLiteral("small/doc.pdf")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) || free == 0);
        file.write(QByteArray(20000, 'x'));
        file.close();
        EXPECT_EQ(file.failure(), ENOSPC);
        QFile::remove(path(QStringLiteral("small/doc.pdf")));
    }
}

} // namespace
} // namespace kel::test
