// kel_make_package FOLDER ARCHIVE: zips the package files of FOLDER into ARCHIVE, encrypted
// with the package password of the program folder (VERIDAN_HOME), as the central system
// issues them. Used to give a demo program folder a package to initialise from.

#include "admin/PackageArchive.h"
#include "common/AppPaths.h"
#include "common/Error.h"
#include "data/DeploySettings.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fputs("usage: kel_make_package FOLDER ARCHIVE\n", stderr);
        return 2;
    }
    try {
        QDir().mkpath(QFileInfo(args[2]).absolutePath());
        const kel::DeploySettings settings = kel::DeploySettings::load(kel::AppPath());
        kel::ZipFolder(args[1], args[2], settings.PackagePassword);
        std::fputs(("package written: " + args[2] + QLatin1Char('\n')).toUtf8().constData(),
                   stdout);
        return 0;
    } catch (const std::exception& e) {
        std::fputs(
            ("kel_make_package: " + kel::errorText(e) + QLatin1Char('\n')).toUtf8().constData(),
            stderr);
        return 1;
    }
}
