#pragma once
// A file that appears under its name only when it is complete. It is written beside its
// target under a name of its own (".NAME.XXXXXX.part", which no user file of ours carries) and
// moved over the target in one step, so a failure, a full disk or a kill at any moment leaves
// the old file or the new one, never a part of either. Not committed, the temporary file is
// removed with this object.
//
// A part is locked (flock) while its writer lives. A kill leaves it behind; the next writer of
// the same name removes the parts nobody holds any more. Creating a part and sweeping old
// ones happen under a lock on the folder, so a sweep never takes a part just created.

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

    // A text about writing the part (a full disk met by the engine writing it), with the
    // target's name in place of the part's: the operator knows the file by the name chosen.
    QString told(const QString& text) const;

    // Writes the content through to the disk and replaces the target with it (an existing
    // target is replaced, never removed first). Throws Error naming the target.
    void commit();

private:
    QString target_;
    QString path_;
    int lock_ = -1;
    bool committed_ = false;
};

// A folder of parts that appear beside the target name together ("NAME[1].zip", ...): made as
// ".NAME.XXXXXX.part" in the target's folder, locked and swept like a PendingFile's part, and
// removed with everything in it when this object goes.
class PendingFolder {
public:
    // Throws Error naming the folder when it cannot be made.
    explicit PendingFolder(const QString& target);
    ~PendingFolder();
    PendingFolder(const PendingFolder&) = delete;
    PendingFolder& operator=(const PendingFolder&) = delete;

    const QString& path() const { return path_; }
    // A text about a file written in this folder, with the target's folder in place of this
    // one: the file's name as it will be once moved there.
    QString told(const QString& text) const;

private:
    QString path_;
    QString targetFolder_;
    int lock_ = -1;
};

// The operator's text for a failed system call's errno.
QString systemErrorText(int error);

} // namespace kel
