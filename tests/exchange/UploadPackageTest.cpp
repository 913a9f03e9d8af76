/*
 * Runs the two exports, the numbered upload archives and the merge database, and judges them by
 * the files they leave on disk. A test fills bm, copies the applicants concerned into querytemp
 * through StageApplicants or the fixture's stage, and queues a file name and any answer the export
 * will ask for; all of this must be in place before the export is called. The results are then
 * checked from outside: libzip lists the entries, ExtractPackage unpacks them with the package
 * password, and the XML is read as records or compared as raw bytes. An export returns the number
 * of applicants written, or -1 when it wrote nothing.
 */
#include "ExchangeTestSupport.h"

#include "admin/XmlTable.h"
#include "common/Error.h"
#include "common/Messages.h"
#include "common/PackageArchive.h"
#include "common/TextCodec.h"
#include "exchange/ExchangeExport.h"
#include "exchange/ExchangeXml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

namespace kel::test {
namespace {

struct Member {
    QString name;
    bool encrypted = false;
};

// Entries come back in the archive's own index order, which the layout test relies on. An archive
// that cannot be opened gives an empty list, so the caller's size check reports it.
QVector<Member> members(const QString& archive) {
    QVector<Member> out;
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err);
    if (!za)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, zip_uint64_t(i), 0, &st);
        // The name belongs to the open archive, so it is copied into a QString before zip_close.
        // Only the traditional PKWARE cipher counts as encrypted here: an entry with AES or with
        // no encryption gives false.
        out.push_back({QString::fromUtf8(st.name), st.encryption_method == ZIP_EM_TRAD_PKWARE});
    }
    zip_close(za);
    return out;
}

class UploadPackageTest : public ExchangeTest {
protected:
    // Extracts an archive with the package password into a folder of its own.
    QString extract(const QString& archive) {
        // completeBaseName drops only the last suffix, so "2008-5-12[1].zip" unpacks into
        // "x/2008-5-12[1]" and numbered archives of one export do not mix.
        const QString folder = path(QStringLiteral("x/") + QFileInfo(archive).completeBaseName());
        // EXPECT, not ASSERT, because an ASSERT can only return from a void function. After a
        // failed extraction the caller goes on, and its reads then fail too.
        EXPECT_TRUE(ExtractPackage(folder, archive, false, dm().PackagePassword(), true));
        return folder + QLatin1Char('/');
    }
    // Counts the records of any exchange file, not just persons: the tests use it on lmt.xml and
    // cjdw.xml as well. The ids are appended to the list in file order.
    int persons(const QString& file, QStringList* ids = nullptr) {
        int n = 0;
        QString error;
        EXPECT_TRUE(ReadXmlRecords(
            file, {QStringLiteral("id")},
            [&](const QStringList& v) {
                ++n;
                if (ids)
                    *ids << v.at(0);
            },
            error))
            << error.toStdString();
        return n;
    }
    // A file that cannot be opened gives the same empty bytes as an empty one. Comparing two reads
    // therefore proves something only once the files are known to hold records.
    QByteArray read(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Puts chosen applicants into querytemp whatever their state, without StageApplicants. SELECT
    // * needs querytemp to have bm's columns in the same order, and an id that bm does not hold
    // adds no row and raises no error.
    void stage(const QStringList& ids) {
        for (const QString& id : ids)
            db().exec(QStringLiteral("INSERT INTO querytemp SELECT * FROM bm WHERE id = ?"), {id});
    }
};

TEST_F(UploadPackageTest, StateThreeApplicantsGoTwoThousandPerArchive) {
    const QByteArray photo = SmallJpeg();
    AddApplicants(db(), 4500, QStringLiteral("3"), photo);
    // The prefix B marks the applicants in state 2, so a single one of them in an archive shows up
    // by its id.
    AddApplicants(db(), 3, QStringLiteral("2"), photo, QStringLiteral("B"));
    AddWorkHistory(db(), QStringLiteral("A00007"), QStringLiteral("2001-01-01"),
                   QStringLiteral("第一中学"));
    AddWorkHistory(db(), QStringLiteral("A00007"), QStringLiteral("2005-01-01"),
                   QStringLiteral("第二中学"));
    AddWorkHistory(db(), QStringLiteral("B00001"), QStringLiteral("2003-01-01"),
                   QStringLiteral("不应出现"));
    db().exec(QStringLiteral("INSERT INTO cjdw (cjdw) VALUES ('城区'), ('郊区')"));
    {
        Transaction tx(db());
        // One restriction more than the 2000 that lmt.xml is expected to hold below. The single
        // transaction spares a commit for each row.
        for (int i = 0; i < 2001; ++i)
            AddRestriction(db(), QStringLiteral("限%1").arg(i), QStringLiteral("X%1").arg(i));
        tx.commit();
    }
    // Staging takes both groups, 4500 + 3 = 4503. The choice of state 3 is made by the export,
    // which returns 4500.
    EXPECT_EQ(StageApplicants(dm()), 4503);
    QDir().mkpath(path(QStringLiteral("out")));
    files.queuePath(path(QStringLiteral("out/2008-5-12.zip")));

    EXPECT_EQ(ExportUploadPackage(dm()), 4500);
    // The message names the folder and the archives the chosen name gave.
    EXPECT_EQ(msgs.texts().last(), QStringLiteral("导出完毕，共导出4500条数据！\r文件夹：") +
                                       QDir::toNativeSeparators(path(QStringLiteral("out"))) +
                                       QStringLiteral("\r文件：2008-5-12[1].zip、2008-5-12[2].zip、"
                                                      "2008-5-12[3].zip"));
    EXPECT_EQ(files.requests.first().defaultName,
              QStringLiteral("%1").arg(QDate::currentDate().toString("yyyy-MM-dd")));

    // 4500 applicants at 2000 per archive: two full archives and a last one with the remaining
    // 500.
    const int expected[] = {2000, 2000, 500};
    QByteArray firstCjdw, firstLmt;
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const QString archive = path(QStringLiteral("out/2008-5-12[%1].zip").arg(n));
        const QVector<Member> m = members(archive);
        // Must be an ASSERT, since the next lines index the first three entries.
        ASSERT_EQ(m.size(), 3);
        EXPECT_EQ(m[0].name, QStringLiteral("cjdw.xml"));
        EXPECT_EQ(m[1].name, QStringLiteral("lmt.xml"));
        EXPECT_EQ(m[2].name, QStringLiteral("kel.xml"));
        for (const Member& e : m)
            EXPECT_TRUE(e.encrypted) << e.name.toStdString();
        const QString folder = extract(archive);
        QStringList ids;
        EXPECT_EQ(persons(folder + QStringLiteral("kel.xml"), &ids), expected[n - 1]);
        EXPECT_EQ(ids.filter(QStringLiteral("B")).size(), 0);
        // 2001 restrictions were added and each archive holds 2000: the list is cut at that
        // number, not carried over into the next archive as the applicants are.
        EXPECT_EQ(persons(folder + QStringLiteral("lmt.xml")), 2000);
        EXPECT_EQ(persons(folder + QStringLiteral("cjdw.xml")), 2);
        if (n == 1) {
            firstCjdw = read(folder + QStringLiteral("cjdw.xml"));
            firstLmt = read(folder + QStringLiteral("lmt.xml"));
            const QString kel = codec::fromGbk(read(folder + QStringLiteral("kel.xml")));
            // A00007 is among the first 2000, with two history rows: one enclosing element and two
            // entries. The count covers the whole file, so no other applicant has an opening
            // resumes tag.
            EXPECT_EQ(kel.count(QStringLiteral("<resumes>")), 1);
            EXPECT_EQ(kel.count(QStringLiteral("<resume>")), 2);
            EXPECT_TRUE(kel.contains(QStringLiteral("第一中学")));
            EXPECT_FALSE(kel.contains(QStringLiteral("不应出现")));
        } else {
            // The two lookup files are repeated byte for byte in each archive, so every archive
            // can be read without the others. The record counts above have already shown that they
            // are not empty.
            EXPECT_EQ(read(folder + QStringLiteral("cjdw.xml")), firstCjdw);
            EXPECT_EQ(read(folder + QStringLiteral("lmt.xml")), firstLmt);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("out/2008-5-12[4].zip"))));
    // The scratch folder is not left behind.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("tmp/kel.xml"))));
}

TEST_F(UploadPackageTest, PersonFileLayout) {
    const QByteArray photo = SmallJpeg(60, 80);
    // The name carries a blank, a tab and the control character 0x01 around it, to be stripped on
    // the way out. The work history's blanks below must survive.
    Applicant a{QStringLiteral("A1"), QStringLiteral(" \t王小明\x01 "),
                QStringLiteral("110101199001011234")};
    a.zp = photo;
    AddApplicant(db(), a);
    AddApplicant(
        db(), {QStringLiteral("A2"), QStringLiteral("李四"), QStringLiteral("110101199001015678")});
    AddWorkHistory(db(), QStringLiteral("A1"), QStringLiteral("2001-09-01"),
                   QStringLiteral(" 城关小学 "));
    stage({QStringLiteral("A1"), QStringLiteral("A2")});
    files.queuePath(path(QStringLiteral("p.zip")));
    ASSERT_EQ(ExportUploadPackage(dm()), 2);
    const QByteArray bytes =
        read(extract(path(QStringLiteral("p[1].zip"))) + QStringLiteral("kel.xml"));

    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"gbk\"?>"))
        << bytes.left(60).constData();
    // The name in GBK, trimmed of blanks and control characters.
    EXPECT_TRUE(bytes.contains("<NAME>" + codec::toGbk(QStringLiteral("王小明")) + "</NAME>"));
    // The ID number contains 19900101, so a date of 1990-05-01 cannot have been derived from it.
    EXPECT_TRUE(bytes.contains("<CSRQ>1990-05-01</CSRQ>"));
    // Work-history values untrimmed, in their fixed order.
    EXPECT_TRUE(bytes.contains("<startdate>2001-09-01</startdate>"));
    // indexOf gives -1 for a missing tag. The check above proves that the first one is there, so
    // any later tag that is missing breaks the rising chain.
    const qsizetype start = bytes.indexOf("<startdate>"), end = bytes.indexOf("<enddate>"),
                    unit = bytes.indexOf("<unit>" + codec::toGbk(QStringLiteral(" 城关小学 ")) +
                                         "</unit>"),
                    jobs = bytes.indexOf("<jobs>"), certifier = bytes.indexOf("<certifier>");
    EXPECT_TRUE(start < end && end < unit && unit < jobs && jobs < certifier);
    // The photo: its bytes exactly, 76 characters per line joined by CR LF; none: empty.
    const qsizetype open = bytes.indexOf("<ZP>") + 4, close = bytes.indexOf("</ZP>");
    const QByteArray base64 = bytes.mid(open, close - open);
    // Splitting at LF leaves the CR on every line but the last, so it is taken off before the
    // length is compared with 76.
    for (const QByteArray& line : base64.split('\n'))
        EXPECT_LE(line.endsWith('\r') ? line.size() - 1 : line.size(), 76);
    // At least three line breaks means more than 3 x 76 = 228 base64 characters, so the photo is
    // large enough for the wrapping to be tested.
    EXPECT_GT(base64.count("\r\n"), 2);
    // replace edits in place, so it works on a copy.
    EXPECT_EQ(QByteArray::fromBase64(QByteArray(base64).replace("\r\n", "")), photo);
    EXPECT_TRUE(bytes.contains("<ZP/>") || bytes.contains("<ZP></ZP>"));
    // Elements in the mapping's order, "id" first.
    EXPECT_LT(bytes.indexOf("<id>A1</id>"), bytes.indexOf("<PCID>"));
}

TEST_F(UploadPackageTest, NothingInStateThreeWritesNothing) {
    AddApplicant(db(), {QStringLiteral("A1"), QStringLiteral("李四"), QStringLiteral("1"),
                        QStringLiteral("01"), QStringLiteral("4")});
    // Staged by hand so that querytemp is not empty: the refusal has to come from the applicant's
    // state 4, not from a lack of staged rows.
    stage({QStringLiteral("A1")});
    EXPECT_EQ(ExportUploadPackage(dm()), -1);
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("没有可以导出的数据！")});
    // The check for something to export comes before the file dialog, so the operator is never
    // asked for a name in vain.
    EXPECT_TRUE(files.requests.isEmpty());
}

TEST_F(UploadPackageTest, MappingFileLines) {
    struct Case {
        QByteArray content;
        QStringList elements, fields;
        QString error; // part of the refusal, empty when read
    };
    // A line without "=" maps an element to the field of the same name, and blanks around names
    // are dropped. CR LF and LF both work, and the last line may lack its end. A blank line
    // between others is refused with its number counted from 1, as is "1X", since an XML name
    // cannot begin with a digit. A file without any line is refused as well.
    const Case cases[] = {
        {"id\r\n NAME = xm \r\nzp\r\n", {"id", "NAME", "zp"}, {"id", "xm", "zp"}, {}},
        {"id\nIDNO=sfzh", {"id", "IDNO"}, {"id", "sfzh"}, {}},
        {"id\r\n\r\nNAME=xm\r\n", {}, {}, QStringLiteral("第 2 行是空行")},
        {"id\r\n1X=xm\r\n", {}, {}, QStringLiteral("第 2 行不是有效的对应关系")},
        {"", {}, {}, QStringLiteral("没有任何对应关系")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        writeFile(QStringLiteral("conf/datatoweb"), c.content);
        try {
            const ExchangeMapping m = ReadExchangeMapping(path(QStringLiteral("conf/datatoweb")));
            // Reached only when the file was read, so a case that expects a refusal fails here.
            EXPECT_TRUE(c.error.isEmpty());
            EXPECT_EQ(m.elements, c.elements);
            EXPECT_EQ(m.fields, c.fields);
        } catch (const Error& e) {
            // Every text contains the empty string, so without the isEmpty test an unexpected
            // refusal of a good file would pass.
            EXPECT_TRUE(!c.error.isEmpty() && e.text().contains(c.error)) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QStringLiteral("datatoweb")));
        }
    }
}

// An earlier, larger export under the same name goes once the operator agrees; an export that
// fails half-way leaves no archive at all.
TEST_F(UploadPackageTest, ArchivesAreAllNewOrNone) {
    // 2001 applicants need two archives, 2000 and 1.
    AddApplicants(db(), 2001, QStringLiteral("3"), SmallJpeg());
    EXPECT_EQ(StageApplicants(dm()), 2001);
    const QString chosen = path(QStringLiteral("up.zip"));
    files.queuePath(chosen);
    ASSERT_EQ(ExportUploadPackage(dm()), 2001);
    ASSERT_TRUE(QFileInfo::exists(path(QStringLiteral("up[2].zip"))));
    const QByteArray first = read(path(QStringLiteral("up[1].zip")));

    // A smaller export under the same name: declined, everything stays as it was.
    db().exec(QStringLiteral("UPDATE bm SET flag = '2' WHERE id > 'A00001'"));
    // querytemp holds copies of the bm rows, so they are staged again after the change. The count
    // is still 2001 because staging does not go by this state; only A00001 is left for the export.
    EXPECT_EQ(StageApplicants(dm()), 2001);
    files.queuePath(chosen);
    msgs.queueAnswer(false);
    EXPECT_EQ(ExportUploadPackage(dm()), -1);
    EXPECT_EQ(msgs.recorded.last().text,
              QStringLiteral("已经有同名的上传文件（2 个），是否删除后重新导出？"));
    EXPECT_EQ(read(path(QStringLiteral("up[1].zip"))), first);
    // Agreed: only the new archive is there.
    files.queuePath(chosen);
    msgs.queueAnswer(true);
    EXPECT_EQ(ExportUploadPackage(dm()), 1);
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("up[1].zip"))));
    // The new export writes only number 1. Had number 2 stayed, the folder would mix 1 new
    // applicant with an archive of the earlier export.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("up[2].zip"))));
    EXPECT_EQ(persons(extract(path(QStringLiteral("up[1].zip"))) + QStringLiteral("kel.xml")), 1);

    // A photo that cannot go stops the export in its second archive: no archive is left, and
    // no scratch folder either.
    db().exec(QStringLiteral("UPDATE bm SET flag = '3'"));
    // Two bytes that are no picture, on applicant 2001: the first archive's 2000 are through
    // before the export fails.
    db().exec(QStringLiteral("UPDATE bm SET zp = X'0102' WHERE id = 'A02001'"));
    EXPECT_EQ(StageApplicants(dm()), 2001);
    files.queuePath(path(QStringLiteral("again.zip")));
    EXPECT_THROW(ExportUploadPackage(dm()), Error);
    // Directories and hidden entries are listed too, so a scratch folder or partial file with the
    // chosen name in it would be found.
    EXPECT_EQ(QDir(home()).entryList({QStringLiteral("*again*")},
                                     QDir::Files | QDir::Dirs | QDir::Hidden),
              QStringList());
}

// Yes/No values leave as the central system reads them, "True" and "False", in kel.xml and
// lmt.xml alike.
TEST_F(UploadPackageTest, YesNoValuesAreWrittenTrueOrFalse) {
    AddApplicant(db(), {QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("1")});
    // One value of each kind, so that an export writing the same word for both would fail.
    db().exec(QStringLiteral("UPDATE bm SET sxpdjdPassed = 1, msPassed = 0"));
    AddRestriction(db(), QStringLiteral("甲"), QStringLiteral("甲ID"));
    db().exec(QStringLiteral("UPDATE xzk SET sfyx = 1"));
    EXPECT_EQ(StageApplicants(dm()), 1);
    files.queuePath(path(QStringLiteral("up.zip")));
    ASSERT_EQ(ExportUploadPackage(dm()), 1);
    const QString folder = extract(path(QStringLiteral("up[1].zip")));
    const QString kel = codec::fromGbk(read(folder + QStringLiteral("kel.xml")));
    EXPECT_TRUE(kel.contains(QStringLiteral("<SXPDJDPASSED>True</SXPDJDPASSED>")))
        << kel.toStdString();
    EXPECT_TRUE(kel.contains(QStringLiteral("<MSPASSED>False</MSPASSED>"))) << kel.toStdString();
    const QString lmt = codec::fromGbk(read(folder + QStringLiteral("lmt.xml")));
    EXPECT_TRUE(lmt.contains(QStringLiteral("<sfyx>True</sfyx>"))) << lmt.toStdString();
    // The id is also a stored 1 and stays "1": the conversion goes by the column, not by the
    // value.
    EXPECT_TRUE(lmt.contains(QStringLiteral("<id>1</id>"))) << lmt.toStdString();
}

// Dates go out in the program's own form whatever form they arrived in; times stay.
TEST_F(UploadPackageTest, DatesAreWrittenInTheProgramsOwnForm) {
    AddApplicant(db(), {QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("1")});
    // Slashes and single-digit months and days, one value with a time and one without: 1980/5/6
    // has to leave as 1980-05-06.
    db().exec(QStringLiteral("UPDATE bm SET csrq = '1980/5/6', lrsj = '2026/1/2 08:09:10'"));
    EXPECT_EQ(StageApplicants(dm()), 1);
    files.queuePath(path(QStringLiteral("up.zip")));
    ASSERT_EQ(ExportUploadPackage(dm()), 1);
    const QString folder = extract(path(QStringLiteral("up[1].zip")));
    const QString kel = codec::fromGbk(read(folder + QStringLiteral("kel.xml")));
    EXPECT_TRUE(kel.contains(QStringLiteral("<CSRQ>1980-05-06</CSRQ>"))) << kel.toStdString();
    // The closing "<" shows that nothing follows the seconds.
    EXPECT_TRUE(kel.contains(QStringLiteral("2026-01-02 08:09:10<"))) << kel.toStdString();
}

// The archives' password is in the system code page, as the central system's tools read it.
TEST_F(UploadPackageTest, ThePackagePasswordIsWrittenInTheSystemCodePage) {
    writeFile(QStringLiteral("a.xml"), "<persons/>");
    // Chinese characters have different bytes in GBK and UTF-8. A password of ASCII characters
    // alone would be the same in both and could not tell them apart.
    const QString password = QStringLiteral("包密码9");
    ZipFiles({path(QStringLiteral("a.xml"))}, path(QStringLiteral("a.zip")), password);
    int err = 0;
    zip_t* za =
        zip_open(QFile::encodeName(path(QStringLiteral("a.zip"))).constData(), ZIP_RDONLY, &err);
    ASSERT_NE(za, nullptr);
    for (const bool gbk : {true, false}) {
        SCOPED_TRACE(gbk);
        const QByteArray bytes = gbk ? codec::toGbk(password) : password.toUtf8();
        // A wrong password may be refused on opening or only yield wrong bytes, so the verdict
        // rests on the content read: exactly the 10 bytes of "<persons/>" for GBK, anything else
        // for UTF-8.
        zip_file_t* f = zip_fopen_encrypted(za, "a.xml", 0, bytes.constData());
        char buffer[16] = {};
        const zip_int64_t n = f ? zip_fread(f, buffer, sizeof buffer) : -1;
        if (f)
            zip_fclose(f);
        EXPECT_EQ(n == 10 && QByteArray(buffer, 10) == "<persons/>", gbk);
    }
    zip_close(za);
    // And what is written that way reads back through the extraction.
    EXPECT_TRUE(ExtractPackage(path(QStringLiteral("x")), path(QStringLiteral("a.zip")), false,
                               password, true));
    EXPECT_EQ(read(path(QStringLiteral("x/a.xml"))), QByteArray("<persons/>"));
}

TEST_F(UploadPackageTest, ArchiveNamesFollowTheChosenName) {
    // The number goes in front of the extension. A zip extension in any case is replaced by
    // ".zip", and a name without one gets it.
    EXPECT_EQ(UploadArchiveName(QStringLiteral("/d/2008-5-12.zip"), 2),
              QStringLiteral("/d/2008-5-12[2].zip"));
    EXPECT_EQ(UploadArchiveName(QStringLiteral("/d/pkg.ZIP"), 1), QStringLiteral("/d/pkg[1].zip"));
    EXPECT_EQ(UploadArchiveName(QStringLiteral("/d/pkg"), 1), QStringLiteral("/d/pkg[1].zip"));
}

TEST_F(UploadPackageTest, MergeDatabaseHoldsTheStagedApplicantsOnly) {
    // The state is i % 4 + 1, which gives A1 to A5 the states 2, 3, 4, 1, 2. The staged A1, A3 and
    // A5 are thus all outside state 3: this export takes what is staged, whatever its state.
    for (int i = 1; i <= 5; ++i)
        AddApplicant(db(), {QStringLiteral("A%1").arg(i), QStringLiteral("考生%1").arg(i),
                            QStringLiteral("11010119900101%1").arg(i, 4, 10, QLatin1Char('0')),
                            QStringLiteral("01"), QString::number(i % 4 + 1), SmallJpeg()});
    for (int i = 1; i <= 5; ++i)
        AddWorkHistory(db(), QStringLiteral("A%1").arg(i), QStringLiteral("2001-01-01"),
                       QStringLiteral("学校"));
    db().exec(QStringLiteral("INSERT INTO cjdw (cjdw) VALUES ('城区')"));
    db().exec(QStringLiteral("INSERT INTO zgzl (id, name) VALUES ('01', '幼儿园')"));
    // This station's account and the duplicates of its last merge stay here.
    db().exec(
        QStringLiteral("INSERT INTO kelusers (id, pwd, name) VALUES ('op', 'hash', '操作员')"));
    // Filled with all five applicants, so that the zero counted in the copy means the rows were
    // left out and not that there were none.
    db().exec(QStringLiteral("CREATE TABLE Errtemp AS SELECT * FROM bm"));
    stage({QStringLiteral("A1"), QStringLiteral("A3"), QStringLiteral("A5")});
    const QString target = path(QStringLiteral("m.db"));
    // Files of the operator's own beside the target are not the export's to remove.
    writeFile(QStringLiteral("m.db.tmp"), "mine");
    writeFile(QStringLiteral("m.db.part"), "mine too");
    files.queuePath(target);
    EXPECT_EQ(ExportMergeDatabase(dm()), 3);
    EXPECT_EQ(read(path(QStringLiteral("m.db.tmp"))), QByteArray("mine"));
    EXPECT_EQ(read(path(QStringLiteral("m.db.part"))), QByteArray("mine too"));
    // Any other name containing ".part", hidden or not, would be a leftover of the export itself.
    EXPECT_EQ(QDir(home()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".part")),
              QStringList{QStringLiteral("m.db.part")});
    EXPECT_EQ(msgs.texts().last(),
              QStringLiteral("导出完毕，共导出3条数据！") + WrittenFilesText({target}));

    Database copy;
    // The copy opens with the working database's own key.
    copy.open(target, db().key());
    // The inner ORDER BY gives group_concat its rows in order, so the ids compare as one fixed
    // text.
    EXPECT_EQ(
        copy.scalar("SELECT group_concat(id) FROM (SELECT id FROM bm ORDER BY id)").toString(),
        QStringLiteral("A1,A3,A5"));
    EXPECT_EQ(copy.scalar("SELECT group_concat(bmid) FROM (SELECT bmid FROM grjl ORDER BY bmid)")
                  .toString(),
              QStringLiteral("A1,A3,A5"));
    // Three rows were staged in the working database when the copy was made, yet the copy's
    // staging table is empty.
    EXPECT_EQ(copy.scalar("SELECT count(*) FROM querytemp").toLongLong(), 0);
    EXPECT_EQ(copy.scalar("SELECT count(*) FROM kelusers").toLongLong(), 0);
    EXPECT_EQ(copy.scalar("SELECT count(*) FROM Errtemp").toLongLong(), 0);
    EXPECT_EQ(copy.scalar("SELECT cjdw FROM cjdw").toString(), QStringLiteral("城区"));
    EXPECT_EQ(copy.scalar("SELECT name FROM zgzl WHERE id = '01'").toString(),
              QStringLiteral("幼儿园"));
    EXPECT_EQ(copy.scalar("SELECT zp FROM bm WHERE id = 'A3'").toByteArray(), SmallJpeg());
    // Closed before the file is read as raw bytes and offered to the export again as its target.
    copy.close();
    // The working database keeps everybody.
    EXPECT_EQ(count("SELECT count(*) FROM bm"), 5);

    // An existing file is replaced only when the operator says so.
    const QByteArray before = read(target);
    files.queuePath(target);
    msgs.queueAnswer(false);
    EXPECT_EQ(ExportMergeDatabase(dm()), -1);
    EXPECT_EQ(msgs.recorded.last().text, QStringLiteral("文件已经存在是否覆盖？"));
    // Declining leaves the existing file unchanged to the byte, and the export returns -1 as it
    // does when there is nothing to write.
    EXPECT_EQ(read(target), before);
}

} // namespace
} // namespace kel::test
