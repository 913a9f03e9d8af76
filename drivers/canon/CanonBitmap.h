#pragma once
// 24-bit uncompressed bottom-up bitmaps: the preview frames and "FullImg.BMP".

#include <QByteArray>
#include <QImage>
#include <QString>

namespace canon {

// The image as a BMP file image: 14-byte file header, 40-byte info header, 24-bit pixels
// bottom-up, rows padded to 4 bytes.
QByteArray bmpFileImage(const QImage& image);

// Converts the JPEG file to a 24-bit BMP file; false when the JPEG cannot be read or the BMP
// cannot be written (a half-written BMP is removed).
bool jpegToBmp(const QString& jpegPath, const QString& bmpPath);

} // namespace canon
