// The query window "数据导出" on a large installation: 100,000 applicants, nine in ten with a
// 20 KB photo. "全部数据" filling the result list (statement, entries, list and scroll width),
// and staging 10,000 chosen applicants into querytemp: whole rows, so the photos are copied
// (argument 1), or 10,000 applicants without a photo (argument 0), which shows the cost of the
// staging itself apart from the photo bytes. The database is generated once into
// KEL_BENCH_DIR (or a folder under the system's temporary folder) and reused by later runs.

#include "common/RecordId.h"
#include "data/KelDataModule.h"
#include "query/ApplicantList.h"
#include "query/TFrmquery.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <cstring>
#include <memory>

namespace {

constexpr int kApplicants = 100000;
constexpr int kChosen = 10000;
constexpr int kPhotoBytes = 20 * 1024;
constexpr int kMajors = 40;

std::unique_ptr<kel::TkelDataModule> g_dm;
std::unique_ptr<kel::TFrmquery> g_window;

void generate(kel::Database& db) {
    std::fprintf(stderr, "generating %d applicants with %d-byte photos...\n", kApplicants,
                 kPhotoBytes);
    kel::Transaction tx(db);
    db.exec(QStringLiteral("DELETE FROM bm"));
    db.exec(QStringLiteral("DELETE FROM sxzy"));
    db.exec(QStringLiteral("DELETE FROM zgzl"));
    const char* types[] = {"幼儿园教师资格",       "小学教师资格",
                           "初级中学教师资格",     "高级中学教师资格",
                           "中等职业学校教师资格", "中等职业学校实习指导教师资格",
                           "高等学校教师资格"};
    for (int i = 0; i < 7; ++i)
        db.exec(QStringLiteral("INSERT INTO zgzl (id, name) VALUES (?, ?)"),
                {QString::number(i + 1), QString::fromUtf8(types[i])});
    for (int i = 0; i < kMajors; ++i)
        db.exec(QStringLiteral("INSERT INTO sxzy (id, name, parentid) VALUES (?, ?, '01')"),
                {QStringLiteral("01%1").arg(i, 2, 10, QLatin1Char('0')),
                 QStringLiteral("专业名称%1").arg(i)});
    kel::Statement insert = db.prepare(QStringLiteral(
        "INSERT INTO bm (id, xm, sfzh, zgzl, gzdw, byxx, sxzy, cjdw, flag, zsbh, lrsj, zp) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    QByteArray photo(kPhotoBytes, Qt::Uninitialized);
    quint32 seed = 2463534242u;
    for (int n = 0; n < kApplicants; ++n) {
        for (qsizetype i = 0; i + 4 <= photo.size(); i += 4) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            std::memcpy(photo.data() + i, &seed, 4);
        }
        const QString seq = QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
        const bool issued = n % 3 == 0;
        const bool withPhoto = n % 10 != 5;
        insert.bindAll(
            {kel::NewRecordId(), QStringLiteral("张三") + seq,
             QStringLiteral("110105199001%1").arg(n, 6, 10, QLatin1Char('0')),
             QString::number(1 + n % 7), QStringLiteral("某市第") + seq + QStringLiteral("中学"),
             QStringLiteral("某某师范大学"),
             QStringLiteral("01%1").arg(n % kMajors, 2, 10, QLatin1Char('0')),
             QStringLiteral("某市教育局"), issued ? QStringLiteral("4") : QStringLiteral("3"),
             issued ? QStringLiteral("20241100000") + seq : QString(),
             QDateTime(QDate(2024, 1, 1), QTime(8, 0))
                 .addSecs(n)
                 .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
             withPhoto ? QVariant(photo) : QVariant()});
        insert.run();
    }
    tx.commit();
}

void prepare() {
    const QString home = kel::bench::benchHome(QStringLiteral("kel_bench_query"));
    qputenv("VERIDAN_HOME", QDir(home).absolutePath().toLocal8Bit());
    g_dm = std::make_unique<kel::TkelDataModule>(home);
    kel::Database& db = g_dm->db();
    if (db.scalar(QStringLiteral("SELECT count(*) FROM bm b JOIN sxzy s ON b.sxzy = s.id"))
                .toLongLong() != kApplicants ||
        db.scalar(QStringLiteral("SELECT count(*) FROM bm WHERE zp IS NULL")).toLongLong() !=
            kApplicants / 10)
        generate(db);
    g_window = std::make_unique<kel::TFrmquery>(*g_dm, kel::QueryMode::Export);
    g_window->show();
    QApplication::processEvents();
}

void BM_AllData(benchmark::State& state) {
    for (auto _ : state) {
        g_window->Button1->click();
        QApplication::processEvents(); // the list lays out and paints
    }
    state.counters["rows"] = g_window->ListBox1->model()->rowCount();
    state.counters["peak_rss_MB"] = kel::bench::peakRssMb();
}
BENCHMARK(BM_AllData)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

void BM_StageChosen(benchmark::State& state) {
    g_window->Button1->click();
    QVector<kel::ApplicantEntry> chosen = g_window->ListBox1->applicants()->entries();
    // Every tenth applicant, spread over the whole table: from the first one (with photos) or
    // from the sixth (those without).
    QVector<kel::ApplicantEntry> spread;
    for (int i = state.range(0) ? 0 : 5; i < chosen.size() && spread.size() < kChosen; i += 10)
        spread << chosen[i];
    g_window->ListBox2->applicants()->setEntries(spread);
    int staged = 0;
    for (auto _ : state)
        staged = g_window->stageChosenApplicants();
    state.counters["staged"] = staged;
    state.counters["peak_rss_MB"] = kel::bench::peakRssMb();
}
BENCHMARK(BM_StageChosen)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int status = kel::bench::runBenchmarks(argc, argv, prepare);
    g_window.reset();
    g_dm.reset();
    return status;
}
