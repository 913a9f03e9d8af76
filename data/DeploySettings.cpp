#include "data/DeploySettings.h"

#include "common/Error.h"
#include "common/IniFile.h"
#include "common/Messages.h"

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

[[noreturn]] void unreadable(const QString& cause) {
    throw Error(QStringLiteral("无法读取 conf/deploy.ini：") + cause);
}

// A secret is printable text: control characters or undecodable bytes mean the file was
// damaged or written with another encoding, and the value would never open anything.
bool garbled(const QString& value) {
    for (const QChar c : value)
        if (c.category() == QChar::Other_Control || c == QChar::ReplacementCharacter ||
            c.isSurrogate())
            return true;
    return false;
}

QString readSecret(const QString& file, const QString& key) {
    const QString value = ReadIniString(file, kSection, key).trimmed();
    if (value.isEmpty())
        unreadable(QStringLiteral("缺少 [%1] %2").arg(kSection, key));
    if (garbled(value))
        unreadable(QStringLiteral("%1 的值含有无效字符").arg(key));
    return value;
}

// The secrets are for this account only; a file others may read is said once and closed.
void restrictToOwner(const QString& file) {
    constexpr QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup |
                                          QFile::ExeGroup | QFile::ReadOther |
                                          QFile::WriteOther | QFile::ExeOther;
    if (!(QFile::permissions(file) & others))
        return;
    if (!QFile::setPermissions(file, kOwnerOnly))
        throw Error(QStringLiteral("无法设置配置文件权限：") + file);
    ShowAttention(QStringLiteral("conf/deploy.ini 可被其他用户读取，已改为仅本用户可读写。"));
}

} // namespace

DeploySettings DeploySettings::load(const QString& appDir, bool createWhenMissing) {
    const QString file = QDir(appDir).filePath(QStringLiteral("conf/deploy.ini"));
    const QFileInfo info(file);
    if (!info.exists()) {
        if (!createWhenMissing)
            unreadable(QStringLiteral("文件不存在（") + QDir::toNativeSeparators(file) +
                       QStringLiteral("）"));
        createSettingsFile(file);
    }
    if (!QFileInfo(file).isFile())
        unreadable(QStringLiteral("不是文件"));
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            unreadable(f.errorString());
        if (f.size() == 0)
            unreadable(QStringLiteral("文件是空的"));
    }
    restrictToOwner(file);
    DeploySettings s;
    s.databasePassword = readSecret(file, kDatabaseKey);
    s.PackagePassword = readSecret(file, kPackageKey);
    return s;
}

} // namespace kel
