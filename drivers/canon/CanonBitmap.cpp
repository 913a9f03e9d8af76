#include "drivers/canon/CanonBitmap.h"

#include <QFile>
#include <QImageReader>
#include <QSaveFile>

#include <cstring>

namespace canon {

namespace {
void put16(char* p, quint16 v) {
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}
void put32(char* p, quint32 v) {
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}
} // namespace

QByteArray bmpFileImage(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_BGR888);
    const int width = image.width();
    const int height = image.height();
    const qsizetype stride = (qsizetype(width) * 3 + 3) & ~qsizetype(3);
    const qsizetype pixels = stride * height;
    QByteArray out(54 + pixels, '\0');
    char* h = out.data();
    h[0] = 'B';
    h[1] = 'M';
    put32(h + 2, quint32(out.size()));
    put32(h + 10, 54);
    put32(h + 14, 40);
    put32(h + 18, quint32(width));
    put32(h + 22, quint32(height)); // positive: bottom-up
    put16(h + 26, 1);
    put16(h + 28, 24);
    put32(h + 34, quint32(pixels));
    put32(h + 38, 2835); // 72 dpi
    put32(h + 42, 2835);
    for (int y = 0; y < height; ++y)
        std::memcpy(h + 54 + stride * (height - 1 - y), image.constScanLine(y), size_t(width) * 3);
    return out;
}

bool jpegToBmp(const QString& jpegPath, const QString& bmpPath) {
    QImageReader reader(jpegPath, "jpeg");
    const QImage image = reader.read();
    if (image.isNull())
        return false;
    QSaveFile out(bmpPath);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = bmpFileImage(image);
    if (out.write(bytes) != bytes.size())
        return false;
    return out.commit();
}

} // namespace canon
