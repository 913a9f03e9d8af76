/*
 * Forks a child to run the work under an address-space and a time limit, then turns the way the
 * child ended into a BoundedOutcome. The exit status carries the kind of result, and a pipe
 * carries the text of a refusal. The parent drains the pipe before it collects the child.
 */
#include "support/BoundedRun.h"

#include "common/Error.h"

#include <QByteArray>

#include <csignal>
#include <new>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kel::test {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

enum ChildStatus { kFinished = 0, kRefused = 10, kOutOfMemory = 11, kOther = 12 };

// A pipe may take fewer bytes than offered, so each round continues at the first unsent one; an
// error stops the loop and leaves the message cut short.
void writeAll(int fd, const QByteArray& bytes) {
    qsizetype at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
        if (n <= 0)
            return;
        at += n;
    }
}

} // namespace

bool memoryBounded() {
    return !kAddressSanitizer;
}

BoundedOutcome runBounded(const std::function<void()>& work, qint64 memoryBytes, int seconds) {
    int fds[2];
    if (::pipe(fds) != 0)
        return {BoundedOutcome::OutOfBounds, QStringLiteral("no pipe")};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        if (memoryBounded()) {
            const rlimit limit{rlim_t(memoryBytes), rlim_t(memoryBytes)};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        ::alarm(unsigned(seconds)); // SIGALRM ends the child
        int status = kFinished;
        try {
            work();
        } catch (const Error& e) {
            writeAll(fds[1], e.text().toUtf8());
            status = kRefused;
        } catch (const std::bad_alloc&) {
            status = kOutOfMemory;
        } catch (...) {
            status = kOther;
        }
        ::_exit(status);
    }
    ::close(fds[1]);
    QByteArray reply;
    char buffer[4096];
    // End of file comes only once no write end is open, so the parent has to close its own first.
    // Waiting for the child before reading could leave one with a long message stuck on a full
    // pipe.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        reply.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit status to decode, so this case comes first.
    if (WIFSIGNALED(status))
        return {BoundedOutcome::OutOfBounds,
                WTERMSIG(status) == SIGALRM ? QStringLiteral("more than %1 s").arg(seconds)
                                            : QStringLiteral("signal %1").arg(WTERMSIG(status))};
    switch (WEXITSTATUS(status)) {
    case kFinished:
        return {BoundedOutcome::Finished, {}};
    case kRefused:
        return {BoundedOutcome::Refused, QString::fromUtf8(reply)};
    // The shift rounds down to whole MB: 268435456 bytes read as 256.
    case kOutOfMemory:
        return {BoundedOutcome::OutOfBounds,
                QStringLiteral("more than %1 MB").arg(memoryBytes >> 20)};
    default:
        return {BoundedOutcome::OutOfBounds,
                QStringLiteral("exit status %1").arg(WEXITSTATUS(status))};
    }
}

} // namespace kel::test
