#pragma once
// GBK for the files other installations and the central system exchange with us; files only
// we write are UTF-8, read back as UTF-8 when valid, else GBK.

#include <QByteArray>
#include <QString>

namespace kel::codec {

QString fromGbk(const QByteArray& bytes);
QByteArray toGbk(const QString& text);
bool isValidUtf8(const QByteArray& bytes);
// UTF-8 when the bytes are valid UTF-8 (a BOM is dropped), else GBK.
QString decodeLocal(const QByteArray& bytes);

} // namespace kel::codec
