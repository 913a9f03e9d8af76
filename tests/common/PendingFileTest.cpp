#include "support/TestHome.h"

#include "common/Error.h"
#include "common/PendingFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

} // namespace
} // namespace kel::test
