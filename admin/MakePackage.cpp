// kel_make_package FOLDER ARCHIVE: zips the package files of FOLDER into ARCHIVE, encrypted
// with the package password of the program folder (VERIDAN_HOME), as the central system
// issues them. Used to give a demo program folder a package to initialise from.

#include "common/AppPaths.h"
#include "common/Error.h"
#include "common/PackageArchive.h"
#include "data/DeploySettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fputs("用法：kel_make_package 文件夹 压缩文件\n", stderr);
        return 2;
    }
    try {
        // The archive keeps the files' paths relative to the folder, which holds only when
        // the folder is given absolute: a relative one would be walked relative to itself.
        const QFileInfo folder(args[1]);
        if (!folder.isDir())
            throw kel::Error(QStringLiteral("文件夹 %1 不存在").arg(args[1]));
        const QString archive = QFileInfo(args[2]).absoluteFilePath();
        if (!QDir().mkpath(QFileInfo(archive).absolutePath()))
            throw kel::Error(
                QStringLiteral("无法创建文件夹 %1").arg(QFileInfo(archive).absolutePath()));
        const kel::DeploySettings settings = kel::DeploySettings::load(kel::AppPath());
        kel::ZipFolder(folder.absoluteFilePath(), archive, settings.PackagePassword);
        std::fputs(("参数包已写入：" + args[2] + QLatin1Char('\n')).toUtf8().constData(), stdout);
        return 0;
    } catch (const std::exception& e) {
        std::fputs(
            ("kel_make_package: " + kel::errorText(e) + QLatin1Char('\n')).toUtf8().constData(),
            stderr);
        return 1;
    }
}
