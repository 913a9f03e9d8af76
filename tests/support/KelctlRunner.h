#pragma once
// Runs kelctl command lines for tests: as a separate program (what an operator runs, with
// its exit status, its two output streams and nothing shared with the test), or inside the
// test process, where the test's scripted services see what the command asks.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>

namespace kel::test {

// Returns the command's exit status; out receives what it printed, input is its standard
// input. Errors of the command line throw as in kelctl.
int runKelctl(const QStringList& args, QString* out = nullptr, const std::string& input = {});

// What a program run left: its exit status (-1 when it crashed or did not finish) and
// what it wrote to standard output and standard error.
struct ProgramRun {
    int status = -1;
    QString out;
    QString err;
};

// Runs program with args in workingDir (the test's own when empty), with input on its
// standard input, then closed.
ProgramRun runProgram(const QString& program, const QStringList& args, const QByteArray& input = {},
                      const QString& workingDir = {});

// Starts program with args in process and kills it (SIGKILL) after delayMs, or lets it run to
// its end when delayMs is negative; returns once it has ended (false when it could not be
// started or did not end). Events are processed while it runs.
bool runInterrupted(QProcess& process, const QString& program, const QStringList& args,
                    int delayMs);

// Starts a process that holds the writer lock on lockFile, as another writing program does,
// until holder is killed; returns once the lock is held (false when it could not be started
// or did not take the lock).
bool holdWriterLock(QProcess& holder, const QString& lockFile);

// Whether strace can run programs here and kill them at a chosen system call.
bool straceKills();

// Runs program with args under strace, which kills it (SIGKILL) on entering the n-th call of
// any system call in calls (a strace set, "rename,renameat"); returns once it has ended,
// true when it ran to its end without being killed. exitCode receives its status then.
bool runKilledAtCall(const QString& calls, int n, const QString& program, const QStringList& args,
                     int* exitCode = nullptr, QString* err = nullptr);

} // namespace kel::test
