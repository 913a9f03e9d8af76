/*
 * Keeps one picture file at a time in a private temporary folder, which is created at the first
 * write and removed with this object.
 */
#include "drivers/dc4800/ShotFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

namespace fotrix::server {

QString ShotFolder::write(const QByteArray& jpeg) {
    if (!dir_ || !dir_->isValid()) {
        dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kel-dc4800-XXXXXX"));
        if (!dir_->isValid())
            return {};
    }
    QDir dir(dir_->path());
    for (const QString& left : dir.entryList(QDir::Files | QDir::Hidden))
        dir.remove(left);
    QTemporaryFile shot(dir.filePath(QStringLiteral("shot-XXXXXX.jpg")));
    // The file must outlive this local object, since the caller gets just its path.
    shot.setAutoRemove(false);
    if (!shot.open() || shot.write(jpeg) != jpeg.size() || !shot.flush()) {
        shot.remove();
        return {};
    }
    return shot.fileName();
}

} // namespace fotrix::server
