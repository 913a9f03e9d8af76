#pragma once
// The work folder of one operation (an extracted package, an export's staging files): it
// starts empty, whatever an earlier, interrupted run left there, and is removed when the
// operation ends, whatever the outcome. Callers hold the program folder's writer lock, so
// no other operation uses the same folder meanwhile.

#include <QString>

namespace kel {

class ScratchFolder {
public:
    // Removes whatever stands at path (a link is removed, never followed) and creates an
    // empty folder there. Throws Error naming the folder when that fails.
    explicit ScratchFolder(const QString& path);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const QString& path() const { return path_; }

    // Removes path and everything below it without following links; true when nothing is
    // left.
    static bool remove(const QString& path);

private:
    QString path_;
};

} // namespace kel
