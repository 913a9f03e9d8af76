#include "common/PendingFile.h"

#include "common/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kel {

namespace {

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

Error writeFailure(const QString& target, int error) {
    return Error(QStringLiteral("无法写入文件 %1：%2").arg(native(target), systemErrorText(error)));
}

// Flushes a file or a folder to the disk; the errno of a failure, or 0.
int syncPath(const QString& path, int flags) {
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int rc = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return rc;
}

// The mode a file created the ordinary way would get (QTemporaryFile makes it 0600).
mode_t ordinaryMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

QString systemErrorText(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘空间不足");
    case EROFS:
        return QStringLiteral("磁盘只读");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入权限");
    case ENOENT:
        return QStringLiteral("文件夹不存在");
    case EISDIR:
        return QStringLiteral("同名的文件夹已经存在");
    case EIO:
        return QStringLiteral("磁盘读写错误");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

PendingFile::PendingFile(const QString& target) : target_(QFileInfo(target).absoluteFilePath()) {
    const QFileInfo info(target_);
    if (!info.dir().exists())
        throw writeFailure(target_, ENOENT);
    if (info.isDir())
        throw writeFailure(target_, EISDIR);
    QTemporaryFile file(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                        QStringLiteral(".XXXXXX.part"));
    file.setAutoRemove(false);
    if (!file.open())
        throw Error(QStringLiteral("无法写入文件 %1：%2").arg(native(target_), file.errorString()));
    path_ = file.fileName();
    ::fchmod(file.handle(), ordinaryMode());
}

PendingFile::~PendingFile() {
    if (committed_)
        return;
    QFile::remove(path_);
    // A database written here may have left its rollback journal.
    QFile::remove(path_ + QStringLiteral("-journal"));
}

void PendingFile::commit() {
    if (const int error = syncPath(path_, O_RDONLY))
        throw writeFailure(target_, error);
    if (QFileInfo(target_).isDir())
        throw writeFailure(target_, EISDIR);
    if (::rename(QFile::encodeName(path_).constData(), QFile::encodeName(target_).constData()) != 0)
        throw writeFailure(target_, errno);
    committed_ = true;
    // The new name itself reaches the disk with its folder.
    syncPath(QFileInfo(target_).absolutePath(), O_RDONLY | O_DIRECTORY);
}

} // namespace kel
