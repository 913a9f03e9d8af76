/*
 * Gathers written bytes in memory and passes them to a POSIX descriptor in blocks, keeping the
 * first errno met. The last partial block leaves in close(), so failure() is conclusive only after
 * that call.
 */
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
    flushBuffer();
    QIODevice::close();
    // The exchange resets fd_ first, so neither a second close() nor the destructor closes the
    // descriptor again.
    if (fd_ >= 0 && ::close(std::exchange(fd_, -1)) != 0 && failure_ == 0)
        failure_ = errno;
}

qint64 CheckedFile::writeData(const char* data, qint64 length) {
    if (failure_ != 0)
        return -1;
    buffer_.append(data, std::size_t(length));
    if (buffer_.size() >= kBufferBytes && !flushBuffer())
        return -1;
    return length;
}

bool CheckedFile::flushBuffer() {
    for (std::size_t done = 0; done < buffer_.size() && failure_ == 0;) {
        // A write may be partial: if 40000 of 65536 bytes are taken, the next round offers the
        // remaining 25536.
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            failure_ = n < 0 ? errno : EIO;
        else
            done += std::size_t(n);
    }
    buffer_.clear();
    return failure_ == 0;
}

} // namespace kel
