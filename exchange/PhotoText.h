#pragma once
// Photos inside exchange XML: the stored JPEG bytes as MIME Base64 text, and back.

#include <QByteArray>
#include <QString>

namespace kel {

// JpegToText: the bytes exactly as given, in standard Base64 ("=" padding), with CR LF after
// every 76 characters and no line break at the end.
QByteArray JpegToText(const QByteArray& jpeg);

// TextToJpeg: decodes the text, ignoring every character outside the Base64 alphabet and
// "=" (line breaks, blanks). Throws Error when the text is not Base64 or the bytes are not a
// JPEG image that decodes.
QByteArray TextToJpeg(const QString& text);

} // namespace kel
