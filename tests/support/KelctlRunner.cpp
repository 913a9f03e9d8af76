/*
 * Runs commands inside the test process or as child processes, and stops child processes at a
 * chosen time or system call. The in-process path borrows std::cin and collects output in a
 * temporary file, while the others work through QProcess. Holding the writer lock relies on the
 * flock tool and killing at a call on strace. Ask straceKills() before using runKilledAtCall(),
 * whose false also covers a strace that did not start.
 */
#include "support/KelctlRunner.h"

#include "cli/KelctlCommands.h"
#include "common/Error.h"
#include "data/WriterLock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>

namespace kel::test {

int runKelctl(const QStringList& args, QString* out, const std::string& input) {
    std::istringstream in(input);
    // Puts the old buffer back even when parsing or the command throws. It is declared after the
    // input stream and so destroyed before it, which keeps std::cin from pointing at a dead
    // buffer.
    struct RestoreCin {
        std::streambuf* old;
        ~RestoreCin() { std::cin.rdbuf(old); }
    } restore{std::cin.rdbuf(in.rdbuf())};
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
    const int status = cli::runCommand(cli::parseOptions(args), file.get());
    // The command left the position at the end of its output; reading after writing on one stream
    // also needs this repositioning.
    std::rewind(file.get());
    QByteArray bytes;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, file.get())) > 0;)
        bytes.append(buf, qsizetype(n));
    if (out)
        *out = QString::fromUtf8(bytes);
    return status;
}

ProgramRun runProgram(const QString& program, const QStringList& args, const QByteArray& input,
                      const QString& workingDir) {
    QProcess process;
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start(program, args);
    ProgramRun run;
    if (!process.waitForStarted()) {
        run.err = QStringLiteral("cannot start ") + program + QStringLiteral(": ") +
                  process.errorString();
        return run;
    }
    process.write(input);
    // The channel closes once the pending input is written, so a program that reads to end of file
    // can finish.
    process.closeWriteChannel();
    // After two minutes without an end, the output so far is still returned, with the status left
    // at -1.
    const bool finished = process.waitForFinished(120000);
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    if (finished && process.exitStatus() == QProcess::NormalExit)
        run.status = process.exitCode();
    else
        process.kill();
    return run;
}

bool runInterrupted(QProcess& process, const QString& program, const QStringList& args,
                    int delayMs) {
    process.start(program, args);
    if (!process.waitForStarted())
        return false;
    if (delayMs >= 0) {
        // A delay of 0 has already expired here, so the kill follows the start directly.
        const QDeadlineTimer until(delayMs);
        while (!until.hasExpired() && process.state() != QProcess::NotRunning) {
            // Handling events also lets QProcess notice an early end, which stops the loop before
            // the delay is over.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        process.kill(); // SIGKILL
    }
    // A run that ended before its kill is already finished.
    return process.state() == QProcess::NotRunning || process.waitForFinished(120000);
}

bool holdWriterLock(QProcess& holder, const QString& lockFile) {
    // -o: the lock stays with flock itself, so killing it releases the lock.
    holder.start(QStringLiteral("flock"),
                 {QStringLiteral("-o"), lockFile, QStringLiteral("sleep"), QStringLiteral("60")});
    if (!holder.waitForStarted())
        return false;
    // The holder has the lock once a lock of ours is refused.
    for (int tries = 0; tries < 500; ++tries) {
        // A probe that succeeds gives the lock back at the end of its try, so flock, which waits
        // for it, can take it. With 10 ms between 500 tries, this gives up after about 5 seconds.
        try {
            WriterLock probe(lockFile);
        } catch (const Error&) {
            return true;
        }
        QThread::msleep(10);
    }
    return false;
}

bool straceKills() {
    // Tried once per test process; later calls reuse the answer.
    static const bool kills = [] {
        QProcess p;
        p.start(QStringLiteral("strace"),
                {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                 QStringLiteral("/dev/null"), QStringLiteral("-e"),
                 QStringLiteral("inject=getpid:signal=SIGKILL:when=1"), QStringLiteral("sh"),
                 QStringLiteral("-c"), QStringLiteral("echo $$")});
        // strace ends itself with the signal that killed its program, so a working injection shows
        // as a crash exit.
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::CrashExit;
    }();
    return kills;
}

bool runKilledAtCall(const QString& calls, int n, const QString& program, const QStringList& args,
                     int* exitCode, QString* err) {
    QProcess p;
    // The leak checker stops the program's threads with ptrace at its exit, which a program
    // already traced cannot do; the same runs untraced are checked for leaks elsewhere.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Options are separated by colons and a later one wins, so the addition overrides an earlier
    // detect_leaks.
    if (env.contains(QStringLiteral("ASAN_OPTIONS")))
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("strace"),
            QStringList{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                        QStringLiteral("/dev/null"), QStringLiteral("-e"),
                        QStringLiteral("inject=%1:signal=SIGKILL:when=%2").arg(calls).arg(n),
                        program} +
            args);
    // Here exitCode and err stay untouched.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    if (exitCode)
        *exitCode = p.exitCode();
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit;
}

} // namespace kel::test
