#include "common/Error.h"
#include "common/IniFile.h"
#include "cli/KelctlCommands.h"
#include "support/KelctlRunner.h"
#include "support/TestHome.h"

#include <QFileInfo>

namespace kel::test {
namespace {

class KelctlTest : public KelTest {
protected:
    int run(const QStringList& args, QString* out = nullptr, const std::string& input = {}) {
        return runKelctl(args, out, input);
    }
};

TEST_F(KelctlTest, InitDbCreatesDatabaseAndDefaultFiles) {
    EXPECT_EQ(run({"init-db"}), 0);
    for (const char* f :
         {"Data/bmk.db", "main.ini", "CapCfg.ini", "conf/deploy.ini", "conf/FieldConf.xml"})
        EXPECT_TRUE(QFileInfo::exists(path(QLatin1String(f)))) << f;
    EXPECT_EQ(ReadIniString(path("CapCfg.ini"), "CaptureCfg", "CapIndex"), QStringLiteral("0"));
    // A second run keeps what is there.
    WriteIniString(path("main.ini"), "user", "name", "op7");
    EXPECT_EQ(run({"init-db"}), 0);
    EXPECT_EQ(ReadIniString(path("main.ini"), "user", "name"), QStringLiteral("op7"));
}

TEST_F(KelctlTest, InfoShowsBatchAndCounts) {
    dm().db().exec("insert into bmd (pcid, VALIDBEGINDATE, VALIDENDDATE) values ('2026B', "
                   "'2026-01-01', '2026-12-31')");
    dm().db().exec("insert into cjdw (cjdw) values ('一中'), ('二中')");
    QString out;
    ASSERT_EQ(run({"info"}, &out), 0);
    EXPECT_TRUE(out.contains("BatchPcid: 2026B\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("BatchValidEnd: 2026-12-31\n"));
    EXPECT_TRUE(out.contains("cjdw rows: 2\n"));
    EXPECT_TRUE(out.contains("bm rows: 0\n"));
    EXPECT_FALSE(out.contains("482604")); // the database password is never shown
}

TEST_F(KelctlTest, SetUserReadsPasswordFromStandardInput) {
    ASSERT_EQ(run({"set-user", "--id", "admin", "--name", "管理员"}, nullptr, " s3cret \n"), 0);
    EXPECT_EQ(dm().CheckLogin("admin", "s3cret"), QStringLiteral("管理员"));
    EXPECT_TRUE(dm().CheckLogin("admin", "other").isEmpty());
    const QString stored = dm().db().scalar("select pwd from kelusers").toString();
    EXPECT_FALSE(stored.contains("s3cret"));
    // Replacing the account leaves one row.
    ASSERT_EQ(run({"set-user", "--id", "op2", "--name", "李四"}, nullptr, "pw2\n"), 0);
    EXPECT_EQ(dm().db().scalar("select count(*) from kelusers").toInt(), 1);
    EXPECT_EQ(dm().CheckLogin("op2", "pw2"), QStringLiteral("李四"));
}

TEST_F(KelctlTest, BadCommandLinesAreErrors) {
    EXPECT_THROW(run({"set-user", "--id", "x"}), Error);
    EXPECT_THROW(run({"frobnicate"}), Error);
    EXPECT_THROW(run({"info", "--bogus"}), Error);
    EXPECT_THROW(run({"--home"}), Error);
}

} // namespace
} // namespace kel::test
