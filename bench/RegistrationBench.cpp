// The registration window on a large installation: 100,000 applicants, each with a 20 KB
// JPEG photo. Creating and showing the window, moving to another applicant (form load with
// its photo) and a name search. The database is generated once into KEL_BENCH_DIR (or a
// folder under the system's temporary folder) and reused by later runs.

#include "common/RecordId.h"
#include "data/KelDataModule.h"
#include "data/Session.h"
#include "registration/ApplicantSearch.h"
#include "registration/Tfrmluru.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <memory>

namespace {

constexpr int kApplicants = 100000;
constexpr int kPhotoBytes = 20 * 1024;

std::unique_ptr<kel::TkelDataModule> g_dm;

// A real certificate-size JPEG, padded after its end marker to the photo size.
QByteArray photo() {
    QImage image(114, 156, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x * y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    bytes.append(QByteArray(qMax<qsizetype>(0, kPhotoBytes - bytes.size()), '\0'));
    return bytes;
}

void codeTables(kel::Database& db) {
    const char* const tables[] = {"zjlx", "zylb", "mz",   "xb",  "zzmm", "zgxw",
                                  "zgxl", "cszy", "stzk", "pth", "sxpd", "xxkc"};
    for (const char* t : tables)
        for (int i = 1; i <= 9; ++i)
            db.exec(QStringLiteral("INSERT OR IGNORE INTO %1 (id, name) VALUES (?, ?)")
                        .arg(QLatin1String(t)),
                    {QString::number(i), QStringLiteral("项目%1").arg(i)});
    for (int i = 1; i <= 7; ++i)
        db.exec(QStringLiteral("INSERT OR IGNORE INTO zgzl (id, name, rjxk) VALUES (?, ?, ?)"),
                {QString::number(i), QStringLiteral("资格%1").arg(i),
                 i <= 4 ? QStringLiteral("ABC") : QStringLiteral("D")});
}

void generate(kel::Database& db) {
    std::fprintf(stderr, "generating %d applicants with %d-byte photos...\n", kApplicants,
                 kPhotoBytes);
    kel::Transaction tx(db);
    codeTables(db);
    kel::Statement insert = db.prepare(QStringLiteral(
        "INSERT INTO bm (id, pcid, xm, sfzh, zjlx, gzdw, zgzl, rjxk, xb, mz, csrq, lrsj, "
        "flag, cjdw, zp) VALUES (?, '2024001', ?, ?, '1', ?, ?, 'A01', ?, '1', '1990-01-01', "
        "?, '1', ?, ?)"));
    const QByteArray jpeg = photo();
    for (int n = 0; n < kApplicants; ++n) {
        const QString seq = QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
        const QDateTime entered =
            QDateTime(QDate(2024, 1, 1), QTime(8, 0)).addSecs(qint64(n) * 37 % (86400 * 200));
        insert.bindAll(
            {kel::NewRecordId(), QStringLiteral("张三") + seq, QStringLiteral("110105199001") + seq,
             QStringLiteral("某市第") + seq + QStringLiteral("中学"), QString::number(1 + n % 7),
             QString::number(1 + n % 2), entered.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
             QStringLiteral("采集点%1").arg(n % 5), jpeg});
        insert.run();
    }
    tx.commit();
}

void prepareDatabase() {
    const QString home = kel::bench::benchHome(QStringLiteral("kel_bench_registration"));
    QDir().mkpath(home);
    qputenv("VERIDAN_HOME", QDir(home).absolutePath().toLocal8Bit());
    g_dm = std::make_unique<kel::TkelDataModule>(home);
    kel::Database& db = g_dm->db();
    if (db.scalar(QStringLiteral("SELECT count(*) FROM bm")).toLongLong() != kApplicants) {
        db.exec(QStringLiteral("DELETE FROM bm"));
        generate(db);
    }
    kel::globals().AppDir = QDir(home).absolutePath() + QLatin1Char('/');
}

// The registration command: build the window over all applicants and show it.
void BM_CreateAndShowWindow(benchmark::State& state) {
    for (auto _ : state) {
        auto frm = std::make_unique<kel::Tfrmluru>(*g_dm);
        frm->resize(1024, 700);
        frm->show();
        frm->FormShow();
        QApplication::processEvents();
        benchmark::DoNotOptimize(frm->edtXm->text());
        state.PauseTiming();
        frm.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = g_dm->bmADOQuery->recordCount();
    state.counters["peak_rss_MB"] = kel::bench::peakRssMb();
}
BENCHMARK(BM_CreateAndShowWindow)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// Moving the list to another applicant loads the whole form and that applicant's photo.
void BM_MoveToAnotherRow(benchmark::State& state) {
    kel::Tfrmluru frm(*g_dm);
    frm.show();
    kel::Dataset* list = g_dm->bmADOQuery;
    int row = 0;
    for (auto _ : state) {
        row = (row + 7919) % list->recordCount();
        list->moveTo(row);
        benchmark::DoNotOptimize(frm.photo().size());
    }
    state.counters["peak_rss_MB"] = kel::bench::peakRssMb();
}
BENCHMARK(BM_MoveToAnotherRow)->Unit(benchmark::kMillisecond)->Repetitions(3);

// "查询" with only the name box checked: a like '%…%' scan, the list and querytemp.
void BM_NameSearch(benchmark::State& state) {
    kel::SearchBoxes boxes;
    boxes.byName = true;
    boxes.name = QStringLiteral("4321");
    for (auto _ : state)
        benchmark::DoNotOptimize(kel::RunSearch(*g_dm, boxes));
    state.counters["rows"] = g_dm->bmADOQuery->recordCount();
}
BENCHMARK(BM_NameSearch)->Unit(benchmark::kMillisecond)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int status = kel::bench::runBenchmarks(argc, argv, prepareDatabase);
    g_dm.reset();
    return status;
}
