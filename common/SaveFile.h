#pragma once
// Committing a QSaveFile so that a full disk shows, and saying so. QSaveFile::commit() reports
// success when the bytes it still held in its buffer could not be written, and puts the empty or
// short file under the name: a settings file of a few hundred bytes would be replaced by nothing.
// Flushed first, the failure shows, and the file not committed is dropped with the QSaveFile.

#include <QSaveFile>
#include <QString>

namespace kel {

// What the operator reads of a write refused for want of space.
inline const QString kDiskFullText = QStringLiteral("磁盘空间不足");

// The cause of a failed write through Qt, a full disk in the operator's words.
inline QString fileErrorText(const QFileDevice& file) {
    return file.error() == QFileDevice::ResourceError ? kDiskFullText : file.errorString();
}

inline bool commitWhole(QSaveFile& file) {
    if (file.flush())
        return file.commit();
    // A write the disk took only in part leaves no cause behind; trying the rest once more
    // meets the refusal itself, which fileErrorText then says.
    file.flush();
    return false;
}

} // namespace kel
