/*
 * Builds 24-bit BMP data field by field at fixed byte offsets, so neither the machine's byte order
 * nor struct padding can affect the result. putLe16 and putLe32 write the fields, and getLe16 and
 * getLe32 read them back.
 */
#include "drivers/common/DriverBitmap.h"

#include <QFile>

#include <cstring>

namespace drivers {

void putLe16(char* p, std::uint16_t v) {
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}

void putLe32(char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}

std::uint16_t getLe16(const char* p) {
    // The uint8_t casts keep a byte such as 0x80 from being sign-extended where char is signed.
    return std::uint16_t(std::uint8_t(p[0]) | (std::uint8_t(p[1]) << 8));
}

std::uint32_t getLe32(const char* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | std::uint8_t(p[i]);
    return v;
}

QByteArray bmpFileImage(const QImage& source) {
    // BMP stores each pixel as blue, green, red, so after this conversion rows can be copied
    // whole.
    const QImage image = source.convertToFormat(QImage::Format_BGR888);
    const int width = image.width();
    const int height = image.height();
    // Width 5 gives 15 bytes of pixels: (15 + 3) & ~3 = 16, one padding byte, which stays zero
    // from the buffer's fill.
    const qsizetype stride = (qsizetype(width) * 3 + 3) & ~qsizetype(3);
    const qsizetype pixels = stride * height;
    QByteArray out(54 + pixels, '\0');
    char* h = out.data();
    h[0] = 'B';
    h[1] = 'M';
    putLe32(h + 2, quint32(out.size()));
    putLe32(h + 10, 54);
    putLe32(h + 14, 40);
    putLe32(h + 18, quint32(width));
    putLe32(h + 22, quint32(height)); // positive: bottom-up
    putLe16(h + 26, 1);
    putLe16(h + 28, 24);
    putLe32(h + 34, quint32(pixels));
    putLe32(h + 38, 2835); // 72 dpi
    putLe32(h + 42, 2835);
    for (int y = 0; y < height; ++y)
        std::memcpy(h + 54 + stride * (height - 1 - y), image.constScanLine(y), size_t(width) * 3);
    return out;
}

QByteArray bmpFileHeader(std::uint32_t fileSize, std::uint32_t pixelOffset) {
    QByteArray h(14, '\0');
    h[0] = 'B';
    h[1] = 'M';
    putLe32(h.data() + 2, fileSize);
    putLe32(h.data() + 10, pixelOffset);
    return h;
}

QByteArray simulatedPortrait() {
    QFile f(QStringLiteral(":/drivers/portrait.jpg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace drivers
