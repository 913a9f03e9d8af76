/*
 * Checks the conversion of photo bytes to Base64 text and back. JpegToText has to break its lines
 * at 76 characters with CR LF, while TextToJpeg has to accept other white space and throw Error
 * when the text does not give a decodable JPEG.
 */
#include "ExchangeTestSupport.h"

#include "common/Error.h"
#include "exchange/PhotoText.h"

namespace kel::test {
namespace {

// Byte counts around the 57 bytes that fill one 76-character line.
TEST(PhotoTextTest, LinesOf76CharactersJoinedByCrLfWithoutFinalBreak) {
    for (int size : {1, 2, 3, 56, 57, 58, 114, 115, 1000}) {
        QByteArray bytes(size, '\0');
        for (int i = 0; i < size; ++i)
            bytes[i] = char((i * 37 + size) & 0xff);
        const QByteArray text = JpegToText(bytes);
        SCOPED_TRACE(size);
        EXPECT_FALSE(text.endsWith('\n'));
        // Splitting at the line feed leaves the carriage return on each line but the last. For
        // example, 57 bytes give one line of 76 characters and no break; 58 bytes give that line
        // and a second one of 4 characters.
        const QList<QByteArray> lines = text.split('\n');
        for (int i = 0; i < lines.size(); ++i) {
            const bool last = i == lines.size() - 1;
            EXPECT_EQ(lines[i].endsWith('\r'), !last);
            const QByteArray line = last ? lines[i] : lines[i].chopped(1);
            if (last)
                EXPECT_LE(line.size(), 76);
            else
                EXPECT_EQ(line.size(), 76);
        }
        EXPECT_EQ(QByteArray::fromBase64(QByteArray(text).replace("\r\n", "")), bytes);
    }
    EXPECT_EQ(JpegToText(QByteArray("\xff\xd8\xff", 3)), QByteArray("/9j/"));
}

TEST(PhotoTextTest, DecodingIgnoresBreaksAndBlanks) {
    const QByteArray jpeg = SmallJpeg(20, 30);
    const QByteArray text = JpegToText(jpeg);
    // Makes sure the photo fills more than one line; otherwise the replacement below would change
    // nothing.
    ASSERT_TRUE(text.contains("\r\n"));
    QString spaced = QString::fromLatin1(text);
    spaced.replace(QStringLiteral("\r\n"), QStringLiteral(" \n\t "));
    EXPECT_EQ(TextToJpeg(spaced), jpeg);
    EXPECT_EQ(TextToJpeg(QString::fromLatin1(text)), jpeg);
}

TEST(PhotoTextTest, TextThatIsNoJpegIsAnError) {
    // This is valid Base64 whose bytes are not a JPEG; the next case is not Base64 at all.
    const QString notJpeg = QString::fromLatin1(QByteArray("GIF89a not a photo").toBase64());
    EXPECT_THROW(TextToJpeg(notJpeg), Error);
    EXPECT_THROW(TextToJpeg(QStringLiteral("照片")), Error);
    // A JPEG cut short does not decode.
    const QByteArray jpeg = SmallJpeg(20, 30);
    EXPECT_THROW(TextToJpeg(QString::fromLatin1(jpeg.left(40).toBase64())), Error);
}

} // namespace
} // namespace kel::test
