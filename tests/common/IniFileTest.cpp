/*
 * Checks how INI values are looked up, written back and stored on disk. IniPathFor derives the
 * settings file's path, and reading and writing accept a path with or without the extension. The
 * tests prepare a file or let WriteIniString make one, then compare through ReadIniString or
 * through the raw bytes, which also reveal line endings, encoding and untouched lines.
 */
#include "common/IniFile.h"
#include "common/Error.h"
#include "common/TextCodec.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>

namespace kel {
namespace {

class IniFileTest : public test::KelTest {
protected:
    QByteArray bytesOf(const QString& relative) const {
        QFile f(path(relative));
        // Without text mode, CRLF stays visible. A file that cannot be opened gives empty bytes,
        // so a comparison with expected content fails.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST(IniPath, ReplacesOnlyTheFileNamesExtension) {
    // A dot counts as the start of an extension only after the last separator, and a backslash is
    // a separator too: "C:\\Prog.v4\\main" gets ".ini" appended. With several dots in the name
    // only the last part goes, so "main.x.cfg" becomes "main.x.ini".
    const std::pair<const char*, const char*> cases[] = {
        {"/tmp/a.b/main", "/tmp/a.b/main.ini"},
        {"/tmp/a.b/main.exe", "/tmp/a.b/main.ini"},
        {"/tmp/a.b/main.ini", "/tmp/a.b/main.ini"},
        {"/opt/kel/CapCfg.ini", "/opt/kel/CapCfg.ini"},
        {"C:\\Prog.v4\\main", "C:\\Prog.v4\\main.ini"},
        {"main.x.cfg", "main.x.ini"},
        {"main", "main.ini"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(IniPathFor(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST_F(IniFileTest, FolderWithADotReadsAndWritesMainIniInThatFolder) {
    // Writing creates the file but not its folder, so the folder has to exist first.
    ASSERT_TRUE(QDir().mkpath(path("kel.v4")));
    WriteIniString(path("kel.v4/main"), "user", "name", "admin");
    EXPECT_TRUE(QFile::exists(path("kel.v4/main.ini")));
    // Cutting at the folder's dot would have turned "kel.v4/main" into "kel.ini".
    EXPECT_FALSE(QFile::exists(path("kel.ini")));
    EXPECT_EQ(ReadIniString(path("kel.v4/main.ini"), "user", "name"), "admin");
    EXPECT_EQ(ReadIniString(path("kel.v4/main"), "user", "name"), "admin");
}

TEST_F(IniFileTest, MissingFileSectionOrKeyGivesTheDefault) {
    // QString compares null and empty as equal, so this accepts either when no default is passed.
    EXPECT_EQ(ReadIniString(path("none.ini"), "user", "name"), QString());
    EXPECT_EQ(ReadIniString(path("none.ini"), "user", "name", "dflt"), "dflt");
    writeFile("main.ini", "[user]\r\nname=a\r\n");
    EXPECT_EQ(ReadIniString(path("main.ini"), "print", "name", "d1"), "d1");
    EXPECT_EQ(ReadIniString(path("main.ini"), "user", "pwd", "d2"), "d2");
    EXPECT_EQ(ReadIniString(path("main.ini"), "user", "name", "d3"), "a");
}

TEST_F(IniFileTest, SectionsAndKeysAreCaseBlindAndTrimmed) {
    // Spaces stand around the header, inside its brackets and around key and value. The same key
    // in two sections shows that a lookup stays within its own section.
    writeFile("main.ini", "  [ Print ]  \n  Preview  =  1 \nshowDlg=0\n[pic]\nPreview=9\n");
    EXPECT_EQ(ReadIniString(path("main.ini"), "print", "PREVIEW"), "1");
    EXPECT_EQ(ReadIniString(path("main.ini"), "PRINT", "showdlg"), "0");
    EXPECT_EQ(ReadIniString(path("main.ini"), "PIC", "preview"), "9");

    WriteIniString(path("main.ini"), "PRINT", "PREVIEW", "0");
    EXPECT_EQ(ReadIniString(path("main.ini"), "print", "preview"), "0");
    EXPECT_EQ(ReadIniString(path("main.ini"), "pic", "preview"), "9");
    // One line in each of the two sections; appending the new value beside the old one would make
    // three. The count ignores case because the write used "PREVIEW".
    EXPECT_EQ(QString::fromUtf8(bytesOf("main.ini")).count("preview", Qt::CaseInsensitive), 2)
        << "replaced in place";
}

TEST_F(IniFileTest, WritingKeepsEveryOtherLine) {
    const QByteArray before = "; kept comment\r\n"
                              "[user]\r\n"
                              "name=old\r\n"
                              "other = x\r\n"
                              "\r\n"
                              "[print]\r\n"
                              "preview=1\r\n";
    writeFile("main.ini", before);
    WriteIniString(path("main.ini"), "user", "name", "new");
    WriteIniString(path("main.ini"), "user", "added", "v");
    WriteIniString(path("main.ini"), "printSort", "field", "xm");
    // A known key is replaced on its own line. A new key goes after the last filled line of its
    // section, ahead of the blank line, and a new section goes to the end of the file.
    EXPECT_EQ(bytesOf("main.ini"), QByteArray("; kept comment\r\n"
                                              "[user]\r\n"
                                              "name=new\r\n"
                                              "other = x\r\n"
                                              "added=v\r\n"
                                              "\r\n"
                                              "[print]\r\n"
                                              "preview=1\r\n"
                                              "[printSort]\r\n"
                                              "field=xm\r\n"));
}

TEST_F(IniFileTest, CommasAndPercentSignsRoundTripLiterally) {
    // Commas, percent signs, quotes, semicolons and hashes have a special meaning to some INI
    // readers, QSettings among them; here they are plain text.
    const QString value = QStringLiteral("xm,sfzh, 100%,%20%,\"q\";#x");
    WriteIniString(path("main.ini"), "printSort", "fields", value);
    EXPECT_EQ(ReadIniString(path("main.ini"), "printSort", "fields"), value);
    // The round trip alone would also pass if the writer escaped and the reader unescaped, so the
    // stored bytes are checked as well. They also show that a new file gets CRLF.
    EXPECT_TRUE(bytesOf("main.ini").contains("fields=xm,sfzh, 100%,%20%,\"q\";#x\r\n"));
}

TEST_F(IniFileTest, ReadsGbkAndUtf8Files) {
    writeFile("gbk.ini", codec::toGbk(QStringLiteral("[用户]\r\n姓名=张三\r\n")));
    EXPECT_EQ(ReadIniString(path("gbk.ini"), "用户", "姓名"), QStringLiteral("张三"));
    // The byte order mark stands before the "[" and would hide the section header if it were kept
    // as text.
    writeFile("utf8.ini", QStringLiteral("\uFEFF[用户]\n姓名=李四\n").toUtf8());
    EXPECT_EQ(ReadIniString(path("utf8.ini"), "用户", "姓名"), QStringLiteral("李四"));
}

TEST_F(IniFileTest, RewritingAGbkFileKeepsItsTextAndWritesUtf8) {
    writeFile("main.ini", codec::toGbk(QStringLiteral("[user]\r\nname=张三\r\n")));
    WriteIniString(path("main.ini"), "user", "unit", QStringLiteral("教育局"));
    // The old name went in as GBK and has to come out as UTF-8, since one file holding both
    // encodings could not be decoded as a whole. No byte order mark is added.
    EXPECT_EQ(bytesOf("main.ini"),
              QStringLiteral("[user]\r\nname=张三\r\nunit=教育局\r\n").toUtf8());
}

TEST_F(IniFileTest, UnwritableFileThrowsAndCreatesNoFolder) {
    EXPECT_THROW(WriteIniString(path("no/such/folder/main"), "user", "name", "a"), Error);
    // Checking the topmost folder is enough, as the ones below cannot exist without it.
    EXPECT_FALSE(QDir(path("no")).exists());
}

} // namespace
} // namespace kel
