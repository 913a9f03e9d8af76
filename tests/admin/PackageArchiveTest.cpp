/*
 * Packs small ZIP archives, unpacks them with ExtractPackage and checks what reaches the disk.
 * Most tests follow one path: WriteZip builds pkg.zip, the fixture's extract() unpacks it into
 * initinfo, and the checks then read the files as well as the returned bool, because a true result
 * can still mean that entries were skipped. Tests that extract repeatedly remove the destination
 * wherever leftovers could pass for fresh output. The table for SafeEntryPath works on names alone
 * and needs no archive.
 */
#include "common/PackageArchive.h"
#include "PackageTestSupport.h"
#include "support/TestHome.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

namespace kel::test {
namespace {

// Plain letters and digits, so the GBK conversion in WriteZip leaves the bytes as they are.
const QString kPassword = QStringLiteral("Rm2iRvqB2sTmYj6xTwSd");

class PackageArchiveTest : public KelTest {
protected:
    QString dest() const { return path(QStringLiteral("initinfo")); }
    QString zip() const { return path(QStringLiteral("pkg.zip")); }
    // A file at the top, one two folders down, and a bare folder entry, marked by its trailing
    // slash and holding no bytes.
    QVector<ZipEntry> sample() const {
        return {{"INFO.xml", "<a>1</a>"},
                {"sub/deep/NOTE.txt", QByteArray(5000, 'x')},
                {"emptydir/", {}}};
    }
    // Both flags are on: older files give way to newer entries and a missing destination is
    // created. Tests of the flags themselves call ExtractPackage directly.
    bool extract(const QString& archive, const QString& password = kPassword,
                 const ExtractLimits& limits = {}) {
        return ExtractPackage(dest(), archive, true, password, true, limits);
    }
    // Lists the top level only, so sub/deep/NOTE.txt would appear as "sub". A destination that
    // does not exist gives an empty list.
    QStringList extracted() const {
        QStringList all;
        QDir root(dest());
        for (const QString& f : root.entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            all << f;
        return all;
    }
};

TEST(SafeEntryPath, KeepsRelativeNamesRefusesEscapes) {
    // Pairs of entry name and expected result, where an empty result means refused. Backslashes
    // count as separators, "." and empty segments drop out, and a trailing slash survives because
    // it marks a folder. A colon is refused anywhere, and so is "a/..", although it would not
    // climb above the root.
    const std::pair<const char*, const char*> cases[] = {
        {"INFO.xml", "INFO.xml"},
        {"a/b/c.xml", "a/b/c.xml"},
        {"a\\b.xml", "a/b.xml"},
        {"./a//b.xml", "a/b.xml"},
        {"dir/", "dir/"},
        {"../evil.xml", ""},
        {"a/../../evil.xml", ""},
        {"a/..", ""},
        {"..\\..\\evil.xml", ""},
        {"/etc/passwd", ""},
        {"\\\\server\\share\\x", ""},
        {"C:\\Windows\\x.xml", ""},
        {"C:x.xml", ""},
        {"a.xml:stream", ""},
        {"", ""},
        {".", ""},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(SafeEntryPath(QString::fromUtf8(name)), QString::fromUtf8(expected)) << name;
}

TEST_F(PackageArchiveTest, EncryptedArchiveExtractsWithItsFolders) {
    WriteZip(zip(), sample(), kPassword);
    ASSERT_TRUE(extract(zip()));
    EXPECT_EQ(ReadAll(dest() + "/INFO.xml"), QByteArray("<a>1</a>"));
    EXPECT_EQ(ReadAll(dest() + "/sub/deep/NOTE.txt"), QByteArray(5000, 'x'));
    EXPECT_TRUE(QFileInfo(dest() + "/emptydir").isDir());
}

// A wrong password is not a failure: the call still returns true, and the absent files are the
// only sign of it.
TEST_F(PackageArchiveTest, WrongPasswordSkipsEntriesWithoutError) {
    WriteZip(zip(), sample(), QStringLiteral("another-password"));
    EXPECT_TRUE(extract(zip()));
    EXPECT_FALSE(QFileInfo::exists(dest() + "/INFO.xml"));
    EXPECT_FALSE(QFileInfo::exists(dest() + "/sub/deep/NOTE.txt"));
}

TEST_F(PackageArchiveTest, UnencryptedArchiveExtractsWithOrWithoutPassword) {
    WriteZip(zip(), sample(), {});
    for (const QString& pw : {kPassword, QString()}) {
        // Otherwise the second round could pass on the file left by the first.
        QDir(dest()).removeRecursively();
        ASSERT_TRUE(extract(zip(), pw));
        EXPECT_EQ(ReadAll(dest() + "/INFO.xml"), QByteArray("<a>1</a>"));
    }
}

// The stub is 26 + 4000 = 4026 bytes, so the first entry starts at byte 4026 in both files. Its
// recorded offset is 4026 in the adjusted layout and still 0 in the appended one.
TEST_F(PackageArchiveTest, SelfExtractingArchivesBothLayouts) {
    WriteZip(zip(), sample(), kPassword);
    for (bool adjusted : {false, true}) {
        SCOPED_TRACE(adjusted ? "offsets count the stub" : "archive appended to the stub");
        const QString exe = path(adjusted ? "adjusted.exe" : "appended.exe");
        WriteSelfExtracting(zip(), exe, adjusted);
        if (!adjusted) { // the library alone cannot read this layout
            int err = 0;
            zip_t* za = zip_open(QFile::encodeName(exe).constData(), ZIP_RDONLY, &err);
            // Shows that the success below comes from ExtractPackage and not from libzip. The
            // check does not end the test, so a handle that did open has to be released.
            EXPECT_EQ(za, nullptr);
            if (za)
                zip_discard(za);
        }
        QDir(dest()).removeRecursively();
        ASSERT_TRUE(extract(exe));
        EXPECT_EQ(ReadAll(dest() + "/INFO.xml"), QByteArray("<a>1</a>"));
        EXPECT_EQ(ReadAll(dest() + "/sub/deep/NOTE.txt"), QByteArray(5000, 'x'));
    }
}

TEST_F(PackageArchiveTest, PathEscapingEntryRefusesWholeArchive) {
    for (const char* evil :
         {"../evil.xml", "ok/../../evil.xml", "..\\evil.xml", "/tmp/evil.xml", "C:/evil.xml"}) {
        SCOPED_TRACE(evil);
        QDir(dest()).removeRecursively();
        // The harmless INFO.xml comes first, so the empty destination checked below shows that one
        // bad name keeps out even the entries before it.
        WriteZip(zip(), {{"INFO.xml", "<a/>"}, {QString::fromUtf8(evil), "bad"}}, kPassword);
        EXPECT_FALSE(extract(zip()));
        EXPECT_TRUE(extracted().isEmpty()) << extracted().join(',').toStdString();
        // One level above dest(), where the relative names would land: "ok/../../evil.xml" goes
        // down one folder and up two.
        EXPECT_FALSE(QFileInfo::exists(path("evil.xml")));
    }
}

TEST_F(PackageArchiveTest, LinkInDestinationIsNotFollowed) {
    QDir().mkpath(path("outside"));
    QDir().mkpath(dest());
    // The name "sub/INFO.xml" is harmless in itself; only a look at the disk reveals that "sub"
    // leads out of the destination.
    ASSERT_TRUE(QFile::link(path("outside"), dest() + "/sub"));
    WriteZip(zip(), {{"sub/INFO.xml", "<a/>"}}, kPassword);
    EXPECT_FALSE(extract(zip()));
    EXPECT_FALSE(QFileInfo::exists(path("outside/INFO.xml")));
}

TEST_F(PackageArchiveTest, UnreadableEmptyOrMissingArchivesFail) {
    // 4 + 18 = 22 bytes form an end record with all counts zero: a well-formed ZIP without
    // entries, which must fail too.
    writeFile("empty.zip", QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    writeFile("text.zip", "this is not an archive at all");
    EXPECT_FALSE(extract(path("empty.zip")));
    EXPECT_FALSE(extract(path("text.zip")));
    EXPECT_FALSE(extract(path("missing.zip")));
}

TEST_F(PackageArchiveTest, FolderIsCreatedOnlyWhenAsked) {
    WriteZip(zip(), sample(), kPassword);
    EXPECT_FALSE(ExtractPackage(dest(), zip(), true, kPassword, false));
    EXPECT_FALSE(QFileInfo::exists(dest()));
    // The parent is a regular file, so the folder cannot be made even when asked for.
    writeFile("blocker", "a file where the folder should go");
    EXPECT_FALSE(ExtractPackage(path("blocker/sub"), zip(), true, kPassword, true));
}

TEST_F(PackageArchiveTest, LimitsStopArchiveBombs) {
    // 8 MB of zeros compress to a few kilobytes.
    WriteZip(zip(), {{"a.xml", QByteArray(8 << 20, '\0')}, {"b.xml", "x"}}, kPassword);
    // The default limits let the 8 MiB through, so the refusals below come from the limits passed
    // in.
    EXPECT_TRUE(extract(zip()));
    QDir(dest()).removeRecursively();
    EXPECT_FALSE(extract(zip(), kPassword, {qint64(1) << 20, 100}));
    EXPECT_FALSE(QFileInfo::exists(dest() + "/a.xml"));
    // 1 GiB is ample for the 8 MiB, so it is the second limit, 1, that refuses an archive of two
    // entries.
    EXPECT_FALSE(extract(zip(), kPassword, {qint64(1) << 30, 1}));
}

// Only the entries the reader chooses are written and counted; the others need not even be
// encrypted.
TEST_F(PackageArchiveTest, OnlyTheChosenEntriesAreExtractedAndCounted) {
    WriteZip(zip(), {{"a.xml", QByteArray(8 << 20, '\0')}, {"B.xml", "x"}}, kPassword);
    {
        int error = 0;
        // Reopened to append a plain entry, since WriteZip encrypts either every entry or none.
        zip_t* za = zip_open(QFile::encodeName(zip()).constData(), 0, &error);
        ASSERT_NE(za, nullptr);
        // libzip reads the buffer only at zip_close, so it must live until then; the size passed
        // leaves out the closing NUL.
        static const char plain[] = "plain";
        zip_source_t* src = zip_source_buffer(za, plain, sizeof plain - 1, 0);
        ASSERT_GE(zip_file_add(za, "c.txt", src, ZIP_FL_ENC_UTF_8), 0);
        ASSERT_EQ(zip_close(za), 0);
    }
    ExtractLimits limits;
    limits.maxTotalBytes = 1 << 20; // a.xml alone is over it
    limits.encryptedOnly = true;    // c.txt is not encrypted
    QStringList offered;
    limits.choose = [&](const QStringList& paths) {
        offered = paths;
        return QStringList{QStringLiteral("B.xml")};
    };
    ASSERT_TRUE(extract(zip(), kPassword, limits));
    // The callback is offered every entry, even the unencrypted one and the one over the size
    // limit, so neither limit is applied before the choice.
    EXPECT_EQ(offered, (QStringList{"a.xml", "B.xml", "c.txt"}));
    EXPECT_EQ(extracted(), QStringList{"B.xml"});
    EXPECT_EQ(ReadAll(dest() + "/B.xml"), QByteArray("x"));
}

TEST_F(PackageArchiveTest, ExistingFilesReplacedOnlyByNewerEntries) {
    WriteZip(zip(), {{"INFO.xml", "from archive"}}, kPassword);
    const QString target = dest() + "/INFO.xml";
    // Puts back a known file with the given time. The file must be open for setFileTime, and the
    // write has to come first because it would reset the time.
    auto existing = [&](const QDateTime& when) {
        writeFile("initinfo/INFO.xml", "existing");
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    };
    // WriteZip sets no entry times, so libzip stamps the entry with about the current time. A day
    // ahead and five years back leave wide margins around it.
    const QDateTime now = QDateTime::currentDateTime();
    existing(now.addDays(1)); // newer than the entry: kept
    ASSERT_TRUE(ExtractPackage(dest(), zip(), true, kPassword, true));
    EXPECT_EQ(ReadAll(target), QByteArray("existing"));
    existing(now.addYears(-5)); // older: replaced
    ASSERT_TRUE(ExtractPackage(dest(), zip(), true, kPassword, true));
    EXPECT_EQ(ReadAll(target), QByteArray("from archive"));
    existing(now.addYears(-5)); // without the flag nothing is replaced
    ASSERT_TRUE(ExtractPackage(dest(), zip(), false, kPassword, true));
    EXPECT_EQ(ReadAll(target), QByteArray("existing"));
}

TEST_F(PackageArchiveTest, ZipFolderRoundTripsEncrypted) {
    CopySamplePackage(QStringLiteral("2026"), path("src"));
    ZipFolder(path("src"), zip(), kPassword);
    ASSERT_TRUE(extract(zip()));
    EXPECT_EQ(ReadAll(dest() + "/NATION.xml"), ReadAll(path("src/NATION.xml")));
    QDir(dest()).removeRecursively();
    // A wrong password yields no file, which shows that ZipFolder did encrypt; plain entries
    // extract whatever the password.
    ASSERT_TRUE(extract(zip(), QStringLiteral("wrong")));
    EXPECT_FALSE(QFileInfo::exists(dest() + "/NATION.xml"));
}

} // namespace
} // namespace kel::test
