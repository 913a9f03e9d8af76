#pragma once
// 24-bit uncompressed bottom-up bitmaps: the preview frames and "FullImg.BMP".

#include "drivers/common/DriverBitmap.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace canon {

using drivers::bmpFileImage;

// Converts the JPEG file to a 24-bit BMP file; false when the JPEG cannot be read or the BMP
// cannot be written (a half-written BMP is removed).
bool jpegToBmp(const QString& jpegPath, const QString& bmpPath);

} // namespace canon
