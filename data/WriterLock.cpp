/*
 * Takes a non-blocking exclusive flock and shares it inside the process through a map from
 * absolute path to descriptor and holder count. Constructing a lock adds a holder; release(),
 * reached from the destructor and from move assignment, removes one, and the last holder closes
 * the descriptor.
 */
#include "data/WriterLock.h"

#include "common/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <unistd.h>

namespace kel {

namespace {

// flock belongs to an open file description: a second open() of the same file in this
// process would conflict with the first, so the process keeps one descriptor per file and
// counts its holders.
struct Held {
    int fd = -1;
    int holders = 0;
};

std::map<QString, Held>& heldLocks() {
    static std::map<QString, Held> locks;
    return locks;
}

// Relative and absolute spellings of one path must give the same key, or the second would open the
// file again and conflict with the first.
QString keyOf(const QString& lockFile) {
    return QFileInfo(lockFile).absoluteFilePath();
}

} // namespace

WriterLock::WriterLock(const QString& lockFile) {
    const QString key = keyOf(lockFile);
    auto& locks = heldLocks();
    if (auto it = locks.find(key); it != locks.end()) {
        ++it->second.holders;
        file_ = key;
        return;
    }
    const QByteArray native = QFile::encodeName(key);
    // O_CLOEXEC keeps a started program from inheriting the descriptor, which would hold the lock
    // after this process closed it.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw Error(QStringLiteral("无法打开锁文件 %1：%2")
                        .arg(QDir::toNativeSeparators(key), QString::fromLocal8Bit(std::strerror(errno))));
    int rc;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Saved first, because close() may overwrite errno.
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            throw Error(kWriterBusyText);
        throw Error(QStringLiteral("无法锁定 %1：%2")
                        .arg(QDir::toNativeSeparators(key), QString::fromLocal8Bit(std::strerror(err))));
    }
    locks[key] = Held{fd, 1};
    file_ = key;
}

WriterLock::~WriterLock() {
    release();
}

// The source is left empty, so its destructor releases nothing and the holder count stays right.
WriterLock::WriterLock(WriterLock&& other) noexcept : file_(std::exchange(other.file_, {})) {}

WriterLock& WriterLock::operator=(WriterLock&& other) noexcept {
    if (this != &other) {
        release();
        file_ = std::exchange(other.file_, {});
    }
    return *this;
}

bool WriterLock::heldHere(const QString& lockFile) {
    return heldLocks().count(keyOf(lockFile)) > 0;
}

void WriterLock::release() {
    if (file_.isEmpty())
        return;
    auto& locks = heldLocks();
    if (auto it = locks.find(file_); it != locks.end() && --it->second.holders == 0) {
        ::close(it->second.fd); // closing the last descriptor drops the lock
        locks.erase(it);
    }
    file_.clear();
}

} // namespace kel
