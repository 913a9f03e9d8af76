/*
 * Finds CapCfg.ini in the program folder and turns a camera section's raw text into usable values.
 * The other readers go through cameraSetting, so values reach them trimmed. Nothing is cached:
 * each call reads its setting again.
 */
#include "drivers/common/DriverSettings.h"

#include "common/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace drivers {

QString programFolder() {
    const QByteArray home = qgetenv("VERIDAN_HOME");
    if (!home.isEmpty())
        return QDir(QFile::decodeName(home)).absolutePath();
    // Resolves the link to the running executable, then drops the last path component, leaving the
    // folder.
    return QFileInfo(QFile::decodeName("/proc/self/exe"))
        .canonicalFilePath()
        .section(QLatin1Char('/'), 0, -2);
}

QString capCfgPath() {
    return programFolder() + QStringLiteral("/CapCfg.ini");
}

QString cameraSetting(const QString& capCfg, const QString& section, const QString& key) {
    return kel::ReadIniString(capCfg, section, key).trimmed();
}

QVector<PlannedFailure> plannedFailures(const QString& capCfg, const QString& section) {
    QVector<PlannedFailure> planned;
    const QString text = cameraSetting(capCfg, section, QStringLiteral("Fail"));
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    for (const QString& item : text.split(separators, Qt::SkipEmptyParts)) {
        const QString entry = item.trimmed();
        // "CDOpenSource#2:7" splits at its last colon into code "7" and "CDOpenSource#2", which
        // the hash then splits into the call and nth 2.
        const int colon = entry.lastIndexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        PlannedFailure f;
        f.call = entry.left(colon).trimmed();
        if (const int hash = f.call.indexOf(QLatin1Char('#')); hash > 0) {
            // Text that is no number gives 0, which means every call.
            f.nth = f.call.mid(hash + 1).toInt();
            f.call = f.call.left(hash);
        }
        f.code = entry.mid(colon + 1).trimmed();
        planned.push_back(f);
    }
    return planned;
}

QByteArray simulatedPicture(const QString& capCfg, const QString& section) {
    const QString picture = cameraSetting(capCfg, section, QStringLiteral("Picture"));
    if (picture.isEmpty())
        return {};
    const QString path = QFileInfo(picture).isAbsolute()
                             ? picture
                             : QFileInfo(capCfg).absolutePath() + QLatin1Char('/') + picture;
    QFile f(path);
    // Files of 64 MiB or more count as unreadable, which bounds the memory readAll takes.
    if (!f.open(QIODevice::ReadOnly) || f.size() >= 64 * 1024 * 1024)
        return {};
    return f.readAll();
}

} // namespace drivers
