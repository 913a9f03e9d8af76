#include "common/PhotoCheck.h"

#include "common/AppPaths.h"
#include "common/Error.h"
#include "common/IniFile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace kel {

namespace {

int readSetting(const QString& key) {
    const QString text =
        ReadIniString(AppFile(QStringLiteral("main.ini")), QStringLiteral("pic"), key).trimmed();
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        throw Error(QStringLiteral("main.ini 中照片大小设置 [pic] %1 的值“%2”不是整数，"
                                   "请先设置照片大小")
                        .arg(key, text));
    return value;
}

} // namespace

PhotoSize ReadPhotoSize() {
    PhotoSize s;
    s.x = readSetting(QStringLiteral("x"));
    s.y = readSetting(QStringLiteral("y"));
    s.size = readSetting(QStringLiteral("size"));
    return s;
}

QString RequiredPhotoText(const PhotoSize& size) {
    return QStringLiteral("%1 × %2 像素，不超过 %3 KB").arg(size.x).arg(size.y).arg(size.size);
}

bool checkPicData(const QByteArray& jpeg, const PhotoSize& size) {
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    // The size from the JPEG's header: a picture too large to decode is of the wrong size,
    // not a reason to stop.
    const QSize pixels = reader.canRead() ? reader.size() : QSize();
    if (!pixels.isValid())
        throw Error(QStringLiteral("不是可读的JPEG图片"));
    // The JPEG data is kept as it is (never re-encoded), so its size is the file's.
    return pixels == QSize(size.x, size.y) && qint64(jpeg.size()) <= qint64(size.size) * 1024;
}

bool checkPic(const QString& path) {
    const PhotoSize size = ReadPhotoSize();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("无法打开文件 ") + path);
    return checkPicData(file.readAll(), size);
}

} // namespace kel
