/*
 * Builds issued-data packages, feeds them to the import and checks the applicants, counts, log
 * lines and messages that result. A test describes people, turns them into GBK XML, zips that with
 * the package password and passes the archive to receive, which keeps the counts and the logged
 * records for the checks. The cases cover how a record finds its applicant, what refuses a single
 * record and what fails the whole package. The last test sends an upload package through the
 * import of a second program folder.
 */
#include "ExchangeTestSupport.h"

#include "app/ProgramFolder.h"
#include "common/PackageArchive.h"
#include "common/TextCodec.h"
#include "exchange/ExchangeExport.h"
#include "exchange/IssuedData.h"
#include "exchange/PhotoText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kel::test {
namespace {

// One person element of a test file. Fields left empty still produce their element, only without
// content, which the import treats differently from an absent element.
struct Person {
    QString name, idNumber, type, certificate;
    QByteArray photoText; // as it stands in the file
};

// Writes the people in order as one GBK file. Values are inserted as they are, without XML
// escaping, so they must not contain characters such as < or &. All five go in with a single arg
// call, so a percent sign followed by a digit inside a value is not taken for a placeholder.
QByteArray personsXml(const QVector<Person>& people) {
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<persons>\r\n");
    for (const Person& p : people)
        xml +=
            QStringLiteral("<person><NAME>%1</NAME><IDNO>%2</IDNO><CTID>%3</CTID><ZSBH>%4</ZSBH>"
                           "<ZP>%5</ZP></person>\r\n")
                .arg(p.name, p.idNumber, p.type, p.certificate, QString::fromLatin1(p.photoText));
    return codec::toGbk(xml + QStringLiteral("</persons>\r\n"));
}

// Fixture with a mapping of five elements to columns. The results of the latest import stay in
// counts and log, where the test reads them after receive returns.
class IssuedDataTest : public ExchangeTest {
protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        // Element names written in lower case read the elements in capitals.
        writeFile(QStringLiteral("conf/webtodata"),
                  "name=xm\r\nIDNO=sfzh\r\nctid=zgzl\r\nZSBH=zsbh\r\nzp=zp\r\n");
    }
    // An issued-data package holding the files (name, content) in order.
    QString package(const QVector<QPair<QString, QByteArray>>& members) {
        // The counter gives each call its own source folder and archive, so a test can build
        // several packages without mixing their files: the first call uses pkgsrc1 and
        // issued1.zip, the second pkgsrc2 and issued2.zip.
        const QString folder = path(QStringLiteral("pkgsrc%1/").arg(++packages_));
        QStringList names;
        for (const auto& [name, bytes] : members) {
            writeFile(QStringLiteral("pkgsrc%1/").arg(packages_) + name, bytes);
            names << folder + name;
        }
        const QString archive = path(QStringLiteral("issued%1.zip").arg(packages_));
        ZipFiles(names, archive, dm().PackagePassword());
        return archive;
    }
    // Empties the log before each run but not the recorded messages; a test that imports more than
    // once clears msgs itself when it compares them exactly. Each line the import logs is one
    // refused record, name followed by ID number.
    ReceiveOutcome receive(const QString& archive) {
        log.clear();
        IssuedDataView view;
        view.log = [this](const QString& line) { log << line; };
        return ReceiveIssuedData(dm(), archive, counts, view);
    }
    IssuedDataCounts counts;
    QStringList log;
    int packages_ = 0;
};

// A record may carry only the beginning of an applicant's name or ID number and still update that
// applicant. One that fits nobody is added, and both end in state 4.
TEST_F(IssuedDataTest, UpdatesByPrefixAndAddsTheOthersInStateFour) {
    AddApplicant(db(),
                 {QStringLiteral("A1"), QStringLiteral("张三丰"),
                  QStringLiteral("110101199001011234"), QStringLiteral("01"), QStringLiteral("3")});
    AddApplicant(db(),
                 {QStringLiteral("A2"), QStringLiteral("李四"),
                  QStringLiteral("220101199001011234"), QStringLiteral("01"), QStringLiteral("3")});
    const QByteArray photo = SmallJpeg(30, 40);
    const QString archive =
        package({{QStringLiteral("persons.xml"),
                  personsXml({
                      {QStringLiteral("张三"), QStringLiteral("110101199001011234"),
                       QStringLiteral("01"), QStringLiteral("Z001"), JpegToText(photo)},
                      // "_" in the incoming text is a character, not a wildcard.
                      {QStringLiteral("李_"),
                       QStringLiteral("2201"),
                       QStringLiteral("01"),
                       QStringLiteral("Z002"),
                       {}},
                  })}});
    EXPECT_EQ(receive(archive), ReceiveOutcome::Imported);
    EXPECT_EQ(msgs.texts(),
              QStringList{QStringLiteral("数据导入成功，共增加 1 条记录，更新 1 条记录！")});
    EXPECT_EQ(counts.updated, 1);
    EXPECT_EQ(counts.added, 1);
    // Certificate number, state and name joined: Z001, 4 and 张三. The stored name 张三丰 has been
    // replaced by the shorter one from the record.
    EXPECT_EQ(text(QStringLiteral("SELECT zsbh || flag || xm FROM bm WHERE id = 'A1'")),
              QStringLiteral("Z0014张三"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT zp FROM bm WHERE id = 'A1'")).toByteArray(),
              photo);
    // As a wildcard, "李_" would fit 李四, whose ID number also begins with 2201, and A2 would have
    // been updated. Its unchanged state 3 shows that it was not.
    EXPECT_EQ(text(QStringLiteral("SELECT flag FROM bm WHERE id = 'A2'")), QStringLiteral("3"));
    // The added applicant gets a generated id of 30 characters, and the empty photo element is
    // stored as NULL.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM bm WHERE xm = '李_' AND flag = '4' AND "
                                   "length(id) = 30 AND zp IS NULL")),
              1);
    // Nothing of the package stays in the program folder.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("initinfo/persons.xml"))));
}

// The refused record stands between two good ones, which shows that the import carries on after it
// and keeps what came before.
TEST_F(IssuedDataTest, ABadPhotoSkipsItsRecordOnly) {
    const QString archive =
        package({{QStringLiteral("p.xml"),
                  personsXml({
                      {QStringLiteral("甲"), QStringLiteral("1001"), QStringLiteral("01"),
                       QStringLiteral("Z1"), JpegToText(SmallJpeg())},
                      {QStringLiteral("乙"), QStringLiteral("1002"), QStringLiteral("01"),
                       QStringLiteral("Z2"), "bm90IGEgcGhvdG8="},
                      {QStringLiteral("丙"), QStringLiteral("1003"), QStringLiteral("01"),
                       QStringLiteral("Z3"), JpegToText(SmallJpeg())},
                  })}});
    EXPECT_EQ(receive(archive), ReceiveOutcome::Imported);
    EXPECT_EQ(log, QStringList{QStringLiteral("乙1002")});
    // One message for the photo and one for the result. The refused record does not make the
    // import as a whole fail.
    ASSERT_EQ(msgs.recorded.size(), 2);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("注意"));
    EXPECT_EQ(msgs.recorded[0].text, QStringLiteral("照片数据不是有效的JPEG图像"));
    EXPECT_EQ(msgs.recorded[1].text,
              QStringLiteral("数据导入成功，共增加 2 条记录，更新 0 条记录！"));
    // The rows are sorted in the inner query because group_concat has no order of its own.
    EXPECT_EQ(
        text(QStringLiteral("SELECT group_concat(xm) FROM (SELECT xm FROM bm ORDER BY sfzh)")),
        QStringLiteral("甲,丙"));
}

// First means first by name and not by position in the archive: b.xml is packed first, yet the
// applicant of a.xml is the one imported.
TEST_F(IssuedDataTest, OnlyTheFirstXmlFileIsImportedAndAllAreRemoved) {
    const QString archive = package({
        {QStringLiteral("b.xml"),
         personsXml({{QStringLiteral("乙"), QStringLiteral("2"), QStringLiteral("01"), {}, {}}})},
        {QStringLiteral("a.xml"),
         personsXml({{QStringLiteral("甲"), QStringLiteral("1"), QStringLiteral("01"), {}, {}}})},
    });
    EXPECT_EQ(receive(archive), ReceiveOutcome::Imported);
    EXPECT_EQ(text(QStringLiteral("SELECT group_concat(xm) FROM bm")), QStringLiteral("甲"));
    EXPECT_TRUE(
        QDir(path(QStringLiteral("initinfo"))).entryList({QStringLiteral("*.xml")}).isEmpty());
}

TEST_F(IssuedDataTest, PackagesThatImportNothing) {
    // No XML file at all: no message.
    EXPECT_EQ(receive(package({{QStringLiteral("readme.txt"), "x"}})), ReceiveOutcome::NoFile);
    // A package without XML has an outcome of its own, and the import itself says nothing about
    // it.
    EXPECT_TRUE(msgs.texts().isEmpty());
    // Extraction failures name the file and the cause: not an archive, a password that is not
    // the package password, entries without a password (the password is the proof that the
    // central system sent the package).
    writeFile(QStringLiteral("junk.zip"), "PK not really");
    writeFile(
        QStringLiteral("src/p.xml"),
        personsXml({{QStringLiteral("甲"), QStringLiteral("1"), QStringLiteral("01"), {}, {}}}));
    ZipFiles({path(QStringLiteral("src/p.xml"))}, path(QStringLiteral("wrong.zip")),
             QStringLiteral("not-the-password"));
    ZipFiles({path(QStringLiteral("src/p.xml"))}, path(QStringLiteral("plain.zip")), QString());
    struct Case {
        const char* file;
        QString cause;
    };
    // Each archive has a different defect, but all must fail during extraction, with a single
    // message and no record imported.
    for (const Case& c : {Case{"junk.zip", QStringLiteral("不是有效的压缩文件")},
                          Case{"wrong.zip", QStringLiteral("数据包密码错误或文件已损坏")},
                          Case{"plain.zip", QStringLiteral("文件“p.xml”没有用数据包密码加密")}}) {
        SCOPED_TRACE(c.file);
        msgs.clear();
        const QString archive = path(QString::fromUtf8(c.file));
        EXPECT_EQ(receive(archive), ReceiveOutcome::Failed);
        ASSERT_EQ(msgs.texts().size(), 1);
        // The message is built from a fixed heading, the archive's path in the platform's notation
        // and the cause, divided by carriage returns. Comparing only the beginning allows further
        // detail to follow the cause.
        EXPECT_TRUE(msgs.texts()[0].startsWith(QStringLiteral("解压失败！请重试！\r\r") +
                                               QDir::toNativeSeparators(archive) +
                                               QStringLiteral("\r") + c.cause))
            << msgs.texts()[0].toStdString();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM bm")), 0);
    // A file that does not parse.
    msgs.clear();
    // The archive itself is sound, so extraction succeeds and the parser fails on the unclosed
    // elements. This path shows two messages, the cause and then the general failure, whereas a
    // failed extraction shows one.
    EXPECT_EQ(receive(package({{QStringLiteral("p.xml"), "<persons><person>"}})),
              ReceiveOutcome::Failed);
    ASSERT_EQ(msgs.texts().size(), 2);
    EXPECT_TRUE(msgs.texts()[0].startsWith(QStringLiteral("xml载入失败\r\r")));
    EXPECT_EQ(msgs.texts()[1], QStringLiteral("数据导入失败！"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM bm")), 0);
}

// What a package may hold is bounded by what the import needs: a value split into pieces by
// comments cannot grow past the bound of one value, and a package of a thousand files and more
// is no issued-data package.
TEST_F(IssuedDataTest, OversizedPackagesAreRefusedWithTheirCause) {
    // The opening is converted to GBK and the rest appended as plain bytes, which works because
    // ASCII characters have the same bytes in GBK.
    QByteArray split = codec::toGbk(
        QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><persons><person><NAME>甲</NAME>"
                       "<IDNO>1</IDNO><ZP>"));
    // The comment after each run of 65536 characters breaks the value into separate pieces of
    // text. A limit applied to each piece alone would never be reached, so the sum has to be
    // checked.
    const QByteArray piece = QByteArray(1 << 16, 'A') + "<!-- -->";
    // 128 pieces would make exactly 8388608 characters, the limit named in the message; 130 make
    // 8519680.
    for (int i = 0; i < 130; ++i) // 130 pieces of 64 Ki characters: past 8 Mi
        split += piece;
    split += "</ZP></person></persons>";
    EXPECT_EQ(receive(package({{QStringLiteral("p.xml"), split}})), ReceiveOutcome::Failed);
    ASSERT_EQ(msgs.texts().size(), 2);
    EXPECT_TRUE(msgs.texts()[0].contains(QStringLiteral("元素 ZP 的内容超过 8388608 个字符")))
        << msgs.texts()[0].toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM bm")), 0);

    msgs.clear();
    QVector<QPair<QString, QByteArray>> many;
    // 1001 files are just one more than the limit of 1000. The refusal comes at extraction, hence
    // the single message.
    for (int i = 0; i < 1001; ++i)
        many.append({QStringLiteral("f%1.txt").arg(i), "x"});
    const QString archive = package(many);
    EXPECT_EQ(receive(archive), ReceiveOutcome::Failed);
    ASSERT_EQ(msgs.texts().size(), 1);
    EXPECT_TRUE(msgs.texts()[0].contains(QStringLiteral("压缩文件中的文件超过 1000 个")))
        << msgs.texts()[0].toStdString();
}

// A wrong column in the mapping concerns every record, so its message appears once and not per
// record, while the log still names each record that was not imported.
TEST_F(IssuedDataTest, AMappingToAMissingColumnIsSaidOnceAndEveryRecordFails) {
    // Replaces the mapping written by SetUp before the import reads it. The third line names a
    // column that bm does not have, and the message quotes that line number.
    writeFile(QStringLiteral("conf/webtodata"), "NAME=xm\r\nIDNO=sfzh\r\nZSBH=zhengshu\r\n");
    const QString archive =
        package({{QStringLiteral("p.xml"),
                  personsXml({
                      {QStringLiteral("甲"), QStringLiteral("1"), QStringLiteral("01"), {}, {}},
                      {QStringLiteral("乙"), QStringLiteral("2"), QStringLiteral("01"), {}, {}},
                  })}});
    // The outcome is Imported even though no record got in: the file was read to its end, and the
    // counts of 0 tell the rest.
    EXPECT_EQ(receive(archive), ReceiveOutcome::Imported);
    ASSERT_EQ(msgs.texts().size(), 2);
    EXPECT_TRUE(msgs.texts()[0].contains(QStringLiteral("第 3 行的字段 zhengshu 不存在")))
        << msgs.texts()[0].toStdString();
    EXPECT_EQ(msgs.texts()[1], QStringLiteral("数据导入成功，共增加 0 条记录，更新 0 条记录！"));
    EXPECT_EQ(log, (QStringList{QStringLiteral("甲1"), QStringLiteral("乙2")}));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM bm")), 0);
}

// The record's own applicant is the one with exactly its name, ID number and type; a prefix
// stands for an applicant only when it fits one. A record that fits several changes none.
TEST_F(IssuedDataTest, ARecordUpdatesItsOwnApplicantOrNone) {
    // Adds an applicant of type 01, the default, which is also the type in the records below, so
    // only name and ID number decide the match.
    auto add = [&](const char* id, const char* name, const char* idNumber) {
        Applicant a{QString::fromUtf8(id), QString::fromUtf8(name), QString::fromUtf8(idNumber)};
        a.flag = QStringLiteral("3");
        AddApplicant(db(), a);
    };
    add("A1", "张三丰", "110101199001011234"); // entered first: a prefix match finds it first
    add("A2", "张三", "1101");
    // The first record fits A1 by prefix and A2 exactly, and the exact match wins. The second, 张
    // with ID number 1, is a prefix of both and equal to neither, so it is refused.
    const QString archive = package({{QStringLiteral("p.xml"), personsXml({
                                                                   {QStringLiteral("张三"),
                                                                    QStringLiteral("1101"),
                                                                    QStringLiteral("01"),
                                                                    QStringLiteral("Z1"),
                                                                    {}},
                                                                   {QStringLiteral("张"),
                                                                    QStringLiteral("1"),
                                                                    QStringLiteral("01"),
                                                                    QStringLiteral("Z2"),
                                                                    {}},
                                                               })}});
    EXPECT_EQ(receive(archive), ReceiveOutcome::Imported);
    EXPECT_EQ(counts.updated, 1);
    EXPECT_EQ(counts.added, 0);
    EXPECT_EQ(log, QStringList{QStringLiteral("张1")});
    EXPECT_EQ(msgs.texts().value(0),
              QStringLiteral("记录（姓名 张，证件号码 1）与多名考生相符，没有导入"));
    // A1 keeps its name, ID number and state 3 and has no certificate number. A2 now ends in 4 and
    // Z1, the new state and the number from the first record.
    EXPECT_EQ(text(QStringLiteral(
                  "SELECT group_concat(id || xm || sfzh || flag || coalesce(zsbh, ''), ' ') FROM "
                  "(SELECT * FROM bm ORDER BY id)")),
              QStringLiteral("A1张三丰1101011990010112343 A2张三11014Z1"));
}

// An element the record does not carry leaves its column as it is; one that is there but
// empty empties it.
TEST_F(IssuedDataTest, AnAbsentElementLeavesItsColumnAsItIs) {
    Applicant a{QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("1101")};
    AddApplicant(db(), a);
    // Sets values that differ from what the applicant was created with, so that a column wrongly
    // reset would be noticed. The record that follows has no type element and still finds its
    // applicant by name and ID number.
    db().exec(QStringLiteral("UPDATE bm SET zsbh = 'Z9', zgzl = '02'"));
    const QByteArray xml =
        codec::toGbk(QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><persons>"
                                    "<person><NAME>张三</NAME><IDNO>1101</IDNO></person>"
                                    "</persons>"));
    EXPECT_EQ(receive(package({{QStringLiteral("p.xml"), xml}})), ReceiveOutcome::Imported);
    EXPECT_EQ(counts.updated, 1);
    EXPECT_EQ(text(QStringLiteral("SELECT zsbh || '/' || zgzl || '/' || flag FROM bm")),
              QStringLiteral("Z9/02/4"));
    // This record gives type 02, the one the applicant has by now, and a certificate element that
    // is present without content.
    const QByteArray empty = codec::toGbk(
        QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><persons>"
                       "<person><NAME>张三</NAME><IDNO>1101</IDNO><CTID>02</CTID><ZSBH/></person>"
                       "</persons>"));
    EXPECT_EQ(receive(package({{QStringLiteral("q.xml"), empty}})), ReceiveOutcome::Imported);
    // The certificate number must be empty text and not NULL: in SQLite, joining with NULL would
    // make the whole result NULL and the type would be missing from it as well.
    EXPECT_EQ(text(QStringLiteral("SELECT zsbh || '/' || zgzl FROM bm")), QStringLiteral("/02"));
}

// Yes/No elements arrive as the central system writes them; any other text refuses the record.
TEST_F(IssuedDataTest, YesNoElementsAreReadAsTrueOrFalse) {
    // Maps two yes/no columns in addition to name and ID number, replacing the mapping from SetUp.
    writeFile(QStringLiteral("conf/webtodata"),
              "NAME=xm\r\nIDNO=sfzh\r\nMSPASSED=msPassed\r\nSJPASSED=sjPassed\r\n");
    const QByteArray xml = codec::toGbk(
        QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><persons>"
                       "<person><NAME>甲</NAME><IDNO>1</IDNO><MSPASSED>True</MSPASSED>"
                       "<SJPASSED>False</SJPASSED></person>"
                       "<person><NAME>乙</NAME><IDNO>2</IDNO><MSPASSED>也许</MSPASSED></person>"
                       "</persons>"));
    EXPECT_EQ(receive(package({{QStringLiteral("p.xml"), xml}})), ReceiveOutcome::Imported);
    EXPECT_EQ(counts.added, 1);
    EXPECT_EQ(log, QStringList{QStringLiteral("乙2")});
    EXPECT_EQ(msgs.texts().value(0), QStringLiteral("字段 msPassed 的值“也许”不是 True 或 False"));
    // Reads as the type integer followed by 1 and 0: True and False are stored as numbers and not
    // as text. The query sees one row, since 乙 was refused.
    EXPECT_EQ(text(QStringLiteral("SELECT typeof(msPassed) || msPassed || sjPassed FROM bm")),
              QStringLiteral("integer10"));
}

// A full disk mid-file: the import stops there and takes back every record before it; the
// operator reads what failed, and nothing is committed record by record afterwards.
TEST_F(IssuedDataTest, AFullDiskStopsTheImportAndKeepsNothing) {
    // The ID number is 9 followed by six digits, for example 9000007 for i = 7. The fixed length
    // keeps one number from being a prefix of another, so each record is added as a new applicant
    // and none is taken for an update.
    QVector<Person> people;
    for (int i = 0; i < 200; ++i)
        people.append({QStringLiteral("考生%1").arg(i),
                       QStringLiteral("9%1").arg(i, 6, 10, QLatin1Char('0')),
                       QStringLiteral("01"),
                       QStringLiteral("Z%1").arg(i),
                       {}});
    const QString archive = package({{QStringLiteral("p.xml"), personsXml(people)}});
    // Lets the database grow by only three pages. SQLite reports reaching this limit as a full
    // database, which stands in for a full disk, and 200 new applicants need more room than that.
    const qint64 pages = db().scalar(QStringLiteral("PRAGMA page_count")).toLongLong();
    db().exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 3));
    EXPECT_EQ(receive(archive), ReceiveOutcome::Failed);
    ASSERT_EQ(msgs.texts().size(), 2) << msgs.texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(msgs.texts()[0].startsWith(QStringLiteral("数据导入失败，数据库没有改变：")))
        << msgs.texts()[0].toStdString();
    EXPECT_EQ(msgs.texts()[1], QStringLiteral("数据导入失败！"));
    // Records written before the limit was reached must be gone too. The open-transaction check
    // after this makes sure that the import ended its transaction and left none for later
    // statements to fall into.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM bm")), 0);
    EXPECT_FALSE(db().inTransaction());
}

TEST(PrefixPatternTest, EscapesTheWildcards) {
    EXPECT_EQ(PrefixPattern(QStringLiteral("a%b_c\\")), QStringLiteral("a\\%b\\_c\\\\%"));
    EXPECT_EQ(PrefixPattern({}), QStringLiteral("%"));
}

// An upload package written here reads back through the issued-data import of another
// installation with the shipped mapping files.
TEST_F(IssuedDataTest, UploadPackageReadsBackAsIssuedData) {
    // The two applicants differ in type, unit and photo, so mixed-up rows would be noticed. Both
    // are in state 3, which the upload package accepts.
    Applicant a{
        QStringLiteral("A1"),  QStringLiteral("王小明"), QStringLiteral("110101199001011234"),
        QStringLiteral("02"),  QStringLiteral("3"),      SmallJpeg(60, 80, 1),
        QStringLiteral("城区")};
    Applicant b{QStringLiteral("A2"),  QStringLiteral("李四"), QStringLiteral("220101199001015678"),
                QStringLiteral("01"),  QStringLiteral("3"),    {},
                QStringLiteral("郊区")};
    AddApplicant(db(), a);
    AddApplicant(db(), b);
    // The export works on the staged applicants, so staging has to come first.
    StageApplicants(dm());
    files.queuePath(path(QStringLiteral("up.zip")));
    ASSERT_EQ(ExportUploadPackage(dm()), 2);
    // The export numbers its archives, which is why up.zip was chosen but up[1].zip is opened.
    ASSERT_TRUE(ExtractPackage(path(QStringLiteral("up")), path(QStringLiteral("up[1].zip")), false,
                               dm().PackagePassword(), true));
    const QString issued = path(QStringLiteral("issued.zip"));
    // Only the XML of the upload is packed again, under the same password, as the central system's
    // package would be.
    ZipFiles({path(QStringLiteral("up/kel.xml"))}, issued, dm().PackagePassword());

    // The other installation: the shipped mapping files and the same package password.
    const QString otherHome = path(QStringLiteral("office2"));
    PrepareProgramFolder(otherHome);
    // The copied settings give the second folder the same package password; without them it could
    // not open the package. This has to happen before its data module is created.
    QFile::copy(path(QStringLiteral("conf/deploy.ini")),
                otherHome + QStringLiteral("/conf/deploy.ini"));
    // The variable belongs to the whole process, so its value is saved here and put back at the
    // end for the tests that follow.
    const QByteArray ownHome = qgetenv("VERIDAN_HOME");
    qputenv("VERIDAN_HOME", QFile::encodeName(otherHome));
    {
        // The inner block destroys the second data module while the variable still points to its
        // folder.
        TkelDataModule other(otherHome);
        IssuedDataCounts received;
        EXPECT_EQ(ReceiveIssuedData(other, issued, received), ReceiveOutcome::Imported);
        EXPECT_EQ(received.added, 2);
        const RowSet rows = other.db().query(QStringLiteral(
            "SELECT xm, sfzh, zgzl, csrq, gzdw, cjdw, lrsj, flag, zp FROM bm ORDER BY sfzh"));
        ASSERT_EQ(rows.size(), 2);
        // Sorted by ID number, the one beginning with 1101 comes first, so row 0 is a and row 1 is
        // b.
        for (int r = 0; r < 2; ++r) {
            const Applicant& want = r == 0 ? a : b;
            SCOPED_TRACE(want.id.toStdString());
            EXPECT_EQ(rows.value(r, QStringLiteral("xm")).toString(), want.xm);
            EXPECT_EQ(rows.value(r, QStringLiteral("sfzh")).toString(), want.sfzh);
            EXPECT_EQ(rows.value(r, QStringLiteral("zgzl")).toString(), want.zgzl);
            // The ID numbers contain 1990-01-01 as the birth date, so 1990-05-01 must have
            // travelled in the package and was not worked out from the number.
            EXPECT_EQ(rows.value(r, QStringLiteral("csrq")).toString(),
                      QStringLiteral("1990-05-01"));
            EXPECT_EQ(rows.value(r, QStringLiteral("gzdw")).toString(),
                      QStringLiteral("工作单位") + want.id);
            EXPECT_EQ(rows.value(r, QStringLiteral("cjdw")).toString(), want.cjdw);
            EXPECT_EQ(rows.value(r, QStringLiteral("lrsj")).toString(),
                      QStringLiteral("2026-03-01 10:00:00"));
            // Both left in state 3 and arrive in state 4, as issued data does. The photo of b was
            // empty, and a NULL column read as bytes compares equal to that.
            EXPECT_EQ(rows.value(r, QStringLiteral("flag")).toString(), QStringLiteral("4"));
            EXPECT_EQ(rows.value(r, QStringLiteral("zp")).toByteArray(), want.zp);
        }
    }
    qputenv("VERIDAN_HOME", ownHome);
}

} // namespace
} // namespace kel::test
