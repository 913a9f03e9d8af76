// How the applicant list and a single photo read behave on a large installation: 100,000
// applicants, each with a 20 KB photo. The database is generated once into KEL_BENCH_DIR
// (or a folder under the system's temporary folder) and reused by later runs.

#include "common/RecordId.h"
#include "data/KelDataModule.h"
#include "data/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <memory>

namespace {

constexpr int kApplicants = 100000;
constexpr int kPhotoBytes = 20 * 1024;

// Shared by all three benchmarks: prepareDatabase creates it before the first one runs, and main
// destroys it.
std::unique_ptr<kel::TkelDataModule> g_dm;
QString g_sampleId;

// Cheap incompressible bytes, so the photos take their real room in the file.
struct XorShift {
    // Must start non-zero: shifts and XORs of zero give zero, so the sequence would never leave
    // it.
    quint64 state;
    quint64 next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    // Writes whole 8-byte words only. The 20,480-byte photo takes exactly 2,560 of them; a size
    // that is not a multiple of eight would keep its last bytes unchanged.
    void fill(QByteArray& bytes) {
        auto* p = reinterpret_cast<quint64*>(bytes.data());
        for (qsizetype i = 0; i < bytes.size() / qsizetype(sizeof(quint64)); ++i)
            p[i] = next();
    }
};

// The 19 values are bound by position, so their order must match the column list of the INSERT in
// generate.
QVariantList applicantValues(int n, const QByteArray& photo) {
    const QString seq = QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
    // Entry times advance 37 seconds per applicant. The largest offset, 99,999 * 37 = 3,699,963
    // seconds, stays below the 200-day modulus of 17,280,000, so the times never wrap and lrsj
    // rises with n.
    const QDateTime entered =
        QDateTime(QDate(2024, 1, 1), QTime(8, 0)).addSecs(qint64(n) * 37 % (86400 * 200));
    return {kel::NewRecordId(),
            QStringLiteral("2024001"),
            QStringLiteral("1"),
            QStringLiteral("张三") + seq,
            QStringLiteral("110105199001%1").arg(n, 6, 10, QLatin1Char('0')),
            QStringLiteral("1"),
            QStringLiteral("某市第") + seq + QStringLiteral("中学"),
            QString::number(1 + n % 7),
            QStringLiteral("C0%1").arg(n % 30),
            QString::number(1 + n % 2),
            QStringLiteral("01"),
            QStringLiteral("1990-01-01"),
            QStringLiteral("北京市某区某街道") + seq + QStringLiteral("号"),
            QStringLiteral("100000"),
            QStringLiteral("1380000") +
                QStringLiteral("%1").arg(n % 10000, 4, 10, QLatin1Char('0')),
            entered.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            QStringLiteral("admin"),
            QString::number(1 + n % 3),
            photo};
}

void generate(kel::Database& db) {
    std::fprintf(stderr, "generating %d applicants with %d-byte photos...\n", kApplicants,
                 kPhotoBytes);
    // One transaction around all rows spares a commit per insert and keeps a half-finished set
    // from being committed.
    kel::Transaction tx(db);
    kel::Statement insert = db.prepare(QStringLiteral(
        "INSERT INTO bm (id, pcid, bmd, xm, sfzh, zjlx, gzdw, zgzl, rjxk, xb, mz, csrq, txdz, "
        "yb, mobile, lrsj, user, flag, zp) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // The fixed seed gives the same photo bytes whenever the database is generated.
    XorShift random{0x9E3779B97F4A7C15ULL};
    // The buffer can start uninitialized because fill overwrites all of it before each bind.
    QByteArray photo(kPhotoBytes, Qt::Uninitialized);
    for (int n = 0; n < kApplicants; ++n) {
        random.fill(photo);
        insert.bindAll(applicantValues(n, photo));
        insert.run();
    }
    tx.commit();
}

void prepareDatabase() {
    const QString home = kel::bench::benchHome(QStringLiteral("kel_bench_applicants"));
    QDir().mkpath(home);
    g_dm = std::make_unique<kel::TkelDataModule>(home);
    kel::Database& db = g_dm->db();
    // Only the row count decides about reuse. After a change to applicantValues or the photo size,
    // empty the folder, or the old rows stay in use.
    if (db.scalar(QStringLiteral("SELECT count(*) FROM bm")).toLongLong() != kApplicants) {
        db.exec(QStringLiteral("DELETE FROM bm"));
        generate(db);
    }
    // Skips 50,000 rows in entry order, which picks the applicant generated with n = 50,000, from
    // the middle of the table.
    g_sampleId = db.scalar(QStringLiteral("SELECT id FROM bm ORDER BY lrsj LIMIT 1 OFFSET ?"),
                           {kApplicants / 2})
                     .toString();
}

void BM_OpenApplicants(benchmark::State& state) {
    for (auto _ : state) {
        kel::Dataset* list =
            g_dm->OpenApplicants(QStringLiteral("select * from bm order by lrsj asc"));
        benchmark::DoNotOptimize(list->recordCount());
    }
    state.counters["rows"] = g_dm->bmADOQuery->recordCount();
    // This is the peak of the whole process, so it includes the preparation and whatever
    // benchmarks ran earlier.
    state.counters["peak_rss_MB"] = kel::bench::peakRssMb();
}
// One iteration repeated five times reports five separate timings of a full load.
BENCHMARK(BM_OpenApplicants)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

// The engine's share of the list: the same rows stepped through without keeping them.
void BM_StepApplicantRows(benchmark::State& state) {
    QStringList columns = kel::schema::findTable(QStringLiteral("bm"))->columnNames();
    // Without the photo column the query reads only the text of the list, not 20 KB per row.
    columns.removeAll(kel::schema::kPhotoColumn);
    const QString sql = QStringLiteral("select ") + columns.join(QStringLiteral(", ")) +
                        QStringLiteral(" from bm order by lrsj asc");
    for (auto _ : state) {
        kel::Statement st = g_dm->db().prepare(sql);
        // Summing the sizes makes the loop touch every column of every row and gives it a result
        // that can't be optimized away.
        qint64 bytes = 0;
        while (st.step())
            for (int c = 0; c < columns.size(); ++c)
                bytes += st.columnBytes(c).size();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_StepApplicantRows)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

void BM_ReadPhoto(benchmark::State& state) {
    // Added up over all iterations, because SetBytesProcessed expects the total and divides it by
    // the time itself.
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray photo = g_dm->ReadPhoto(g_sampleId);
        bytes += photo.size();
        benchmark::DoNotOptimize(photo.constData());
    }
    state.SetBytesProcessed(bytes);
    state.counters["peak_rss_MB"] = kel::bench::peakRssMb();
}
BENCHMARK(BM_ReadPhoto)->Unit(benchmark::kMicrosecond)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int status = kel::bench::runBenchmarks(argc, argv, prepareDatabase);
    // Destroys the data module while the application object still exists; left to static
    // destruction, it would go only after main had returned.
    g_dm.reset();
    return status;
}
