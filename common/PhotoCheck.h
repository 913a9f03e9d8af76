#pragma once
// The photo size check: a JPEG file fits when its pixel size is exactly main.ini [pic] x by
// y and its JPEG data is at most size x 1024 bytes.

#include <QByteArray>
#include <QString>

namespace kel {

struct PhotoSize {
    int x = 0;
    int y = 0;
    int size = 0; // kilobytes of 1024 bytes
};

// main.ini [pic]; throws Error with a clear text when a value is missing or not a whole
// number.
PhotoSize ReadPhotoSize();

// What the settings require, for the operator: "114 × 156 像素，不超过 200 KB".
QString RequiredPhotoText(const PhotoSize& size);

// checkPic: true when the JPEG file at path has the configured size. Throws Error when the
// settings are wrong or the file is not a readable JPEG.
bool checkPic(const QString& path);
// The same check on JPEG bytes already read.
bool checkPicData(const QByteArray& jpeg, const PhotoSize& size);

} // namespace kel
