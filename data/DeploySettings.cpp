#include "data/DeploySettings.h"

#include "common/Error.h"
#include "common/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kel {

namespace {

const QString kSection = QStringLiteral("deploy");
const QString kDatabaseKey = QStringLiteral("DatabasePassword");
const QString kPackageKey = QStringLiteral("PackagePassword");
// The reference deployment's values: what a fresh installation starts with.
const QString kReferenceDatabasePassword = QStringLiteral("482604");
const QString kReferencePackagePassword = QStringLiteral("Rm4tHqpW8zNbLe2xKfYa");

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

// The file is made owner-only before the secrets go in, and again after, in case the
// writer replaced it.
void createSettingsFile(const QString& file) {
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        throw Error(QStringLiteral("无法创建配置文件夹：") + QFileInfo(file).absolutePath());
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Error(QStringLiteral("无法创建配置文件：") + file);
        f.setPermissions(kOwnerOnly);
    }
    WriteIniString(file, kSection, kDatabaseKey, kReferenceDatabasePassword);
    WriteIniString(file, kSection, kPackageKey, kReferencePackagePassword);
    if (!QFile::setPermissions(file, kOwnerOnly))
        throw Error(QStringLiteral("无法设置配置文件权限：") + file);
}

QString readSecret(const QString& file, const QString& key, const QString& reference) {
    const QString value = ReadIniString(file, kSection, key).trimmed();
    return value.isEmpty() ? reference : value;
}

} // namespace

DeploySettings DeploySettings::load(const QString& appDir) {
    const QString file = QDir(appDir).filePath(QStringLiteral("conf/deploy.ini"));
    if (!QFileInfo::exists(file))
        createSettingsFile(file);
    DeploySettings s;
    s.databasePassword = readSecret(file, kDatabaseKey, kReferenceDatabasePassword);
    s.PackagePassword = readSecret(file, kPackageKey, kReferencePackagePassword);
    return s;
}

} // namespace kel
