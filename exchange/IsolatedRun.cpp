#include "exchange/IsolatedRun.h"

#include "common/Error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kel {

namespace {

bool writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

QByteArray readAll(int fd) {
    QByteArray bytes;
    char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return bytes;
        bytes.append(buf, n);
    }
}

// The child reports one status byte, then its bytes: 'K' the result, 'E' an error's text.
[[noreturn]] void runChild(int out, const std::function<QByteArray()>& work) {
    char status = 'K';
    QByteArray bytes;
    try {
        bytes = work();
    } catch (const std::exception& e) {
        status = 'E';
        bytes = errorText(e).toUtf8();
    } catch (...) {
        status = 'E';
    }
    const bool written = writeAll(out, &status, 1) && writeAll(out, bytes.constData(), bytes.size());
    // No exit handlers, no destructors of the parent's objects: they belong to the parent.
    ::_exit(written ? 0 : 1);
}

} // namespace

QByteArray RunIsolated(const std::function<QByteArray()>& work, const QString& whenCrashed) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw Error(whenCrashed);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw Error(whenCrashed);
    }
    if (child == 0) {
        ::close(fds[0]);
        runChild(fds[1], work);
    }
    ::close(fds[1]);
    const QByteArray reply = readAll(fds[0]);
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || reply.isEmpty())
        throw Error(whenCrashed);
    if (reply.at(0) == 'E')
        throw Error(QString::fromUtf8(reply.mid(1)));
    return reply.mid(1);
}

} // namespace kel
