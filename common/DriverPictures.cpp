/*
 * Picks the most recently modified of four fixed file names in one folder.
 */
#include "common/DriverPictures.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace kel {

QString NewestDriverPicture(const QString& folder) {
    const QDir dir(folder);
    QString newest;
    QDateTime newestTime;
    for (const char* name : {"FullImg.BMP", "fullimg.bmp", "Fullimg.bmp", "FullImg.JPG"}) {
        const QFileInfo info(dir.filePath(QString::fromLatin1(name)));
        if (!info.isFile())
            continue;
        // The comparison is strict, so on equal times the name earlier in the list is kept.
        if (newest.isEmpty() || info.lastModified() > newestTime) {
            newest = info.absoluteFilePath();
            newestTime = info.lastModified();
        }
    }
    return newest;
}

} // namespace kel
