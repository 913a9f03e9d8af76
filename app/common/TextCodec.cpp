/*
 * Converts between QString and GBK bytes, and decodes text of unknown local encoding by testing
 * for UTF-8 first and falling back to GBK when that test fails.
 */
#include "app/common/TextCodec.h"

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

bool isValidUtf8(const QByteArray& bytes) {
    // Stateless makes a multi-byte sequence cut off at the end count as an error.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decoder.decode(bytes);
    return !decoder.hasError();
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
