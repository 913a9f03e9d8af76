// Loading a large code table from a package file: 20,000 rows of a three-column tree table
// in a GBK file, through the same loader the system initialisation uses (one prepared
// statement, one transaction), into a fresh working database.

#include "admin/XmlTable.h"
#include "common/TextCodec.h"
#include "data/KelDataModule.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <memory>

namespace {

constexpr int kRows = 20000;

QByteArray specialtyFile() {
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<SPECIALTYS>\r\n");
    for (int i = 0; i < kRows; ++i) {
        const QString id = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
        const QString parent =
            i < 100 ? QStringLiteral("001") : id.left(2) + QStringLiteral("0000");
        xml += QStringLiteral(
                   "  <SPECIALTY>\r\n    <SPEID>%1</SPEID>\r\n    <SPENAME>教育学专业%1</SPENAME>"
                   "\r\n    <PSPEID>%2</PSPEID>\r\n  </SPECIALTY>\r\n")
                   .arg(id, parent);
    }
    xml += QStringLiteral("</SPECIALTYS>\r\n");
    return kel::codec::toGbk(xml);
}

void BM_LoadXmlTable20000(benchmark::State& state) {
    QTemporaryDir home;
    qputenv("VERIDAN_HOME", QFile::encodeName(home.path()));
    const QString file = home.filePath(QStringLiteral("SPECIALTY.xml"));
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(specialtyFile());
    }
    kel::TkelDataModule dm(home.path() + QLatin1Char('/'));
    const QStringList elements = {QStringLiteral("SPEID"), QStringLiteral("SPENAME"),
                                  QStringLiteral("PSPEID")};
    for (auto _ : state) {
        dm.ExecSql(QStringLiteral("delete from sxzy"));
        kel::Dataset* q = dm.RunQuery(QStringLiteral("select * from sxzy"));
        if (!kel::LoadXmlTable(file, dm.db(), *q, elements))
            state.SkipWithError("load failed");
    }
    const int rows = dm.db().scalar(QStringLiteral("select count(*) from sxzy")).toInt();
    if (rows != kRows)
        state.SkipWithError("wrong row count");
    state.counters["rows"] = rows;
}
BENCHMARK(BM_LoadXmlTable20000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return kel::bench::runBenchmarks(argc, argv);
}
