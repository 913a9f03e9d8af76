#include "common/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace kel {

QString AppPath() {
    // Tests and the run script point the program at a folder of their own.
    const QByteArray home = qgetenv("VERIDAN_HOME");
    QString dir = home.isEmpty() ? QCoreApplication::applicationDirPath()
                                 : QDir(QFile::decodeName(home)).absolutePath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString AppFile(const QString& relative) {
    return AppPath() + relative;
}

} // namespace kel
