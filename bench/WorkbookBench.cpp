// Reading an applicant workbook of 50,000 rows by 40 columns (first sheet, every cell as
// text). The workbook is written once per run with libxlsxwriter in two forms: shared strings
// (how Excel saves) and inline strings (how streaming writers save), with a number and a date
// column among the texts. KEL_BENCH_DIR keeps the workbooks between runs.

#include "exchange/WorkbookReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <xlsxwriter.h>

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

void readWorkbookOf(benchmark::State& state, const char* name, bool inlineStrings) {
    const QString path = writeWorkbook(name, inlineStrings);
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
    if (rows != kRows)
        state.SkipWithError("wrong row count");
    state.counters["rows"] = double(rows);
    state.counters["MB"] = double(QFile(path).size()) / (1024.0 * 1024.0);
}

void BM_ReadWorkbookSharedStrings(benchmark::State& state) {
    readWorkbookOf(state, "shared.xlsx", false);
}
void BM_ReadWorkbookInlineStrings(benchmark::State& state) {
    readWorkbookOf(state, "inline.xlsx", true);
}

BENCHMARK(BM_ReadWorkbookSharedStrings)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadWorkbookInlineStrings)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
