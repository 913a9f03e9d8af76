#include "app/ProgramFolder.h"

#include "capture/DriverContract.h"
#include "common/Error.h"
#include "common/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kel {

namespace {

struct IniDefault {
    const char* section;
    const char* key;
    const char* value;
};

void writeDefaults(const QString& file, std::initializer_list<IniDefault> values) {
    if (QFileInfo::exists(file))
        return;
    for (const IniDefault& v : values)
        WriteIniString(file, QLatin1String(v.section), QLatin1String(v.key),
                       QString::fromUtf8(v.value));
}

// A file the program ships (a resource under ":/defaults/"), written out when missing.
void writeShipped(const QDir& dir, const QString& relative) {
    const QString target = dir.filePath(relative);
    if (QFileInfo::exists(target))
        return;
    if (!QFile::copy(QStringLiteral(":/defaults/") + relative, target))
        throw Error(QStringLiteral("无法写入文件：") + target);
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                      QFile::ReadOther);
}

} // namespace

void PrepareProgramFolder(const QString& appDir) {
    QDir dir(appDir);
    for (const char* sub : {"Data", "conf", "initinfo", "tmp"})
        dir.mkpath(QLatin1String(sub));
    // The photo size is an installation setting; the defaults are the portrait every camera
    // path cuts, so a portrait saved as a file is accepted as it is from the camera.
    const QByteArray x = QByteArray::number(capture::kPortraitWidth);
    const QByteArray y = QByteArray::number(capture::kPortraitHeight);
    const QByteArray kb = QByteArray::number(capture::kPortraitMaxKilobytes);
    writeDefaults(dir.filePath(QStringLiteral("main.ini")), {{"user", "name", ""},
                                                             {"print", "preview", "True"},
                                                             {"print", "showDlg", "False"},
                                                             {"pic", "x", x.constData()},
                                                             {"pic", "y", y.constData()},
                                                             {"pic", "size", kb.constData()}});
    writeDefaults(dir.filePath(QStringLiteral("CapCfg.ini")),
                  {{"CaptureCfg", "CapIndex", "0"}, {"CaptureCfg", "CapCfgFile", ""}});
    writeShipped(dir, QStringLiteral("conf/FieldConf.xml"));
    // The report templates: a site's own (fitted to its paper) are never replaced.
    for (const char* name : {"PrintCard.fr3", "cns.fr3", "gxcns.fr3"})
        writeShipped(dir, QLatin1String(name));
    // The element mappings of the exchange XML sent to and received from the central system.
    writeShipped(dir, QStringLiteral("conf/datatoweb"));
    writeShipped(dir, QStringLiteral("conf/webtodata"));
}

} // namespace kel
