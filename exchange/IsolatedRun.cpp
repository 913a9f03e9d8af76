#include "exchange/IsolatedRun.h"

#include "common/Error.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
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

// The child's reply, or nullopt when it grows past maxBytes or does not end in time.
std::optional<QByteArray> readAll(int fd, const IsolatedLimits& limits) {
    QByteArray bytes;
    char buf[64 * 1024];
    QDeadlineTimer deadline(std::chrono::seconds(limits.seconds));
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            return std::nullopt;
        const int ready = ::poll(&p, 1, int(std::min<qint64>(left, 1000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return bytes;
        if (ready == 0)
            continue;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return bytes;
        if (bytes.size() + n > limits.maxBytes)
            return std::nullopt;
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

QByteArray RunIsolated(const std::function<QByteArray()>& work, const QString& whenCrashed,
                       const IsolatedLimits& limits) {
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
    const std::optional<QByteArray> got = readAll(fds[0], limits);
    ::close(fds[0]);
    if (!got)
        ::kill(child, SIGKILL); // past the limits: its work is not wanted
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const QByteArray reply = got.value_or(QByteArray());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || reply.isEmpty())
        throw Error(whenCrashed);
    if (reply.at(0) == 'E')
        throw Error(QString::fromUtf8(reply.mid(1)));
    return reply.mid(1);
}

} // namespace kel
