#include "common/CheckedFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace kel {

CheckedFile::~CheckedFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool CheckedFile::open(OpenMode mode) {
    if (fd_ >= 0 || (mode & ReadOnly) || !(mode & WriteOnly))
        return false;
    fd_ = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                 0644);
    if (fd_ < 0) {
        failure_ = errno;
        return false;
    }
    return QIODevice::open(mode | Unbuffered);
}

void CheckedFile::close() {
    QIODevice::close();
    if (fd_ >= 0 && ::close(std::exchange(fd_, -1)) != 0 && failure_ == 0)
        failure_ = errno;
}

qint64 CheckedFile::writeData(const char* data, qint64 length) {
    if (failure_ != 0)
        return -1;
    for (qint64 done = 0; done < length;) {
        const ssize_t n = ::write(fd_, data + done, size_t(length - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failure_ = n < 0 ? errno : EIO;
            return -1;
        }
        done += n;
    }
    return length;
}

} // namespace kel
