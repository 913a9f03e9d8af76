#pragma once
// A file that appears under its name only when it is complete. It is written beside its
// target under a name of its own (".NAME.XXXXXX.part", which no user file of ours carries) and
// moved over the target in one step, so a failure, a full disk or a kill at any moment leaves
// the old file or the new one, never a part of either. Not committed, the temporary file is
// removed with this object.

#include <QString>

namespace kel {

class PendingFile {
public:
    // Creates the empty temporary file. Throws Error naming the target when its folder does
    // not exist or cannot take a new file.
    explicit PendingFile(const QString& target);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Where the content is written.
    const QString& path() const { return path_; }
    const QString& target() const { return target_; }

    // Writes the content through to the disk and replaces the target with it (an existing
    // target is replaced, never removed first). Throws Error naming the target.
    void commit();

private:
    QString target_;
    QString path_;
    bool committed_ = false;
};

// The operator's text for a failed system call's errno.
QString systemErrorText(int error);

} // namespace kel
