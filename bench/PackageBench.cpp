// Loading a large code table from a package file: 20,000 rows of a three-column tree table
// in a GBK file, through the same loader the system initialisation uses (one prepared
// statement, one transaction), into a fresh working database; the whole import of a package
// carrying that table (extraction, batch check, every table in one transaction); and the
// peak memory of extracting an archive that expands a thousandfold.

#include "admin/SystemInit.h"
#include "admin/XmlTable.h"
#include "common/PackageArchive.h"
#include "common/TextCodec.h"
#include "data/KelDataModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <memory>
#include <stdexcept>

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

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// The sample package with the 20,000-row specialty table, loaded again and again as the
// same batch: every import replaces all 17 tables in one transaction.
void BM_ImportPackage20000(benchmark::State& state) {
    QTemporaryDir home;
    qputenv("VERIDAN_HOME", QFile::encodeName(home.path()));
    const QString src = home.filePath(QStringLiteral("src"));
    QDir().mkpath(src);
    const QDir samples(QStringLiteral(KEL_FIXTURES_DIR "/package/2026"));
    for (const QString& f : samples.entryList(QDir::Files))
        QFile::copy(samples.filePath(f), src + QLatin1Char('/') + f);
    writeFile(src + QStringLiteral("/SPECIALTY.xml"), specialtyFile());
    kel::TkelDataModule dm(home.path() + QLatin1Char('/'));
    const QString zip = home.filePath(QStringLiteral("package.zip"));
    kel::ZipFolder(src, zip, dm.PackagePassword());
    for (auto _ : state) {
        if (!kel::SystemInit(dm).importPackage(zip))
            state.SkipWithError("import failed");
    }
    state.counters["sxzy"] = dm.db().scalar(QStringLiteral("select count(*) from sxzy")).toInt();
}
BENCHMARK(BM_ImportPackage20000)->Unit(benchmark::kMillisecond);

// A 512 MB entry compressed to about half a megabyte: extraction streams it through a fixed
// buffer, so the peak memory stays that of the program itself.
void BM_ExtractExpandingArchive(benchmark::State& state) {
    QTemporaryDir home;
    const QString src = home.filePath(QStringLiteral("src"));
    QDir().mkpath(src);
    {
        QFile f(src + QStringLiteral("/BIG.xml"));
        f.open(QIODevice::WriteOnly);
        const QByteArray block(1 << 20, ' ');
        for (int i = 0; i < 512; ++i)
            f.write(block);
    }
    const QString zip = home.filePath(QStringLiteral("bomb.zip"));
    kel::ZipFolder(src, zip, QStringLiteral("pw"));
    QDir(src).removeRecursively();
    const double before = kel::bench::peakRssMb();
    for (auto _ : state) {
        const QString dest = home.filePath(QStringLiteral("out"));
        if (!kel::ExtractPackage(dest, zip, false, QStringLiteral("pw"), true))
            state.SkipWithError("extraction failed");
        QDir(dest).removeRecursively();
    }
    state.counters["archive_kb"] = QFileInfo(zip).size() / 1024;
    state.counters["peak_rss_mb_before"] = before;
    state.counters["peak_rss_mb"] = kel::bench::peakRssMb();
}
BENCHMARK(BM_ExtractExpandingArchive)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return kel::bench::runBenchmarks(argc, argv);
}
