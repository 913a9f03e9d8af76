/*
 * Empties a path and creates the folder on construction, then clears it again on destruction
 * through the same remove().
 */
#include "common/ScratchFolder.h"

#include "common/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kel {

bool ScratchFolder::remove(const QString& path) {
    const QFileInfo info(path);
    // Links are tested first because exists() follows them: a link whose target is gone would pass
    // for nothing there.
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        return QFile::remove(path);
    if (!info.exists())
        return true;
    // removeRecursively deletes links found inside without entering them.
    return QDir(path).removeRecursively();
}

ScratchFolder::ScratchFolder(const QString& path) : path_(QFileInfo(path).absoluteFilePath()) {
    if (!remove(path_) || !QDir().mkpath(path_) || !QDir(path_).isEmpty())
        throw Error(QStringLiteral("无法准备临时文件夹 ") + QDir::toNativeSeparators(path_));
}

ScratchFolder::~ScratchFolder() {
    remove(path_);
}

} // namespace kel
