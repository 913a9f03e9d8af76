/*
 * Loads the deployment settings once from a program folder without conf/deploy.ini, where the file
 * has to be created, and once with an existing file, which has to be read without being rewritten.
 */
#include "support/TestHome.h"

#include "data/DeploySettings.h"

#include "common/Error.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace kel::test {
namespace {

class DeploySettingsTest : public KelTest {};

TEST_F(DeploySettingsTest, NewFolderGetsTheFileOwnerOnlyWithTheReferenceValues) {
    const DeploySettings s = DeploySettings::load(home(), true);
    EXPECT_EQ(s.databasePassword, QStringLiteral("482604"));
    EXPECT_EQ(s.PackagePassword, QStringLiteral("Rm2iRvqB2sTmYj6xTwSd"));

    const QString file = path(QStringLiteral("conf/deploy.ini"));
    ASSERT_TRUE(QFileInfo::exists(file));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    // The mask keeps the permission bits and drops the file type. The file holds passwords, so
    // group and others get no access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("[deploy]"));
    EXPECT_TRUE(text.contains("DatabasePassword=482604"));
    EXPECT_TRUE(text.contains("PackagePassword=Rm2iRvqB2sTmYj6xTwSd"));
}

TEST_F(DeploySettingsTest, ExistingValuesAreReadAndTheFileLeftAlone) {
    // The comment line, the blanks around one equals sign and the CRLF ends would be lost if
    // load() wrote the file back. The blanks must not become part of the value.
    const QByteArray text = "; this installation\r\n[deploy]\r\nDatabasePassword = 771100\r\n"
                            "PackagePassword=zip-secret\r\n";
    writeFile(QStringLiteral("conf/deploy.ini"), text);
    const DeploySettings s = DeploySettings::load(home());
    EXPECT_EQ(s.databasePassword, QStringLiteral("771100"));
    EXPECT_EQ(s.PackagePassword, QStringLiteral("zip-secret"));
    QFile f(path(QStringLiteral("conf/deploy.ini")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), text);
}

} // namespace
} // namespace kel::test
