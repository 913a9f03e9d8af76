/*
 * Makes the text of a PDF read back as ideographs where a font's radicals share their glyphs.
 * radicalIdeographs compares glyph indexes in each font and builds the table of replacements.
 * MendPdfTextLayer maps the finished PDF into memory and hands each stretch between "begincmap"
 * and "endcmap" to mendMap, which rewrites the digits where they stand. The table has to be built
 * first, from the fonts the document was drawn with.
 */
#include "query/report/PdfTextLayer.h"

#include "common/Error.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QRawFont>

#include <cstring>

namespace kel::report {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Replaces the radicals among the "<XXXX>" code points between from and to.
int mendMap(char* from, char* to, const RadicalIdeographs& ideographs) {
    // Upper-case digits are written back; hexValue reads either case.
    static const char digits[] = "0123456789ABCDEF";
    int mended = 0;
    for (char* p = from; p + 6 <= to; ++p) {
        if (p[0] != '<' || p[5] != '>')
            continue;
        int value = 0;
        bool hex = true;
        for (int i = 1; i <= 4 && hex; ++i) {
            const int d = hexValue(p[i]);
            hex = d >= 0;
            value = value * 16 + d;
        }
        // Zero stands for "no replacement": it results both from a token that is not hex and from
        // a code point the table lacks.
        const char16_t ideograph = hex ? ideographs.value(char16_t(value), 0) : 0;
        if (!ideograph)
            continue;
        // The last digit takes the lowest four bits: for 0x6708, i = 4 writes "8" and i = 1 writes
        // "6", so "<2F49>" becomes "<6708>".
        for (int i = 4; i >= 1; --i) {
            p[i] = digits[(ideograph >> ((4 - i) * 4)) & 0xF];
        }
        ++mended;
        // Stops on the ">", and the loop's own step then passes it.
        p += 5;
    }
    return mended;
}

constexpr char16_t kFirstRadical = 0x2E80, kLastRadical = 0x2FDF;
constexpr char16_t kFirstIdeograph = 0x4E00, kLastIdeograph = 0x9FFF;

quint32 glyphOf(const QRawFont& font, char16_t c) {
    const QList<quint32> glyphs = font.glyphIndexesForString(QString(QChar(c)));
    // Glyph 0 is a font's "missing character", so it doubles as the answer for no usable glyph.
    return glyphs.size() == 1 ? glyphs.first() : 0;
}

} // namespace

RadicalIdeographs radicalIdeographs(const QList<QFont>& fonts) {
    RadicalIdeographs found;
    for (const QFont& font : fonts) {
        const QRawFont raw = QRawFont::fromFont(font);
        if (!raw.isValid())
            continue;
        QHash<quint32, char16_t> radicalOfGlyph;
        // A radical settled by an earlier font is not looked up again, so the order of the fonts
        // decides.
        for (char16_t r = kFirstRadical; r <= kLastRadical; ++r)
            if (const quint32 g = glyphOf(raw, r); g != 0 && !found.contains(r))
                radicalOfGlyph.insert(g, r);
        // Ideographs are tried in rising order and a matched glyph is erased, so the lowest code
        // point wins and the scan ends once nothing is left to match.
        for (char16_t u = kFirstIdeograph; u <= kLastIdeograph && !radicalOfGlyph.isEmpty(); ++u)
            if (const auto it = radicalOfGlyph.constFind(glyphOf(raw, u));
                it != radicalOfGlyph.constEnd()) {
                found.insert(it.value(), u);
                radicalOfGlyph.erase(it);
            }
    }
    return found;
}

int MendPdfTextLayer(const QString& pdf, const RadicalIdeographs& ideographs) {
    QFile file(pdf);
    if (!file.open(QIODevice::ReadWrite))
        throw Error(QStringLiteral("无法写入PDF文件 %1").arg(QDir::toNativeSeparators(pdf)));
    if (file.size() == 0)
        return 0;
    // A file system that cannot map the file keeps the text layer as Qt wrote it: the document
    // itself is whole either way.
    uchar* mapped = file.map(0, file.size());
    if (!mapped)
        return 0;
    char* data = reinterpret_cast<char*>(mapped);
    const QByteArrayView all(data, file.size());
    int mended = 0;
    // Each map lies between "begincmap" and "endcmap" in an uncompressed stream.
    for (qsizetype at = all.indexOf("begincmap"); at >= 0;
         at = all.indexOf("begincmap", at + 1)) {
        const qsizetype end = all.indexOf("endcmap", at);
        if (end < 0)
            break;
        mended += mendMap(data + at, data + end, ideographs);
        // The search goes on behind this map.
        at = end;
    }
    file.unmap(mapped);
    return mended;
}

} // namespace kel::report
