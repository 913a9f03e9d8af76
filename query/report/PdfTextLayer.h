#pragma once
// The text layer of the PDFs Qt writes, mended so that copying or searching gives the text
// drawn. Qt maps each glyph of an embedded font back to the first code point the font's
// character map gives it; CJK fonts draw a radical (U+2F00..U+2FDF, U+2E80..U+2EFF) and its
// ideograph with one glyph, and the radical comes first: "月" reads back as "⽉". Each such
// code point in the file's ToUnicode maps is replaced by the ideograph that shares its glyph,
// in place (both are four hex digits, so no offset of the file moves).

#include <QFont>
#include <QHash>
#include <QList>
#include <QString>

namespace kel::report {

// For each radical the fonts draw, the ideograph drawn with the same glyph.
using RadicalIdeographs = QHash<char16_t, char16_t>;
RadicalIdeographs radicalIdeographs(const QList<QFont>& fonts);

// Mends the PDF file in place; the count of code points replaced (0 when the file cannot be
// mapped). Throws Error naming the file when it cannot be opened for writing.
int MendPdfTextLayer(const QString& pdf, const RadicalIdeographs& ideographs);

} // namespace kel::report
