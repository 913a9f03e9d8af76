#pragma once
// Bitmap pieces the camera drivers share: little-endian fields, 24-bit BMP file images, and
// the picture every simulated camera shoots.

#include <QByteArray>
#include <QImage>

#include <cstdint>

namespace drivers {

void putLe16(char* p, std::uint16_t v);
void putLe32(char* p, std::uint32_t v);
std::uint16_t getLe16(const char* p);
std::uint32_t getLe32(const char* p);

// The image as a BMP file image: 14-byte file header, 40-byte info header, 24-bit pixels
// bottom-up, rows padded to 4 bytes.
QByteArray bmpFileImage(const QImage& image);

// The 14-byte file header of a BMP: "BM", file size, two zero reserved words, pixel offset.
QByteArray bmpFileHeader(std::uint32_t fileSize, std::uint32_t pixelOffset);

// The JPEG of the portrait the simulated cameras shoot (bundled with the drivers).
QByteArray simulatedPortrait();

} // namespace drivers
