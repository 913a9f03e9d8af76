#pragma once
// One writer per program folder. Kel and kelctl take an exclusive advisory lock (flock) on
// Data/bmk.lock for every operation that writes the working database; a second program gets
// kWriterBusyText at once and changes nothing. The system drops the lock of a process that
// was killed, so no stale marker can block the folder.

#include <QString>

namespace kel {

inline const QString kWriterBusyText = QStringLiteral("另一个程序正在使用该数据库，请稍后再试");

class WriterLock {
public:
    // Holds nothing.
    WriterLock() = default;
    // Takes the lock on lockFile (created when missing). Inside one process the lock is
    // shared: an operation may take it again while an outer one holds it. Throws Error with
    // kWriterBusyText when another process holds it, or a text naming the file when the
    // lock file cannot be opened.
    explicit WriterLock(const QString& lockFile);
    ~WriterLock();
    WriterLock(WriterLock&& other) noexcept;
    WriterLock& operator=(WriterLock&& other) noexcept;
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

    bool holds() const { return !file_.isEmpty(); }
    // True while this process holds the lock on lockFile.
    static bool heldHere(const QString& lockFile);

private:
    void release();
    QString file_;
};

} // namespace kel
