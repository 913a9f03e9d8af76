#include "ExchangeTestSupport.h"

#include "admin/PackageArchive.h"
#include "app/ProgramFolder.h"
#include "common/TextCodec.h"
#include "exchange/IssuedData.h"
#include "exchange/PhotoText.h"
#include "query/ExchangeExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kel::test {
namespace {

struct Person {
    QString name, idNumber, type, certificate;
    QByteArray photoText; // as it stands in the file
};

QByteArray personsXml(const QVector<Person>& people) {
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<persons>\r\n");
    for (const Person& p : people)
        xml +=
            QStringLiteral("<person><NAME>%1</NAME><IDNO>%2</IDNO><CTID>%3</CTID><ZSBH>%4</ZSBH>"
                           "<ZP>%5</ZP></person>\r\n")
                .arg(p.name, p.idNumber, p.type, p.certificate, QString::fromLatin1(p.photoText));
    return codec::toGbk(xml + QStringLiteral("</persons>\r\n"));
}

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
    EXPECT_EQ(text(QStringLiteral("SELECT zsbh || flag || xm FROM bm WHERE id = 'A1'")),
              QStringLiteral("Z0014张三"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT zp FROM bm WHERE id = 'A1'")).toByteArray(),
              photo);
    EXPECT_EQ(text(QStringLiteral("SELECT flag FROM bm WHERE id = 'A2'")), QStringLiteral("3"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM bm WHERE xm = '李_' AND flag = '4' AND "
                                   "length(id) = 30 AND zp IS NULL")),
              1);
    // Nothing of the package stays in the program folder.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("initinfo/persons.xml"))));
}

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
    ASSERT_EQ(msgs.recorded.size(), 2);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("注意"));
    EXPECT_EQ(msgs.recorded[0].text, QStringLiteral("照片数据不是有效的JPEG图像"));
    EXPECT_EQ(msgs.recorded[1].text,
              QStringLiteral("数据导入成功，共增加 2 条记录，更新 0 条记录！"));
    EXPECT_EQ(
        text(QStringLiteral("SELECT group_concat(xm) FROM (SELECT xm FROM bm ORDER BY sfzh)")),
        QStringLiteral("甲,丙"));
}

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
    EXPECT_TRUE(msgs.texts().isEmpty());
    // Not an archive.
    writeFile(QStringLiteral("junk.zip"), "PK not really");
    EXPECT_EQ(receive(path(QStringLiteral("junk.zip"))), ReceiveOutcome::Failed);
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("解压失败！请重试！")});
    // A file that does not parse.
    msgs.clear();
    EXPECT_EQ(receive(package({{QStringLiteral("p.xml"), "<persons><person>"}})),
              ReceiveOutcome::Failed);
    ASSERT_EQ(msgs.texts().size(), 2);
    EXPECT_TRUE(msgs.texts()[0].startsWith(QStringLiteral("xml载入失败\r\r")));
    EXPECT_EQ(msgs.texts()[1], QStringLiteral("数据导入失败！"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM bm")), 0);
}

TEST_F(IssuedDataTest, AMappingToAMissingColumnIsSaidOnceAndEveryRecordFails) {
    writeFile(QStringLiteral("conf/webtodata"), "NAME=xm\r\nIDNO=sfzh\r\nZSBH=zhengshu\r\n");
    const QString archive =
        package({{QStringLiteral("p.xml"),
                  personsXml({
                      {QStringLiteral("甲"), QStringLiteral("1"), QStringLiteral("01"), {}, {}},
                      {QStringLiteral("乙"), QStringLiteral("2"), QStringLiteral("01"), {}, {}},
                  })}});
    EXPECT_EQ(receive(archive), ReceiveOutcome::Imported);
    ASSERT_EQ(msgs.texts().size(), 2);
    EXPECT_TRUE(msgs.texts()[0].contains(QStringLiteral("第 3 行的字段 zhengshu 不存在")))
        << msgs.texts()[0].toStdString();
    EXPECT_EQ(msgs.texts()[1], QStringLiteral("数据导入成功，共增加 0 条记录，更新 0 条记录！"));
    EXPECT_EQ(log, (QStringList{QStringLiteral("甲1"), QStringLiteral("乙2")}));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM bm")), 0);
}

TEST(PrefixPatternTest, EscapesTheWildcards) {
    EXPECT_EQ(PrefixPattern(QStringLiteral("a%b_c\\")), QStringLiteral("a\\%b\\_c\\\\%"));
    EXPECT_EQ(PrefixPattern({}), QStringLiteral("%"));
}

// An upload package written here reads back through the issued-data import of another
// installation with the shipped mapping files.
TEST_F(IssuedDataTest, UploadPackageReadsBackAsIssuedData) {
    Applicant a{
        QStringLiteral("A1"),  QStringLiteral("王小明"), QStringLiteral("110101199001011234"),
        QStringLiteral("02"),  QStringLiteral("3"),      SmallJpeg(60, 80, 1),
        QStringLiteral("城区")};
    Applicant b{QStringLiteral("A2"),  QStringLiteral("李四"), QStringLiteral("220101199001015678"),
                QStringLiteral("01"),  QStringLiteral("3"),    {},
                QStringLiteral("郊区")};
    AddApplicant(db(), a);
    AddApplicant(db(), b);
    StageApplicants(dm());
    files.queuePath(path(QStringLiteral("up.zip")));
    ASSERT_EQ(ExportUploadPackage(dm()), 2);
    ASSERT_TRUE(ExtractPackage(path(QStringLiteral("up")), path(QStringLiteral("up[1].zip")), false,
                               dm().PackagePassword(), true));
    const QString issued = path(QStringLiteral("issued.zip"));
    ZipFiles({path(QStringLiteral("up/kel.xml"))}, issued, dm().PackagePassword());

    // The other installation: the shipped mapping files and the same package password.
    const QString otherHome = path(QStringLiteral("office2"));
    PrepareProgramFolder(otherHome);
    QFile::copy(path(QStringLiteral("conf/deploy.ini")),
                otherHome + QStringLiteral("/conf/deploy.ini"));
    const QByteArray ownHome = qgetenv("VERIDAN_HOME");
    qputenv("VERIDAN_HOME", QFile::encodeName(otherHome));
    {
        TkelDataModule other(otherHome);
        IssuedDataCounts received;
        EXPECT_EQ(ReceiveIssuedData(other, issued, received), ReceiveOutcome::Imported);
        EXPECT_EQ(received.added, 2);
        const RowSet rows = other.db().query(QStringLiteral(
            "SELECT xm, sfzh, zgzl, csrq, gzdw, cjdw, lrsj, flag, zp FROM bm ORDER BY sfzh"));
        ASSERT_EQ(rows.size(), 2);
        for (int r = 0; r < 2; ++r) {
            const Applicant& want = r == 0 ? a : b;
            SCOPED_TRACE(want.id.toStdString());
            EXPECT_EQ(rows.value(r, QStringLiteral("xm")).toString(), want.xm);
            EXPECT_EQ(rows.value(r, QStringLiteral("sfzh")).toString(), want.sfzh);
            EXPECT_EQ(rows.value(r, QStringLiteral("zgzl")).toString(), want.zgzl);
            EXPECT_EQ(rows.value(r, QStringLiteral("csrq")).toString(),
                      QStringLiteral("1990-05-01"));
            EXPECT_EQ(rows.value(r, QStringLiteral("gzdw")).toString(),
                      QStringLiteral("工作单位") + want.id);
            EXPECT_EQ(rows.value(r, QStringLiteral("cjdw")).toString(), want.cjdw);
            EXPECT_EQ(rows.value(r, QStringLiteral("lrsj")).toString(),
                      QStringLiteral("2026-03-01 10:00:00"));
            EXPECT_EQ(rows.value(r, QStringLiteral("flag")).toString(), QStringLiteral("4"));
            EXPECT_EQ(rows.value(r, QStringLiteral("zp")).toByteArray(), want.zp);
        }
    }
    qputenv("VERIDAN_HOME", ownHome);
}

} // namespace
} // namespace kel::test
