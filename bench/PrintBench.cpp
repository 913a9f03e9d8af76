// 1,000 certificates with photos into one PDF: through the report engine with the shipped
// PrintCard.fr3, and the same pages drawn by a bare QPainter loop (the same texts at the same
// places in the same fonts, the same photos), in the same run. The gap between the two is the
// engine's own cost (reading the template, laying out, evaluating the fields). A third case
// is what the preview waits for before its first page: laying out all pages and drawing one.
// peakMB is the process's peak resident memory so far.

#include "BenchSupport.h"
#include "query/report/Report.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Measures three ways of turning one in-memory table of certificates into pages, so that their
// times differ by the drawing path and not by the data. prepare() must run before a case starts:
// it creates the temporary folder and the table that the cases share through two globals. Both PDF
// cases write into that folder and finish in report(), which reads the size of the file left by
// the last iteration. The preview case draws to an image and writes no file.
constexpr int kCertificates = 1000;
constexpr int kPhotoVariants = 25;

// The order is a contract: prepare() fills its rows in this sequence, and the bare loop picks
// values by index, such as 6 for the birth date and 11 for the photo. Moving a name means changing
// both.
const QStringList kFields = {"姓名",     "证件号码", "性别",     "年",       "月",       "日",
                             "出生年月", "民族",     "资格种类", "任教学科", "证书编号", "照片"};

// Owns the output folder; its destruction at process exit deletes the folder with the PDFs in it.
std::unique_ptr<QTemporaryDir> g_dir;
std::shared_ptr<kel::report::TableDataSet> g_rows;

// The variant turns the hues, so the encoded pictures differ: variant 24 gives background hue 24 *
// 360 / 25 = 345 and shape hue 1128 % 360 = 48.
QByteArray photo(int variant) {
    QImage image(358, 441, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(variant * 360 / kPhotoVariants, 60, 230));
    QPainter p(&image);
    p.setBrush(QColor::fromHsv((variant * 47) % 360, 120, 180));
    p.drawEllipse(100, 70, 160, 200);
    p.drawRect(50, 300, 260, 141);
    // Drawing has to be finished before the image is encoded below.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

void prepare() {
    g_dir = std::make_unique<QTemporaryDir>();
    QVector<QByteArray> photos;
    for (int i = 0; i < kPhotoVariants; ++i)
        photos << photo(i);
    QVector<QVector<QVariant>> rows;
    rows.reserve(kCertificates);
    // With 25 photos for 1,000 rows, each photo serves 40 rows; QByteArray shares its bytes, so
    // the table holds 25 pictures, not 1,000. The four-digit padding keeps numbers at a fixed
    // length: row 7 gets 110105198005060007.
    for (int i = 0; i < kCertificates; ++i)
        rows.append({QStringLiteral("考生%1").arg(i),
                     QStringLiteral("11010519800506%1").arg(i, 4, 10, QLatin1Char('0')),
                     i % 2 ? QStringLiteral("男") : QStringLiteral("女"), qint64(2026), qint64(7),
                     qint64(9), QDate(1980, 5, 6), QStringLiteral("汉族"),
                     QStringLiteral("高级中学教师资格"), QStringLiteral("语文"),
                     QStringLiteral("2026370010%1").arg(i, 4, 10, QLatin1Char('0')),
                     photos[i % kPhotoVariants]});
    g_rows = std::make_shared<kel::report::TableDataSet>(kFields, std::move(rows));
}

QString templateFile() {
    return QStringLiteral(KEL_SHARE_DIR "/PrintCard.fr3");
}

// Call it after the timing loop, once the PDF is closed, or the size would be that of an
// unfinished file.
void report(benchmark::State& state, const QString& pdf) {
    state.counters["pages"] = kCertificates;
    state.counters["fileMB"] = double(QFileInfo(pdf).size()) / (1024 * 1024);
    state.counters["peakMB"] = kel::bench::peakRssMb();
}

void BM_EngineToPdf(benchmark::State& state) {
    const QString pdf = g_dir->filePath(QStringLiteral("engine.pdf"));
    // A fresh report in every iteration keeps template loading and layout inside the measured
    // time.
    for (auto _ : state) {
        kel::report::Report r;
        r.load(templateFile());
        r.setDataSet(QStringLiteral("frxDBDataset1"), g_rows);
        r.prepare();
        r.writePdf(pdf);
    }
    report(state, pdf);
}

// The engine's pages, drawn without it: the memo boxes of PrintCard.fr3 written out by hand.
void BM_BareQPainterToPdf(benchmark::State& state) {
    const QString pdf = g_dir->filePath(QStringLiteral("bare.pdf"));
    struct Box {
        // Index into kFields.
        int field;
        double left, top, width, height; // mm
        const char* family;
        double pt;
        int align;
    };
    const Box boxes[] = {
        {0, 140, 22, 60, 8, "Noto Serif CJK SC", 12, Qt::AlignLeft},
        {2, 140, 32, 60, 8, "Noto Serif CJK SC", 12, Qt::AlignLeft},
        {7, 140, 42, 60, 8, "Noto Serif CJK SC", 12, Qt::AlignLeft},
        {6, 140, 52, 60, 8, "Noto Serif CJK SC", 12, Qt::AlignLeft},
        {1, 140, 62, 60, 8, "Noto Serif CJK SC", 12, Qt::AlignLeft},
        {8, 140, 72, 60, 14, "Noto Serif CJK SC", 12, Qt::AlignLeft},
        {9, 140, 90, 60, 8, "Noto Serif CJK SC", 12, Qt::AlignLeft},
        {10, 15, 76, 70, 8, "Noto Sans CJK SC", 11.25, Qt::AlignHCenter},
        {3, 30, 120, 18, 8, "Noto Serif CJK SC", 12, Qt::AlignRight},
        {4, 52, 120, 10, 8, "Noto Serif CJK SC", 12, Qt::AlignRight},
        {5, 66, 120, 10, 8, "Noto Serif CJK SC", 12, Qt::AlignRight},
    };
    for (auto _ : state) {
        QPdfWriter writer(pdf);
        writer.setResolution(600);
        // The portrait size turned to landscape gives a page 210 mm wide and 148.5 mm high; with
        // zero margins, the box coordinates count from the paper's edge.
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(148.5, 210), QPageSize::Millimeter),
                                         QPageLayout::Landscape, QMarginsF()));
        QPainter p(&writer);
        // Dots per millimetre at the writer's 600 dpi, about 23.62, so a left edge of 140 mm lies
        // at about 3307 dots. It must change together with setResolution.
        const double dots = 600 / 25.4;
        // The writer opens with a first page already there, so a new one is started only from the
        // second row on; otherwise the PDF would begin with a blank page.
        for (int row = 0; row < kCertificates; ++row) {
            if (row > 0)
                writer.newPage();
            for (const Box& b : boxes) {
                QFont font(QString::fromLatin1(b.family));
                font.setPointSizeF(b.pt);
                p.setFont(font);
                QVariant v = g_rows->value(row, kFields[b.field]);
                // The date needs its own format to read like 1980年5月6日; the other fields print as
                // their plain text.
                const QString text = b.field == 6
                                         ? v.toDate().toString(QStringLiteral("yyyy年M月d日"))
                                         : v.toString();
                p.drawText(QRectF(b.left * dots, b.top * dots, b.width * dots, b.height * dots),
                           b.align | Qt::AlignTop | Qt::TextWordWrap, text);
            }
            QImage image;
            image.loadFromData(g_rows->value(row, kFields[11]).toByteArray());
            const QRectF box(25 * dots, 20 * dots, 33 * dots, 45 * dots);
            // Fits the photo without distortion and centres it: 358 x 441 pixels in 33 x 45 mm is
            // limited by the width, giving about 33 x 40.7 mm with some 2.2 mm free above and
            // below.
            const QSizeF size = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
            p.drawImage(QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size),
                        image);
        }
        // Ends the document while the writer still exists; the painter must not outlive its
        // device.
        p.end();
    }
    report(state, pdf);
}

// What the preview waits for before it can show page 1.
void BM_LayoutAllAndDrawFirstPage(benchmark::State& state) {
    QImage screen(820, 580, QImage::Format_RGB32);
    for (auto _ : state) {
        kel::report::Report r;
        r.load(templateFile());
        r.setDataSet(QStringLiteral("frxDBDataset1"), g_rows);
        r.prepare();
        // The image is reused across iterations, so the previous drawing is cleared first.
        screen.fill(Qt::white);
        QPainter p(&screen);
        r.drawPage(p, 0, 96, 96);
        p.end();
        benchmark::DoNotOptimize(r.pageCount());
    }
    state.counters["peakMB"] = kel::bench::peakRssMb();
}

// Iteration counts are fixed because a single pass is long. Peak memory never falls within a
// process, so a case run later also reports the peak of those before it.
BENCHMARK(BM_EngineToPdf)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_BareQPainterToPdf)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LayoutAllAndDrawFirstPage)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    // Set before the application object is built, which is when Qt picks its platform; a value
    // from the environment wins. Offscreen lets the run work without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Fonts and text drawing need a QGuiApplication, so it has to exist before the cases run.
    QGuiApplication app(argc, argv);
    return kel::bench::runBenchmarks(argc, argv, prepare);
}
