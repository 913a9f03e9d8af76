// The data exchange at its largest: an upload package of 10,000 applicants in state 3 with
// 20 KB photos (five archives of three XML files), compared in the same run with `zip -P`
// compressing and encrypting the same XML files; and the merge of another collection
// point's copy holding 100,000 applicants with their work history into a working database.

#include "common/UiServices.h"
#include "data/KelDataModule.h"
#include "data/Session.h"
#include "exchange/DataExchange.h"
#include "exchange/ExchangeExport.h"

#include "common/PackageArchive.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <memory>
#include <stdexcept>

namespace {

constexpr int kUploadApplicants = 10000;
constexpr int kMergeApplicants = 100000;

QString uploadHome() {
    return kel::bench::benchHome(QStringLiteral("kel_bench_exchange_upload"));
}
// A subfolder next to "work", which the merge benchmark deletes before each run; the source must
// stay outside it to survive.
QString mergeSource() {
    return kel::bench::benchHome(QStringLiteral("kel_bench_exchange_merge")) +
           QStringLiteral("/source");
}

// Portrait-sized JPEGs of about 20 KB, each of its own noise: neither JPEG nor the archive's
// deflate finds anything to share between two applicants' photos.
class Photos {
public:
    Photos() {
        // Tries qualities 90, 85 and so on down to 10 on the photo of seed 0 and keeps the first
        // that fits 20 KB. The other photos use that quality unmeasured, so their sizes are only
        // close to the limit.
        for (quality_ = 90; quality_ > 5; quality_ -= 5)
            if (make(0).size() <= 20 * 1024)
                return;
        throw std::runtime_error("no 20 KB photo");
    }
    QByteArray make(int seed) const {
        QImage image(200, 250, QImage::Format_RGB32);
        // The seed alone decides the noise, so an applicant's photo is the same in every
        // generation.
        QRandomGenerator rng(quint32(seed) + 1);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
            // A Format_RGB32 pixel is one 32-bit value, so width values fill exactly one line.
            rng.fillRange(line, image.width());
            // Keeps six random bits per colour channel and sets the next one, which limits each
            // channel to 0x40 to 0x7f: 0xff becomes 0x7f and 0x00 becomes 0x40. The top byte is
            // 0xff, as the format expects.
            for (int x = 0; x < image.width(); ++x)
                line[x] = 0xff000000u | (line[x] & 0x3f3f3fu) | 0x404040u;
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", quality_);
        return bytes;
    }

private:
    int quality_ = 90;
};

// Stands in for the file dialogs so that an export runs unattended: opening and saving both answer
// with the fixed path, and choosing a folder answers with an empty string.
class SaveAnswer : public kel::FileDialogs {
public:
    explicit SaveAnswer(QString path) : path_(std::move(path)) {}
    QString openFile(const QString&, const QString&, const QString&) override { return path_; }
    QString saveFile(const QString&, const QString&, const QString&, const QString&) override {
        return path_;
    }
    QString chooseFolder(const QString&, const QString&) override { return {}; }

private:
    QString path_;
};

void addBatch(kel::Database& db) {
    db.exec(QStringLiteral("INSERT INTO bmd (pcid, PCNAME) VALUES ('2026', '批次')"));
}

// applicants rows "<prefix>nnnnnn" with three work-history rows each, one transaction; with
// photos when given.
void addApplicants(kel::Database& db, int count, const QString& prefix,
                   const Photos* photos = nullptr) {
    // Rows depend only on prefix and index. Two databases filled with the same prefix therefore
    // hold the same ids and identity numbers, which is how the merge benchmark gets its
    // duplicates.
    kel::Transaction tx(db);
    kel::Statement bm = db.prepare(QStringLiteral(
        "INSERT INTO bm (id, pcid, xm, sfzh, zgzl, flag, gzdw, lxdh, csrq, lrsj, zp) VALUES (?, "
        "'2026', ?, ?, '01', '3', '某某市第一中学', '13800000000', '1990-05-01', "
        "'2026-03-01 10:00:00', ?)"));
    kel::Statement grjl = db.prepare(QStringLiteral(
        "INSERT INTO grjl (bmid, qsj, zsj, dw, zw, zmr) VALUES (?, ?, ?, '某某中学', '教师', "
        "'张三')"));
    for (int i = 0; i < count; ++i) {
        const QString id = prefix + QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
        // Without photos a null is bound, so zp stays empty.
        bm.bindAll({id, QStringLiteral("考生%1").arg(i),
                    QStringLiteral("110101%1").arg(i, 12, 10, QLatin1Char('0')),
                    photos ? QVariant(photos->make(i)) : QVariant()});
        bm.run();
        // Consecutive school years: 2010-09-01 to 2011-07-01, then 2011 to 2012 and 2012 to 2013.
        for (int y = 0; y < 3; ++y) {
            grjl.bindAll({id, QStringLiteral("20%1-09-01").arg(10 + y, 2, 10, QLatin1Char('0')),
                          QStringLiteral("20%1-07-01").arg(11 + y, 2, 10, QLatin1Char('0'))});
            grjl.run();
        }
    }
    tx.commit();
}

// Each home is built only if its database file is missing. After a change to the generated data,
// delete both benchmark folders, or the old content is reused.
void prepare() {
    const QString home = uploadHome();
    if (!QFileInfo::exists(home + QStringLiteral("/Data/bmk.db"))) {
        // The configuration file has to be in place before the data module opens the home.
        QDir().mkpath(home + QStringLiteral("/conf"));
        QFile::copy(QStringLiteral(":/defaults/conf/datatoweb"),
                    home + QStringLiteral("/conf/datatoweb"));
        kel::TkelDataModule dm(home);
        addBatch(dm.db());
        const Photos photos;
        addApplicants(dm.db(), kUploadApplicants, QStringLiteral("U"), &photos);
        kel::Transaction tx(dm.db());
        for (int i = 0; i < 500; ++i)
            dm.db().exec(QStringLiteral("INSERT INTO xzk (xm, sfzh, kssj) VALUES (?, ?, "
                                        "'2025-01-01')"),
                         {QStringLiteral("限制%1").arg(i), QStringLiteral("X%1").arg(i)});
        dm.db().exec(QStringLiteral("INSERT INTO cjdw (cjdw) VALUES ('城区'), ('郊区')"));
        tx.commit();
    }
    const QString source = mergeSource();
    if (!QFileInfo::exists(source + QStringLiteral("/Data/bmk.db"))) {
        QDir().mkpath(source + QStringLiteral("/conf"));
        // Taken from the upload home, so that home must be set up first; both then work with the
        // same deploy.ini.
        QFile::copy(home + QStringLiteral("/conf/deploy.ini"),
                    source + QStringLiteral("/conf/deploy.ini"));
        kel::TkelDataModule dm(source);
        addBatch(dm.db());
        addApplicants(dm.db(), kMergeApplicants, QStringLiteral("M"));
    }
}

// The whole export as the data-export mode runs it after staging: five archives.
void BM_UploadPackage10000(benchmark::State& state) {
    const QString home = uploadHome();
    qputenv("VERIDAN_HOME", QFile::encodeName(home));
    kel::TkelDataModule dm(home);
    // Staging happens once and outside the loop, so only the export itself is timed.
    kel::StageApplicants(dm);
    const QString out = home + QStringLiteral("/out");
    QDir().mkpath(out);
    SaveAnswer answer(out + QStringLiteral("/package.zip"));
    // Only a pointer to a local object is handed over, so it must be taken back below before the
    // function returns.
    kel::ui::setFileDialogs(&answer);
    int exported = 0;
    for (auto _ : state) {
        // The archives of the run before would be asked about (and kept): each run starts
        // without them.
        state.PauseTiming();
        for (int n = 1; n <= 5; ++n)
            QFile::remove(kel::UploadArchiveName(answer.saveFile({}, {}, {}, {}), n));
        state.ResumeTiming();
        exported = kel::ExportUploadPackage(dm);
    }
    kel::ui::setFileDialogs(nullptr);
    // Checks the last run; a wrong count marks the result as an error.
    if (exported != kUploadApplicants)
        state.SkipWithError("wrong count");
    qint64 bytes = 0;
    for (int n = 1; n <= 5; ++n)
        bytes += QFileInfo(kel::UploadArchiveName(answer.saveFile({}, {}, {}, {}), n)).size();
    // Division by 1,048,576 turns bytes into binary megabytes.
    state.counters["archives_mb"] = double(bytes) / (1 << 20);
    state.counters["photo_kb"] =
        dm.db().scalar(QStringLiteral("SELECT avg(length(zp)) FROM bm")).toDouble() / 1024;
    state.counters["peak_rss_mb"] = kel::bench::peakRssMb();
}
BENCHMARK(BM_UploadPackage10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same XML files (taken out of the package just written) put into archives by zip -P.
void BM_ZipMinusP10000(benchmark::State& state) {
    const QString zip = QStandardPaths::findExecutable(QStringLiteral("zip"));
    if (zip.isEmpty()) {
        state.SkipWithError("zip is not installed");
        return;
    }
    const QString home = uploadHome();
    qputenv("VERIDAN_HOME", QFile::encodeName(home));
    kel::TkelDataModule dm(home);
    QStringList folders;
    for (int n = 1; n <= 5; ++n) {
        const QString archive =
            kel::UploadArchiveName(home + QStringLiteral("/out/package.zip"), n);
        const QString folder = home + QStringLiteral("/xml%1").arg(n);
        // Clears what an earlier run extracted, so only files of the current archive are there.
        QDir(folder).removeRecursively();
        if (!kel::ExtractPackage(folder, archive, false, dm.PackagePassword(), true)) {
            state.SkipWithError("run BM_UploadPackage10000 first");
            return;
        }
        folders << folder;
    }
    qint64 bytes = 0;
    for (auto _ : state) {
        // Reset per iteration, so the counter shows the size of one set of five archives and not
        // the sum of all runs.
        bytes = 0;
        for (const QString& folder : folders) {
            // zip updates an archive that already exists, so the old one has to go for a full
            // write to be measured.
            QFile::remove(folder + QStringLiteral(".zip"));
            QProcess p;
            // Running inside the folder lets the files be named, and stored, without a path.
            p.setWorkingDirectory(folder);
            p.start(zip, {QStringLiteral("-q"), QStringLiteral("-P"), dm.PackagePassword(),
                          folder + QStringLiteral(".zip"), QStringLiteral("cjdw.xml"),
                          QStringLiteral("lmt.xml"), QStringLiteral("kel.xml")});
            // -1 waits without a limit; the default of 30 seconds could cut off a large archive.
            if (!p.waitForFinished(-1) || p.exitCode() != 0)
                state.SkipWithError("zip failed");
            bytes += QFileInfo(folder + QStringLiteral(".zip")).size();
        }
    }
    state.counters["archives_mb"] = double(bytes) / (1 << 20);
}
BENCHMARK(BM_ZipMinusP10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A working database with 1,000 applicants of its own takes in a copy of 100,000 (300,000
// work-history rows); 1,000 of them are duplicates.
void BM_Merge100000(benchmark::State& state) {
    const QString source = mergeSource() + QStringLiteral("/Data/bmk.db");
    kel::MergeCounts counts;
    for (auto _ : state) {
        // Every run merges into a freshly built database, because after one merge the source rows
        // would all be present already. Building it is not timed.
        state.PauseTiming();
        const QString home = kel::bench::benchHome(QStringLiteral("kel_bench_exchange_merge")) +
                             QStringLiteral("/work");
        QDir(home).removeRecursively();
        QDir().mkpath(home + QStringLiteral("/conf"));
        QFile::copy(mergeSource() + QStringLiteral("/conf/deploy.ini"),
                    home + QStringLiteral("/conf/deploy.ini"));
        qputenv("VERIDAN_HOME", QFile::encodeName(home));
        auto dm = std::make_unique<kel::TkelDataModule>(home);
        addBatch(dm->db());
        // The same prefix as the source gives M000000 to M000999 on both sides: these are the
        // 1,000 duplicates.
        addApplicants(dm->db(), 1000, QStringLiteral("M"));
        kel::globals().BatchMaxTypes = QStringLiteral("1");
        state.ResumeTiming();
        // The data module is destroyed at the end of the loop body with the timer running, so
        // closing the database counts towards the result. It is also closed before the next run
        // deletes the folder.
        if (!kel::MergeDatabase(*dm, source, QStringLiteral("城区"), counts))
            state.SkipWithError("merge failed");
    }
    // Of the 100,000 source rows, 99,000 must arrive and 1,000 be recognized as duplicates.
    if (counts.imported != kMergeApplicants - 1000 || counts.duplicates != 1000)
        state.SkipWithError("wrong counts");
    state.counters["imported"] = counts.imported;
    state.counters["peak_rss_mb"] = kel::bench::peakRssMb();
}
BENCHMARK(BM_Merge100000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return kel::bench::runBenchmarks(argc, argv, prepare);
}
