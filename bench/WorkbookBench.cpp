// Reading an applicant workbook of 50,000 rows by 40 columns (first sheet, every cell as
// text). The workbook is written once per run with libxlsxwriter in two forms: shared strings
// (how Excel saves) and inline strings (how streaming writers save), with a number and a date
// column among the texts. KEL_BENCH_DIR keeps the workbooks between runs.
//
// Two hostile shapes show that time and memory follow what the file holds: a sparse sheet
// (a cell at column XFD on each of 20,000 rows, a file of a few dozen KB) and a sheet part
// with a 64 MB run of white space without "<" between its rows. peak_rss_MB is the process's
// peak resident memory after the case; a run that first writes its workbook counts the
// writing too, so run a case alone with KEL_BENCH_DIR set a second time to see the reader's.

#include "BenchSupport.h"
#include "exchange/WorkbookReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <xlsxwriter.h>
#include <zip.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kRows = 50000;
constexpr int kColumns = 40;

std::unique_ptr<QTemporaryDir> g_dir;

QString benchFolder() {
    const QByteArray env = qgetenv("KEL_BENCH_DIR");
    if (!env.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(env));
        return QString::fromLocal8Bit(env);
    }
    if (!g_dir)
        g_dir = std::make_unique<QTemporaryDir>();
    return g_dir->path();
}

QString writeWorkbook(const char* name, bool inlineStrings) {
    const QString path = QDir(benchFolder()).filePath(QString::fromLatin1(name));
    if (QFile::exists(path))
        return path;
    lxw_workbook_options options = {};
    options.constant_memory = inlineStrings ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    char text[64];
    for (int c = 0; c < kColumns; ++c) {
        std::snprintf(text, sizeof text, "列%02d", c);
        worksheet_write_string(sheet, 0, lxw_col_t(c), text, nullptr);
    }
    for (int r = 1; r <= kRows; ++r) {
        worksheet_write_number(sheet, lxw_row_t(r), 0, r, nullptr);
        worksheet_write_number(sheet, lxw_row_t(r), 1, 29000 + r % 9000, date);
        for (int c = 2; c < kColumns; ++c) {
            std::snprintf(text, sizeof text, "张三%d单位%d", r, c);
            worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), text, nullptr);
        }
    }
    if (workbook_close(book) != LXW_NO_ERROR)
        return {};
    return path;
}

// Reads the workbook at path in every iteration; its rows must number expectedRows.
void readWorkbookAt(benchmark::State& state, const QString& path, qint64 expectedRows) {
    if (path.isEmpty()) {
        state.SkipWithError("workbook could not be written");
        return;
    }
    qint64 rows = 0;
    for (auto _ : state) {
        const kel::WorkbookSheet sheet = kel::readWorkbook(path);
        rows = sheet.rows.size();
        benchmark::DoNotOptimize(sheet.rows.constData());
    }
    if (rows != expectedRows)
        state.SkipWithError("wrong row count");
    state.counters["rows"] = double(rows);
    state.counters["KB"] = double(QFile(path).size()) / 1024.0;
    state.counters["peak_rss_MB"] = kel::bench::peakRssMb();
}

void readWorkbookOf(benchmark::State& state, const char* name, bool inlineStrings) {
    readWorkbookAt(state, writeWorkbook(name, inlineStrings), kRows);
}

void BM_ReadWorkbookSharedStrings(benchmark::State& state) {
    readWorkbookOf(state, "shared.xlsx", false);
}
void BM_ReadWorkbookInlineStrings(benchmark::State& state) {
    readWorkbookOf(state, "inline.xlsx", true);
}

constexpr int kSparseRows = 20000;

QString writeSparseWorkbook() {
    const QString path = QDir(benchFolder()).filePath(QStringLiteral("sparse.xlsx"));
    if (QFile::exists(path))
        return path;
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    worksheet_write_string(sheet, 0, 0, "姓名", nullptr);
    for (int r = 1; r <= kSparseRows; ++r) {
        worksheet_write_number(sheet, lxw_row_t(r), 0, r, nullptr);
        worksheet_write_number(sheet, lxw_row_t(r), 16383, 1, nullptr);
    }
    if (workbook_close(book) != LXW_NO_ERROR)
        return {};
    return path;
}

// A workbook of one sheet whose rows are parted by a 64 MB run of white space.
QString writeLongRunWorkbook() {
    const QString path = QDir(benchFolder()).filePath(QStringLiteral("longrun.xlsx"));
    if (QFile::exists(path))
        return path;
    static const QByteArray workbook =
        "<workbook xmlns:r=\"r\"><sheets><sheet name=\"s\" sheetId=\"1\" r:id=\"rId1\"/>"
        "</sheets></workbook>";
    static const QByteArray rels = "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
                                   "Target=\"worksheets/sheet1.xml\"/></Relationships>";
    static const QByteArray sheetXml =
        "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>姓名</t></is></c></row>" +
        QByteArray(64 * 1024 * 1024, ' ') + "<row><c><v>1</v></c></row></sheetData></worksheet>";
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        return {};
    const std::pair<const char*, const QByteArray*> parts[] = {
        {"xl/workbook.xml", &workbook},
        {"xl/_rels/workbook.xml.rels", &rels},
        {"xl/worksheets/sheet1.xml", &sheetXml}};
    for (const auto& [name, bytes] : parts) {
        zip_source_t* source =
            zip_source_buffer(zip, bytes->constData(), zip_uint64_t(bytes->size()), 0);
        if (!source || zip_file_add(zip, name, source, ZIP_FL_OVERWRITE) < 0) {
            zip_discard(zip);
            return {};
        }
    }
    if (zip_close(zip) != 0)
        return {};
    return path;
}

void BM_ReadSparseWorkbook(benchmark::State& state) {
    readWorkbookAt(state, writeSparseWorkbook(), kSparseRows);
}
void BM_ReadWorkbookWithLongTextRun(benchmark::State& state) {
    readWorkbookAt(state, writeLongRunWorkbook(), 1);
}

// The rows handed on as they are read and forgotten, as the Excel check and import take them:
// the memory is that of the shared strings (all but the row being read), whatever the rows.
class CountingSink : public kel::WorkbookRowSink {
public:
    void headings(const QStringList&, int) override {}
    void row(const kel::WorkbookRow& row) override { cells += row.cells().size(); }
    qint64 cells = 0;
};

void streamWorkbookOf(benchmark::State& state, const char* name, bool inlineStrings) {
    const QString path = writeWorkbook(name, inlineStrings);
    qint64 cells = 0;
    for (auto _ : state) {
        CountingSink sink;
        kel::readWorkbookRows(path, QString(), sink);
        cells = sink.cells;
    }
    state.counters["cells"] = double(cells);
    state.counters["peak_rss_MB"] = kel::bench::peakRssMb();
}
void BM_StreamWorkbookInlineStrings(benchmark::State& state) {
    streamWorkbookOf(state, "inline.xlsx", true);
}
void BM_StreamWorkbookSharedStrings(benchmark::State& state) {
    streamWorkbookOf(state, "shared.xlsx", false);
}

// The hostile cases and the streamed reads run first, so that their peak memory is not that
// of the large workbooks held whole.
BENCHMARK(BM_ReadSparseWorkbook)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadWorkbookWithLongTextRun)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StreamWorkbookInlineStrings)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StreamWorkbookSharedStrings)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadWorkbookSharedStrings)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadWorkbookInlineStrings)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
