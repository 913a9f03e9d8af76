// A package import killed at any moment leaves the working database whole, with either the
// old tables or the new ones, never a mix: kelctl imports a large generated package and is
// killed with SIGKILL at several moments of its run.

#include "PackageTestSupport.h"
#include "admin/SystemInit.h"
#include "common/PackageArchive.h"
#include "data/Session.h"
#include "support/KelctlRunner.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace kel::test {
namespace {

constexpr int kSpecialties = 200000;

class PackageInterruptTest : public KelTest {
protected:
    // The database after the import of the sample package (old) and after the large one
    // (new), told apart by the specialty count and a renamed nation.
    enum class State { Old, New, Mixed };

    State state(Database& db) {
        const qint64 specialties = db.scalar("select count(*) from sxzy").toLongLong();
        const QString han = db.scalar("select name from mz where id = '01'").toString();
        const qint64 applicants = db.scalar("select count(*) from bm").toLongLong();
        const QString batch = db.scalar("select pcid from bmd").toString();
        const qint64 batches = db.scalar("select count(*) from bmd").toLongLong();
        if (applicants != 1 || batch != "2026001" || batches != 1)
            return State::Mixed;
        if (specialties == oldSpecialties_ && han == QStringLiteral("汉族"))
            return State::Old;
        if (specialties == kSpecialties && han == QStringLiteral("汉族（新）"))
            return State::New;
        return State::Mixed;
    }

    QString largePackage() {
        const QString src = path("large");
        CopySamplePackage("2026", src);
        QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><SPECIALTYS>");
        for (int i = 0; i < kSpecialties; ++i)
            xml += QStringLiteral(
                       "<S><SPEID>%1</SPEID><SPENAME>专业%1</SPENAME><PSPEID>001</PSPEID></S>")
                       .arg(i);
        xml += QStringLiteral("</SPECIALTYS>");
        writeFile("large/SPECIALTY.xml", xml.toUtf8());
        QByteArray nation = ReadAll(src + "/NATION.xml");
        // The sample nation file is GBK-labelled; write the new name in its own encoding.
        nation.replace(QByteArray("\xBA\xBA\xD7\xE5"),
                       QByteArray("\xBA\xBA\xD7\xE5\xA3\xA8\xD0\xC2\xA3\xA9"));
        writeFile("large/NATION.xml", nation);
        const QString zip = path("large.zip");
        ZipFolder(src, zip, dm().PackagePassword());
        return zip;
    }

    qint64 oldSpecialties_ = 0;
};

TEST_F(PackageInterruptTest, KilledImportLeavesOldOrNewTables) {
    ASSERT_TRUE(SystemInit(dm()).importPackage([&] {
        CopySamplePackage("2026", path("sample"));
        ZipFolder(path("sample"), path("sample.zip"), dm().PackagePassword());
        return path("sample.zip");
    }()));
    dm().db().exec("insert into bm (id, pcid, xm, sfzh) values ('A1', '2026001', '张三', "
                   "'110101199001011234')");
    oldSpecialties_ = dm().db().scalar("select count(*) from sxzy").toLongLong();
    ASSERT_EQ(state(dm().db()), State::Old);
    const QString package = largePackage();
    const QString key = dm().db().key();
    resetDataModule();
    const QString db = path("Data/bmk.db");
    const QString pristine = path("pristine.db");
    ASSERT_TRUE(QFile::copy(db, pristine));

    QVector<State> seen;
    for (int delay : {0, 30, 100, 250, 500, 900, 1500, 2500, -1}) {
        SCOPED_TRACE(delay < 0 ? std::string("not killed")
                               : "killed after " + std::to_string(delay) + " ms");
        QFile::remove(db);
        QFile::remove(db + "-journal");
        ASSERT_TRUE(QFile::copy(pristine, db));
        QProcess kelctl;
        ASSERT_TRUE(runInterrupted(kelctl, QStringLiteral(KEL_KELCTL),
                                   {"--home", home(), "init-package", package}, delay));
        if (delay < 0) {
            EXPECT_EQ(kelctl.exitCode(), 0) << kelctl.readAllStandardError().toStdString();
        }

        Database after; // a hot journal left by the kill is rolled back on opening
        after.open(db, key);
        EXPECT_EQ(after.scalar("pragma integrity_check").toString(), QStringLiteral("ok"));
        const State s = state(after);
        EXPECT_NE(s, State::Mixed);
        seen << s;
    }
    EXPECT_EQ(seen.last(), State::New);
    EXPECT_FALSE(QFileInfo::exists(path("initinfo")));
}

} // namespace
} // namespace kel::test
