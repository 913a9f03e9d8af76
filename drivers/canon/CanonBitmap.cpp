/*
 * Decodes a JPEG file and writes it as a bitmap through a temporary file.
 */
#include "drivers/canon/CanonBitmap.h"

#include <QFile>
#include <QImageReader>
#include <QSaveFile>

namespace canon {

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
    // Until this succeeds, an earlier BMP of that name stays as it was.
    return out.commit();
}

} // namespace canon
