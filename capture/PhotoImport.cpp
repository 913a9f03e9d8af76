#include "capture/PhotoImport.h"

#include "common/Error.h"
#include "common/PhotoCheck.h"
#include "common/UiServices.h"
#include "data/KelDataModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace kel {

namespace {

QString folderPath(const QString& folder) {
    return folder.isEmpty() ? QDir::rootPath() : folder;
}

// The file of an entry: the folder text and the name joined, as the operator chose them.
QString entryPath(const QString& folder, const QString& entry) {
    QString path = folderPath(folder);
    if (!path.endsWith(QLatin1Char('/')) && !path.endsWith(QDir::separator()))
        path += QLatin1Char('/');
    return path + entry;
}

} // namespace

QStringList PhotoEntries(const QString& folder) {
    const QString path = folderPath(folder);
    if (!QFileInfo(path).isDir())
        throw Error(QStringLiteral("照片目录 %1 不存在").arg(QDir::toNativeSeparators(path)));
    // Only regular files, or links that lead to one: a sub-folder, a FIFO or a device that
    // happens to be named *.jpg is no photo (reading one would hang or never end).
    const QDir dir(path);
    QStringList photos;
    for (const QString& name :
         dir.entryList({QStringLiteral("*.jpg")}, QDir::Files | QDir::Hidden, QDir::Name))
        if (QFileInfo(dir.filePath(name)).isFile())
            photos << name;
    return photos;
}

int ImportPhotos(TkelDataModule& dm, const QString& folder, const QStringList& entries,
                 const std::function<void(const QString& line)>& log) {
    Progress& progress = ui::progress();
    progress.setRange(0, int(entries.size()));
    progress.setValue(0);
    progress.keepAlive();
    if (entries.isEmpty())
        return 0;
    // Nobody else writes the working database while the photos go in; each photo is stored
    // on its own, so what was stored stays when a later file stops the import.
    const WriterLock lock = dm.db().lockForWriting();
    std::optional<PhotoSize> size; // read with the first file, as each file needs it
    int stored = 0;
    for (const QString& entry : entries) {
        const QString path = entryPath(folder, entry);
        if (!size)
            size = ReadPhotoSize();
        // A file over the size limit is not read at all; the others are read once.
        const qint64 limit = qint64(size->size) * 1024;
        const QFileInfo info(path);
        QByteArray bytes;
        bool fits = false;
        try {
            if (!info.isFile())
                throw Error(QStringLiteral("不是普通文件"));
            if (info.size() <= limit) {
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly))
                    throw Error(QStringLiteral("无法打开文件"));
                bytes = file.read(limit + 1);
                fits = checkPicData(bytes, *size);
            }
        } catch (const Error& e) {
            throw Error(QStringLiteral("照片 %1 无法导入：%2，导入已停止")
                            .arg(QDir::toNativeSeparators(path), e.text()));
        }
        if (!fits)
            log(entry + kPhotoSizeMismatch);
        else if (dm.AttachPhotoByFileName(path, bytes))
            ++stored;
        else
            log(entry);
        progress.step();
        progress.keepAlive();
    }
    return stored;
}

} // namespace kel
