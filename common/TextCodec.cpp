#include "common/TextCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace kel::codec {

QString fromGbk(const QByteArray& bytes) {
    QStringDecoder decoder("GBK");
    return decoder.decode(bytes);
}

QByteArray toGbk(const QString& text) {
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

namespace {

// Number of continuation bytes after a lead byte (-1: not a lead byte), with the lead's
// payload bits and the smallest code point a sequence of that length may carry.
int continuationBytes(unsigned char lead, char32_t& codePoint, char32_t& minimum) {
    if ((lead & 0xE0) == 0xC0)
        return codePoint = lead & 0x1F, minimum = 0x80, 1;
    if ((lead & 0xF0) == 0xE0)
        return codePoint = lead & 0x0F, minimum = 0x800, 2;
    if ((lead & 0xF8) == 0xF0)
        return codePoint = lead & 0x07, minimum = 0x10000, 3;
    return -1;
}

} // namespace

bool isValidUtf8(const QByteArray& bytes) {
    // Checked by hand: Qt's decoder keeps a cut-off sequence at the end pending instead of
    // reporting it, and such a file must be taken as GBK.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        char32_t cp = 0, minimum = 0;
        const int extra = continuationBytes(p[i], cp, minimum);
        if (extra < 0 || n - i <= extra)
            return false;
        for (int k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

QString decodeLocal(const QByteArray& bytes) {
    if (!isValidUtf8(bytes))
        return fromGbk(bytes);
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    return QString::fromUtf8(body);
}

} // namespace kel::codec
