/*
 * Turns JPEG bytes into Base64 text with line breaks for XML, and back. Decoding first drops
 * foreign characters, then accepts the rest only if it is valid Base64 and loads as a JPEG.
 */
#include "exchange/PhotoText.h"

#include "common/Error.h"

#include <QBuffer>
#include <QImageReader>

namespace kel {

namespace {
constexpr int kLineLength = 76;

bool inAlphabet(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           c == u'+' || c == u'/' || c == u'=';
}
} // namespace

QByteArray JpegToText(const QByteArray& jpeg) {
    const QByteArray plain = jpeg.toBase64();
    QByteArray text;
    // Counts the breaks too: 200 characters give 200 / 76 = 2 breaks, so 204 bytes.
    text.reserve(plain.size() + plain.size() / kLineLength * 2);
    for (qsizetype at = 0; at < plain.size(); at += kLineLength) {
        if (at > 0)
            text.append("\r\n", 2);
        text.append(plain.constData() + at, qMin<qsizetype>(kLineLength, plain.size() - at));
    }
    return text;
}

QByteArray TextToJpeg(const QString& text) {
    QByteArray kept;
    kept.reserve(text.size());
    for (const QChar c : text)
        if (inAlphabet(c.unicode()))
            kept.append(char(c.unicode()));
    const auto decoded = QByteArray::fromBase64Encoding(
        kept, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // Text with nothing left after the filter decodes without error to no bytes, so emptiness is
    // tested separately.
    if (!decoded || decoded.decoded.isEmpty())
        throw Error(QStringLiteral("照片数据不是有效的Base64编码"));
    // The bytes are stored as they came; they must be a picture the windows can show.
    QByteArray bytes = decoded.decoded;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    // A full decode, so a good header with unreadable image data is refused too.
    if (reader.read().isNull())
        throw Error(QStringLiteral("照片数据不是有效的JPEG图像"));
    return decoded.decoded;
}

} // namespace kel
