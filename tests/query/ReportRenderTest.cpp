#include "query/report/Fr3Template.h"
#include "query/report/Report.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kel::report {
namespace {

constexpr double kDpi = 300;
constexpr double kDotsPerMm = kDpi / 25.4;

QString px(double mm) {
    return QString::number(mm * kPxPerMm, 'f', 4);
}

// An A4 page (margins 10 mm) with one band of the given objects.
QByteArray pageWith(const QString& band, const QString& objects,
                    const QString& pageAttributes = QString()) {
    return (QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport><TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10" %3>
%1
%2
</TfrxReportPage></TfrxReport>)")
                .arg(band, objects, pageAttributes))
        .toUtf8();
}

QImage render(const Report& r, int page) {
    const QSizeF mm = r.paperSize(page);
    QImage image(qRound(mm.width() * kDotsPerMm), qRound(mm.height() * kDotsPerMm),
                 QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(kDpi / 0.0254));
    image.setDotsPerMeterY(qRound(kDpi / 0.0254));
    image.fill(Qt::white);
    QPainter p(&image);
    r.drawPage(p, page, kDpi, kDpi);
    p.end();
    return image;
}

// The box (in mm from the paper's corner) holding every dark dot inside the region.
QRectF inkIn(const QImage& image, const QRectF& regionMm) {
    const QRect region(qRound(regionMm.left() * kDotsPerMm), qRound(regionMm.top() * kDotsPerMm),
                       qRound(regionMm.width() * kDotsPerMm),
                       qRound(regionMm.height() * kDotsPerMm));
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = std::max(0, region.top()); y <= std::min(image.height() - 1, region.bottom()); ++y)
        for (int x = std::max(0, region.left()); x <= std::min(image.width() - 1, region.right());
             ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return {};
    return QRectF(QPointF(left / kDotsPerMm, top / kDotsPerMm),
                  QPointF((right + 1) / kDotsPerMm, (bottom + 1) / kDotsPerMm));
}

// Where a glyph's ink lies against its pen position, in mm, as the installed font that
// stands in for the template's draws it at the test's resolution.
struct GlyphMetrics {
    QRectF ink; // relative to the pen on the baseline
    double advance, ascent, height;
};
GlyphMetrics glyphMetrics(const QString& family, double heightPx, const QString& text) {
    QImage device(10, 10, QImage::Format_RGB32);
    device.setDotsPerMeterX(qRound(kDpi / 0.0254));
    device.setDotsPerMeterY(qRound(kDpi / 0.0254));
    QFont font(fontFamilyFor(family));
    font.setPointSizeF(heightPx * 72 / 96);
    font.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF fm(font, &device);
    const QRectF ink = fm.tightBoundingRect(text);
    return {QRectF(ink.left() / kDotsPerMm, ink.top() / kDotsPerMm, ink.width() / kDotsPerMm,
                   ink.height() / kDotsPerMm),
            fm.horizontalAdvance(text) / kDotsPerMm, fm.ascent() / kDotsPerMm,
            fm.height() / kDotsPerMm};
}

TEST(ReportRender, MemoInkLandsAtItsPhysicalPlace) {
    // Three memos on a band 20 mm below the top margin: a centred glyph, a framed box and a
    // right-aligned one; the band's own Top (designer position) must not matter.
    const QString objects =
        QStringLiteral(
            R"(<TfrxMemoView Name="Centre" Left="%1" Top="%2" Width="%3" Height="%4" Font.Name="宋体" Font.Height="-40" HAlign="haCenter" VAlign="vaCenter" Text="田"/>
<TfrxMemoView Name="Box" Left="%5" Top="%2" Width="%3" Height="%4" Frame.Typ="15" Frame.Width="2" Text=""/>
<TfrxMemoView Name="Right" Left="%6" Top="%2" Width="%3" Height="%4" Font.Height="-40" HAlign="haRight" VAlign="vaBottom" GapX="0" GapY="0" Text="田"/>)")
            .arg(px(20), px(30), px(30), px(20), px(70), px(120));
    const QString band =
        QStringLiteral(
            R"(<TfrxReportTitle Name="Title" Top="500" Height="%1">%2</TfrxReportTitle>)")
            .arg(px(100), objects);
    Report r;
    r.setTemplate(ParseReportTemplate(pageWith(band, QString()), QStringLiteral("t.fr3")));
    r.prepare();
    ASSERT_EQ(r.pageCount(), 1);
    const QImage image = render(r, 0);

    const GlyphMetrics g = glyphMetrics(QStringLiteral("宋体"), 40, QStringLiteral("田"));
    // The glyph is the template's size: 40 px at 96 dpi is 10.58 mm of em.
    EXPECT_NEAR(g.advance, 40 / kPxPerMm, 0.05);

    // Centre: box 30..60 mm across, 40..60 mm down (margins 10 mm); the line centred in it.
    const QRectF glyph = inkIn(image, QRectF(30, 40, 30, 20));
    ASSERT_FALSE(glyph.isEmpty());
    const double penX = 45 - g.advance / 2;
    const double baseline = 50 - g.height / 2 + g.ascent;
    EXPECT_NEAR(glyph.left(), penX + g.ink.left(), 0.3);
    EXPECT_NEAR(glyph.right(), penX + g.ink.right(), 0.3);
    EXPECT_NEAR(glyph.top(), baseline + g.ink.top(), 0.3);
    EXPECT_NEAR(glyph.bottom(), baseline + g.ink.bottom(), 0.3);

    // Box: frame lines 2 px (0.53 mm) wide, centred on the edges at 80 and 110 mm, 40 and 60 mm.
    const QRectF frame = inkIn(image, QRectF(78, 38, 34, 24));
    EXPECT_NEAR(frame.left(), 80 - 0.265, 0.1);
    EXPECT_NEAR(frame.right(), 110 + 0.265, 0.1);
    EXPECT_NEAR(frame.top(), 40 - 0.265, 0.1);
    EXPECT_NEAR(frame.bottom(), 60 + 0.265, 0.1);

    // Right, bottom, no gaps: the pen ends at the box's right edge (130..160 mm), the line's
    // bottom on the box's bottom.
    const QRectF right = inkIn(image, QRectF(128, 38, 34, 24));
    EXPECT_NEAR(right.right(), 160 - g.advance + g.ink.right(), 0.3);
    EXPECT_NEAR(right.bottom(), 60 - g.height + g.ascent + g.ink.bottom(), 0.3);
    EXPECT_NEAR(right.width(), g.ink.width(), 0.3);
}

TEST(ReportRender, BandsBreakPagesAndNumberThem) {
    // Page header 10 mm, footer 10 mm: 297 - 20 - 20 = 257 mm for data, 100 mm per row:
    // two rows a page.
    const QString bands = QStringLiteral(
        R"(<TfrxPageHeader Name="H" Top="0" Height="%1"><TfrxMemoView Name="P" Left="0" Top="0" Width="300" Height="30" Text="第[Page#]页，共[TotalPages#]页"/></TfrxPageHeader>
<TfrxMasterData Name="M" Top="100" Height="%2" DataSetName="rows" StartNewPage="%3"><TfrxMemoView Name="N" Left="0" Top="0" Width="300" Height="30" Text="[rows.&#34;n&#34;] [Line#]"/></TfrxMasterData>
<TfrxPageFooter Name="F" Top="900" Height="%1"/>
<TfrxReportSummary Name="S" Top="800" Height="%1"/>)");
    const auto rows = std::make_shared<TableDataSet>(
        QStringList{QStringLiteral("n")},
        QVector<QVector<QVariant>>{{"a"}, {"b"}, {"c"}, {"d"}, {"e"}});
    struct Case {
        const char* startNewPage;
        int pages;
        QVector<int> rowsOnPage;
    };
    for (const Case& c : {Case{"False", 3, {2, 2, 1}}, Case{"True", 5, {1, 1, 1, 1, 1}}}) {
        Report r;
        r.setTemplate(ParseReportTemplate(
            pageWith(bands.arg(px(10), px(100), QLatin1String(c.startNewPage)), QString()),
            QStringLiteral("t.fr3")));
        r.setDataSet(QStringLiteral("rows"), rows);
        r.prepare();
        ASSERT_EQ(r.pageCount(), c.pages) << c.startNewPage;
        int row = 0;
        for (int i = 0; i < r.pageCount(); ++i) {
            const PreparedPage& page = r.page(i);
            int data = 0;
            for (const PlacedBand& b : page.bands) {
                const double topMm = b.y / kPxPerMm;
                if (b.band->name == QLatin1String("H")) {
                    EXPECT_NEAR(topMm, 10, 1e-4);
                    EXPECT_EQ(r.memoText(b.band->objects[0], b, i),
                              QStringLiteral("第%1页，共%2页").arg(i + 1).arg(c.pages));
                } else if (b.band->name == QLatin1String("F")) {
                    EXPECT_NEAR(topMm, 297 - 10 - 10, 1e-4);
                } else if (b.band->name == QLatin1String("M")) {
                    EXPECT_NEAR(topMm, 20 + 100 * data, 1e-4);
                    EXPECT_EQ(r.memoText(b.band->objects[0], b, i),
                              QStringLiteral("%1 %2").arg(QChar(u'a' + row)).arg(row + 1));
                    ++data;
                    ++row;
                }
            }
            EXPECT_EQ(data, c.rowsOnPage[i]) << "page " << i;
        }
        EXPECT_EQ(row, 5);
        // The summary follows the last row.
        const PreparedPage& last = r.page(r.pageCount() - 1);
        EXPECT_EQ(last.bands[last.bands.size() - 2].band->name, QStringLiteral("S"));
    }
}

TEST(ReportRender, PictureFromAFieldFillsItsBoxKeepingItsShape) {
    QImage photo(200, 100, QImage::Format_RGB32); // twice as wide as high
    photo.fill(Qt::black);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPG");
    const QString band =
        QStringLiteral(
            R"(<TfrxMasterData Name="M" Height="%1" DataSetName="d"><TfrxPictureView Name="Pic" Left="0" Top="0" Width="%2" Height="%2" Center="True" DataField="照片" DataSetName="d"/></TfrxMasterData>)")
            .arg(px(50), px(40));
    Report r;
    r.setTemplate(ParseReportTemplate(pageWith(band, QString()), QStringLiteral("t.fr3")));
    r.setDataSet(QStringLiteral("d"),
                 std::make_shared<TableDataSet>(QStringList{QStringLiteral("照片")},
                                                QVector<QVector<QVariant>>{{jpeg}}));
    r.prepare();
    const QRectF ink = inkIn(render(r, 0), QRectF(5, 5, 60, 60));
    // 40 x 40 mm box at (10, 10): the picture 40 x 20 mm, centred down to 20..40 mm.
    EXPECT_NEAR(ink.left(), 10, 0.3);
    EXPECT_NEAR(ink.right(), 50, 0.3);
    EXPECT_NEAR(ink.top(), 20, 0.3);
    EXPECT_NEAR(ink.bottom(), 40, 0.3);
}

TEST(ReportRender, PdfHoldsOnePageForEachLaidOutPage) {
    const QString band =
        QStringLiteral(
            R"(<TfrxMasterData Name="M" Height="%1" RowCount="3" StartNewPage="True"><TfrxMemoView Name="N" Width="200" Height="30" Text="[Line#]"/></TfrxMasterData>)")
            .arg(px(20));
    Report r;
    r.setTemplate(ParseReportTemplate(
        pageWith(band, QString(), QStringLiteral(R"(Orientation="poLandscape")"))
            .replace("PaperWidth=\"210\" PaperHeight=\"297\"",
                     "PaperWidth=\"297\" PaperHeight=\"210\""),
        QStringLiteral("t.fr3")));
    r.prepare();
    ASSERT_EQ(r.pageCount(), 3);
    EXPECT_EQ(r.paperSize(0), QSizeF(297, 210));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.pdf"));
    r.writePdf(file);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_TRUE(pdf.contains("/Count 3"));
    // Landscape A4 in points: 842 x 595.
    EXPECT_TRUE(pdf.contains("/MediaBox [0 0 841") || pdf.contains("/MediaBox [0 0 842"))
        << pdf.left(2000).toStdString();
}

} // namespace
} // namespace kel::report
