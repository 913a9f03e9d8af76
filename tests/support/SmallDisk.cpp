/*
 * Mounts a tmpfs in the constructor, detaches it in the destructor and in between fills it to a
 * chosen level. The mounted_ flag is set only after a successful mount, so the destructor leaves
 * the folder alone otherwise. Filling alternates between writing to one filler file and measuring
 * what is left.
 */
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kel::test {

namespace {
QString fillerOf(const QString& folder) {
    return folder + QStringLiteral("/.filler");
}
} // namespace

SmallDisk::SmallDisk(const QString& folder, int sizeKib) : folder_(QDir::cleanPath(folder)) {
    if (geteuid() != 0) {
        whyNot_ = QStringLiteral("the tests do not run as root, so no small disk can be mounted");
        return;
    }
    QDir().mkpath(folder_);
    const QByteArray options = "size=" + QByteArray::number(sizeKib) + "k,mode=0755";
    if (::mount("tmpfs", QFile::encodeName(folder_).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        whyNot_ = QStringLiteral("mounting a tmpfs failed: ") + QString::fromUtf8(strerror(errno));
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk() {
    if (mounted_)
        ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
}

qint64 SmallDisk::freeBytes() const {
    struct statvfs s {};
    if (::statvfs(QFile::encodeName(folder_).constData(), &s) != 0)
        return -1;
    return qint64(s.f_bavail) * qint64(s.f_frsize);
}

bool SmallDisk::leaveFree(qint64 bytes) {
    QFile filler(fillerOf(folder_));
    // Truncating releases the blocks of an earlier call before the free space is measured.
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    filler.flush();
    const QByteArray block(4096, '\0');
    for (qint64 free = freeBytes(); free > bytes; free = freeBytes()) {
        // Rounds write at most 1 MiB. With 8192 bytes free and 5000 to leave, 3192 are written;
        // they take a whole 4096-byte page, so 4096 stay free.
        const qint64 chunk = std::min<qint64>(free - bytes, 1 << 20);
        for (qint64 done = 0; done < chunk; done += block.size())
            if (filler.write(block.constData(), std::min<qint64>(block.size(), chunk - done)) < 0)
                return false;
        // Bytes still in QFile's buffer would not show in the next measurement.
        if (!filler.flush())
            return false;
    }
    return true;
}

} // namespace kel::test
