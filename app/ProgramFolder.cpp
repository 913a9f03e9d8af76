#include "app/ProgramFolder.h"

#include "app/common/IniFile.h"

#include <QDir>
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

} // namespace

void PrepareProgramFolder(const QString& appDir) {
    QDir dir(appDir);
    for (const char* sub : {"Data", "conf", "initinfo", "tmp"})
        dir.mkpath(QLatin1String(sub));
    // The photo size is an installation setting; these are the certificate photo's.
    writeDefaults(dir.filePath(QStringLiteral("main.ini")), {{"user", "name", ""},
                                                             {"print", "preview", "True"},
                                                             {"print", "showDlg", "False"},
                                                             {"pic", "x", "358"},
                                                             {"pic", "y", "441"},
                                                             {"pic", "size", "40"}});
    writeDefaults(dir.filePath(QStringLiteral("CapCfg.ini")),
                  {{"CaptureCfg", "CapIndex", "0"}, {"CaptureCfg", "CapCfgFile", ""}});
}

} // namespace kel
