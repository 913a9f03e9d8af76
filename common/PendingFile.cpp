#include "common/PendingFile.h"

#include "common/Error.h"
#include "common/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

// Holds the lock of one folder or file: exclusive, waiting for it or not.
class FileLock {
public:
    FileLock(const QString& path, bool wait) {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FileLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return fd_ >= 0; }
    // Keeps the lock beyond this object; the caller closes the descriptor.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

// A part's name: ".NAME." + six characters + ".part".
QString partPrefix(const QFileInfo& target) {
    return QStringLiteral(".") + target.fileName() + QLatin1Char('.');
}
const QLatin1String kPartSuffix(".part");

// Removes the parts of this target whose writers are gone (killed): nobody holds their lock.
// Called with the folder locked. Names are compared as they are: a target's name may hold
// characters that a wildcard pattern would read as wildcards.
void sweepStaleParts(const QFileInfo& target) {
    const QDir dir(target.absolutePath());
    const QString prefix = partPrefix(target);
    const QStringList entries = dir.entryList(
        QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& name : entries) {
        if (name.size() != prefix.size() + 6 + kPartSuffix.size() || !name.startsWith(prefix) ||
            !name.endsWith(kPartSuffix))
            continue;
        const QString part = dir.filePath(name);
        if (!FileLock(part, false).held())
            continue;
        if (QFileInfo(part).isDir())
            QDir(part).removeRecursively();
        else
            QFile::remove(part);
        QFile::remove(part + QStringLiteral("-journal"));
    }
}

// Sweeps the stale parts of the target and makes a new one, locked: the folder's lock keeps
// another writer's sweep away until the new part is held.
template <typename Make> int makeLockedPart(const QFileInfo& target, Make make) {
    const FileLock folder(target.absolutePath(), true);
    if (folder.held())
        sweepStaleParts(target);
    const QString part = make(target.absolutePath() + QLatin1Char('/') + partPrefix(target) +
                              QStringLiteral("XXXXXX") + kPartSuffix);
    FileLock own(part, true);
    return own.release();
}

} // namespace

QString PendingFile::told(const QString& text) const {
    QString named = text;
    return named.replace(QDir::toNativeSeparators(path_), QDir::toNativeSeparators(target_));
}

QString systemErrorText(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return kDiskFullText;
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
    lock_ = makeLockedPart(info, [&](const QString& pattern) {
        QTemporaryFile file(pattern);
        file.setAutoRemove(false);
        if (!file.open())
            throw Error(
                QStringLiteral("无法写入文件 %1：%2").arg(native(target_), file.errorString()));
        ::fchmod(file.handle(), ordinaryMode());
        path_ = file.fileName();
        return path_;
    });
}

PendingFile::~PendingFile() {
    if (!committed_) {
        QFile::remove(path_);
        // A database written here may have left its rollback journal.
        QFile::remove(path_ + QStringLiteral("-journal"));
    }
    if (lock_ >= 0)
        ::close(lock_);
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

PendingFolder::PendingFolder(const QString& target) {
    const QFileInfo info(QFileInfo(target).absoluteFilePath());
    targetFolder_ = info.absolutePath();
    lock_ = makeLockedPart(info, [&](const QString& pattern) {
        QTemporaryDir dir(pattern);
        dir.setAutoRemove(false);
        if (!dir.isValid())
            throw Error(QStringLiteral("无法写入文件夹 %1：%2")
                            .arg(native(info.absolutePath()), dir.errorString()));
        path_ = dir.path();
        return path_;
    });
}

QString PendingFolder::told(const QString& text) const {
    QString named = text;
    return named.replace(QDir::toNativeSeparators(path_ + QLatin1Char('/')),
                         QDir::toNativeSeparators(targetFolder_ + QLatin1Char('/')));
}

PendingFolder::~PendingFolder() {
    QDir(path_).removeRecursively();
    if (lock_ >= 0)
        ::close(lock_);
}

} // namespace kel
