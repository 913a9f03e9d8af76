// The worst small files known for each reader of outside files, each read in a child process
// held to fixed bounds: at most 256 MB more address space than the test program had, and 20
// seconds. A reader may refuse the file or read it; going past a bound fails the test, so a
// change that lets a small file take the machine shows at once.
#include "ExchangeTestSupport.h"
#include "admin/XmlTable.h"
#include "common/Error.h"
#include "common/PhotoCheck.h"
#include "exchange/PhotoText.h"
#include "exchange/WorkbookReader.h"
#include "query/report/Fr3Template.h"
#include "support/BoundedRun.h"
#include "support/TestHome.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <unistd.h>

namespace kel::test {
namespace {

constexpr qint64 kExtraMemory = qint64(256) << 20;
constexpr int kSeconds = 20;

// The address space the process has now, from /proc.
qint64 addressSpace() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

// Entities that each repeat the one before ten times: a few hundred bytes that would expand
// to a gigabyte of text.
QByteArray entityBomb(const QByteArray& root, const QByteArray& body) {
    QByteArray doctype = "<!DOCTYPE " + root + " [<!ENTITY e0 \"0123456789\">";
    for (int i = 1; i <= 9; ++i) {
        doctype += "<!ENTITY e" + QByteArray::number(i) + " \"";
        for (int k = 0; k < 10; ++k)
            doctype += "&e" + QByteArray::number(i - 1) + ";";
        doctype += "\">";
    }
    return "<?xml version=\"1.0\"?>" + doctype + "]>" + body;
}

QByteArray deepNesting(int depth) {
    return "<?xml version=\"1.0\"?>" + QByteArray("<R>").repeated(depth) +
           QByteArray("</R>").repeated(depth);
}

// A JPEG whose frame header claims 65,000 × 65,000 pixels (16 GB decoded).
QByteArray hugeJpeg() {
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::gray);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "JPEG");
    const qsizetype sof = jpeg.indexOf("\xFF\xC0");
    if (sof >= 0)
        for (qsizetype at : {sof + 5, sof + 7}) { // height, then width, big-endian
            jpeg[at] = char(0xFD);
            jpeg[at + 1] = char(0xE8);
        }
    return jpeg;
}

void writeWorkbook(const QString& target, const QByteArray& sheet) {
    writeParts(target,
               {{"xl/workbook.xml",
                 "<workbook xmlns:r=\"r\"><sheets><sheet name=\"s\" sheetId=\"1\" r:id=\"rId1\"/>"
                 "</sheets></workbook>"},
                {"xl/_rels/workbook.xml.rels",
                 "<Relationships><Relationship Id=\"rId1\" Type=\"http://x/worksheet\" "
                 "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
                {"xl/worksheets/sheet1.xml", sheet}});
}

class AmplificationTest : public KelTest {};

TEST_F(AmplificationTest, TheWorstSmallFileOfEachReaderStaysWithinFixedBounds) {
    const QByteArray tableBomb = entityBomb("R", "<R><X><SPEID>&e9;</SPEID></X></R>");
    writeFile(QStringLiteral("table-bomb.xml"), tableBomb);
    writeFile(QStringLiteral("deep.xml"), deepNesting(100000));
    QByteArray sparseRows;
    for (int r = 1; r <= 20000; ++r)
        sparseRows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"XFD" +
                      QByteArray::number(r) + "\" t=\"inlineStr\"><is><t>x</t></is></c></row>";
    writeWorkbook(path(QStringLiteral("sparse.xlsx")),
                  "<worksheet><sheetData>" + sparseRows + "</sheetData></worksheet>");
    writeWorkbook(path(QStringLiteral("entities.xlsx")),
                  entityBomb("worksheet",
                             "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>&e9;</t></is>"
                             "</c></row></sheetData></worksheet>"));
    const QByteArray jpeg = hugeJpeg();
    ASSERT_TRUE(jpeg.contains("\xFD\xE8\xFD\xE8"));

    const auto readTable = [this](const char* file) {
        return [this, file] {
            QString error;
            if (!ReadXmlRecords(
                    path(QString::fromLatin1(file)),
                    {QStringLiteral("SPEID"), QStringLiteral("SPENAME")}, [](const QStringList&) {},
                    error))
                throw Error(error);
        };
    };
    const struct {
        const char* name;
        std::function<void()> read;
        qsizetype fileBytes;
    } cases[] = {
        {"package table with nested entities", readTable("table-bomb.xml"), tableBomb.size()},
        {"package table nested 100,000 deep", readTable("deep.xml"), deepNesting(100000).size()},
        {"template with nested entities",
         [&] {
             report::ParseReportTemplate(entityBomb("TfrxReport",
                                                    "<TfrxReport><TfrxReportPage Name=\"&e9;\"/>"
                                                    "</TfrxReport>"),
                                         QStringLiteral("bomb.fr3"));
         },
         tableBomb.size()},
        {"workbook with cells 16,384 columns apart",
         [&] { readWorkbook(path(QStringLiteral("sparse.xlsx"))); },
         QFile(path(QStringLiteral("sparse.xlsx"))).size()},
        {"workbook sheet with nested entities",
         [&] { readWorkbook(path(QStringLiteral("entities.xlsx"))); },
         QFile(path(QStringLiteral("entities.xlsx"))).size()},
        {"photo text of a JPEG claiming 65,000 x 65,000 pixels",
         [&] { TextToJpeg(QString::fromLatin1(JpegToText(jpeg))); }, jpeg.size() * 4 / 3},
        {"photo check of the same JPEG",
         [&] {
             checkPicData(jpeg, {114, 156, 200});
         },
         jpeg.size()},
    };
    if (!memoryBounded())
        std::fprintf(stderr, "built with AddressSanitizer: only the time bound holds\n");
    const qint64 memory = addressSpace() + kExtraMemory;
    for (const auto& c : cases) {
        EXPECT_LT(c.fileBytes, 1 << 20) << c.name; // a small file
        const BoundedOutcome outcome = runBounded(c.read, memory, kSeconds);
        EXPECT_NE(outcome.kind, BoundedOutcome::OutOfBounds)
            << c.name << ": " << outcome.text.toStdString();
        std::fprintf(stderr, "%s: %s\n", c.name,
                     outcome.kind == BoundedOutcome::Finished
                         ? "read"
                         : qPrintable(QStringLiteral("refused: ") + outcome.text));
    }
    // The bounds themselves hold: work that takes 1 GB, or a minute, is stopped.
    if (memoryBounded()) {
        EXPECT_EQ(runBounded(
                      [] {
                          volatile char* p = new char[qsizetype(1) << 30];
                          p[0] = 1;
                      },
                      memory, kSeconds)
                      .kind,
                  BoundedOutcome::OutOfBounds);
    }
    EXPECT_EQ(runBounded([] { ::sleep(60); }, memory, 1).kind, BoundedOutcome::OutOfBounds);
}

} // namespace
} // namespace kel::test
