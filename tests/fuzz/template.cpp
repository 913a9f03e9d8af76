// The certificate templates (.fr3): read, laid out over two rows of every dataset they name,
// and every memo's expressions and variables expanded.
#include "FuzzSupport.h"

#include "common/Error.h"
#include "query/report/Report.h"

#include <QImage>
#include <QPainter>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kel::fuzz::startGuiApplication(); // text is measured as it is laid out
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kel::report;
    try {
        Report report;
        report.setTemplate(
            ParseReportTemplate(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
                                QStringLiteral("input.fr3")));
        for (const QString& name : report.reportTemplate().dataSets)
            report.setDataSet(name,
                              std::make_shared<TableDataSet>(
                                  QStringList{QStringLiteral("xm"), QStringLiteral("zsbh")},
                                  QVector<QVector<QVariant>>{{QStringLiteral("张三"), 1},
                                                             {QVariant(), QStringLiteral("2")}}));
        report.setVariable(QStringLiteral("nf"), QStringLiteral("'2026'"));
        report.prepare();
        for (int p = 0; p < report.pageCount() && p < 8; ++p)
            for (const PlacedBand& band : report.page(p).bands)
                for (const ReportObject& object : band.band->objects)
                    if (object.kind == ObjectKind::Memo)
                        report.memoText(object, band, p);
        if (report.pageCount() > 0) { // pictures and text as drawn
            QImage paper(200, 280, QImage::Format_RGB32);
            QPainter painter(&paper);
            report.drawPage(painter, 0, 24, 24);
        }
    } catch (const kel::Error&) {
    }
    return 0;
}
