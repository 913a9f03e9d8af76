// The Excel import of applicants over a workbook of 10,000 rows, each with three complete
// work-history entries (written once per run with libxlsxwriter), into a working database with
// code tables of realistic size and 2,000 restriction entries:
//   ReadSheet      reading the sheet "sheet1" (every cell as text);
//   Check          every check of every row on the sheet read before;
//   Import         the import of every row with its work history (code look-ups, one
//                  transaction, a savepoint per row) on the sheet read before;
//   BareInsert     the same applicant and work-history rows written through one bare prepared
//                  statement each, without look-ups or savepoints: the floor the import is
//                  measured against.

#include "BenchSupport.h"
#include "common/RecordId.h"
#include "data/KelDataModule.h"
#include "exchange/ExcelImport.h"
#include "registration/KelRcd.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <xlsxwriter.h>

#include <memory>
#include <stdexcept>

namespace {

constexpr int kRows = 10000;
constexpr int kEntries = 3;

// Members are destroyed in reverse order, so the data module goes before the temporary folder that
// holds its database is removed. Keep home declared first.
struct Fixture {
    QTemporaryDir home;
    std::unique_ptr<kel::TkelDataModule> dm;
    QString workbook;
    kel::WorkbookSheet sheet;
};

// Built on the first call, which comes from prepare; the benchmarks then share the same database,
// workbook and parsed sheet.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// The names inserted here are the ones writeWorkbook puts into its cells, such as "mz17" for row
// 17. Change a name or a table size here and the modulus there must follow, or rows will refer to
// codes that don't exist.
void fillCodeTables(kel::Database& db) {
    kel::Transaction tx(db);
    // A table name can't be a bound parameter, so it is joined into the SQL; the callers pass only
    // literals from this function.
    auto insert = [&](const char* table, const QString& id, const QString& name) {
        db.exec(QStringLiteral("insert into ") + QLatin1String(table) +
                    QStringLiteral(" (id, name) values (?, ?)"),
                {id, name});
    };
    insert("zjlx", QStringLiteral("1"), QStringLiteral("身份证"));
    insert("xb", QStringLiteral("1"), QStringLiteral("男"));
    insert("xb", QStringLiteral("2"), QStringLiteral("女"));
    for (const char* table :
         {"zylb", "mz", "zzmm", "zgxl", "zgxw", "cszy", "sxpd", "stzk", "xxkc", "pth"})
        for (int i = 0; i < 60; ++i)
            insert(table, QString::number(i), QLatin1String(table) + QString::number(i));
    // Comes on top of the sixty generated zgxl names, because the workbook gives this one to every
    // applicant.
    insert("zgxl", QStringLiteral("b"), QStringLiteral("大学本科"));
    for (int i = 0; i < 3000; ++i)
        db.exec(
            QStringLiteral("insert into sxzy (id, name, parentid) values (?, ?, ?)"),
            {QString::number(100000 + i), QStringLiteral("专业%1").arg(i), QStringLiteral("1")});
    for (int i = 0; i < 800; ++i)
        db.exec(QStringLiteral("insert into jszw (id, name, parentid) values (?, ?, ?)"),
                {QString::number(i), QStringLiteral("职务%1").arg(i), QStringLiteral("1")});
    // The 'D' ties this type to the rjxk rows with parentid 'D' inserted below.
    db.exec(QStringLiteral("insert into zgzl (id, name, rjxk) values ('4', '高级中学教师资格', "
                           "'D')"));
    for (int i = 0; i < 400; ++i)
        for (const char* parent : {"A", "B", "D"})
            db.exec(QStringLiteral("insert into rjxk (id, name, parentid) values (?, ?, ?)"),
                    {QLatin1String(parent) + QString::number(i), QStringLiteral("学科%1").arg(i),
                     QLatin1String(parent)});
    // None of these entries matches a workbook applicant: the names start differently and the
    // numbers have at most four digits.
    for (int i = 0; i < 2000; ++i)
        db.exec(QStringLiteral("insert into xzk (xm, sfzh) values (?, ?)"),
                {QStringLiteral("限制%1").arg(i), QString::number(i)});
    tx.commit();
}

// Distinct valid numbers: the birth date walks through the days, the sex digit alternates.
QString idNumber(int row) {
    // Two neighbouring rows share a birth date and differ in the sequence: rows 2 and 3 both get
    // 1960-01-02, with 002 and 001. Row 10,000 reaches 1973-09-09, so no number repeats.
    const QDate birth = QDate(1960, 1, 1).addDays(row / 2);
    const QString body = QStringLiteral("110105") + birth.toString(QStringLiteral("yyyyMMdd")) +
                         (row % 2 == 0 ? QStringLiteral("002") : QStringLiteral("001"));
    // The body has 6 + 8 + 3 = 17 characters; the check character makes it 18.
    return body + kel::IdCheckChar(body);
}

QString writeWorkbook(const QString& folder) {
    const QString path = QDir(folder).filePath(QStringLiteral("applicants.xlsx"));
    lxw_workbook_options options = {};
    // In this mode libxlsxwriter flushes a row once a later one is begun, so the cells must be
    // written row by row from the top. Filling column by column would lose data.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Sheet1");
    // The heading order fixes only the column positions. Cells are looked up by heading text
    // further down, so the two orders needn't agree.
    const QStringList headings =
        kel::checkedHeadings() + kel::importOnlyHeadings() + kel::workHistoryHeadings();
    // Headings take row 0, and applicants rows 1 to kRows. In the parsed sheet, applicant r is row
    // r - 1.
    for (int c = 0; c < headings.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), headings.at(c).toUtf8().constData(),
                               nullptr);
    for (int r = 1; r <= kRows; ++r) {
        const QString id = idNumber(r);
        // Must use the same formula as idNumber, and the sex below the same parity, so that birth
        // date and sex agree with the identity number.
        const QDate birth = QDate(1960, 1, 1).addDays(r / 2);
        QHash<QString, QString> cells = {
            {QStringLiteral("证件类型"), QStringLiteral("身份证")},
            {QStringLiteral("证件号码"), id},
            {QStringLiteral("姓名"), QStringLiteral("考生%1").arg(r)},
            {QStringLiteral("资格种类"), QStringLiteral("高级中学教师资格")},
            {QStringLiteral("出生日期"), birth.toString(QStringLiteral("yyyy-MM-dd"))},
            {QStringLiteral("性别"), r % 2 == 0 ? QStringLiteral("女") : QStringLiteral("男")},
            {QStringLiteral("任教学科"), QStringLiteral("学科%1").arg(r % 400)},
            {QStringLiteral("专业类别"), QStringLiteral("zylb%1").arg(r % 60)},
            {QStringLiteral("工作单位"), QStringLiteral("第%1中学").arg(r % 90)},
            {QStringLiteral("户籍"), QStringLiteral("北京市")},
            {QStringLiteral("民族"), QStringLiteral("mz%1").arg(r % 60)},
            {QStringLiteral("政治面貌"), QStringLiteral("zzmm%1").arg(r % 60)},
            {QStringLiteral("毕业学校"), QStringLiteral("北京师范大学")},
            {QStringLiteral("是否应届毕业生"), QStringLiteral("非应届毕业生")},
            {QStringLiteral("所学专业"), QStringLiteral("专业%1").arg(r % 3000)},
            {QStringLiteral("最高学历"), QStringLiteral("大学本科")},
            {QStringLiteral("最高学位"), QStringLiteral("zgxw%1").arg(r % 60)},
            {QStringLiteral("从事职业"), QStringLiteral("cszy%1").arg(r % 60)},
            {QStringLiteral("技术职务"), QStringLiteral("职务%1").arg(r % 800)},
            {QStringLiteral("教师资格认定机构意见"), QStringLiteral("同意")},
            {QStringLiteral("思想品德鉴定意见"), QStringLiteral("sxpd1")},
            {QStringLiteral("身体健康状况"), QStringLiteral("stzk1")},
            {QStringLiteral("两学修学情况"), QStringLiteral("xxkc1")},
            {QStringLiteral("普通话水平"), QStringLiteral("pth1")},
            {QStringLiteral("通讯地址"), QStringLiteral("北京市西城区某某街%1号").arg(r)},
            {QStringLiteral("联系电话"),
             QStringLiteral("010-6600%1").arg(r % 10000, 4, 10, QLatin1Char('0'))},
            {QStringLiteral("填表时间"), QStringLiteral("2026-12-01")},
        };
        // The entries follow one another without overlap: 1980-09 to 1985-07, then 1985-09 to
        // 1990-07, then 1990-09 to 1995-07.
        for (int e = 1; e <= kEntries; ++e) {
            const QString n = QString::number(e);
            cells.insert(QStringLiteral("起时间") + n, QStringLiteral("%1-09").arg(1975 + e * 5));
            cells.insert(QStringLiteral("终时间") + n, QStringLiteral("%1-07").arg(1980 + e * 5));
            cells.insert(QStringLiteral("单位") + n, QStringLiteral("单位%1").arg(e));
            cells.insert(QStringLiteral("职务") + n, QStringLiteral("教师"));
            cells.insert(QStringLiteral("证明人") + n, QStringLiteral("证明人%1").arg(e));
        }
        for (int c = 0; c < headings.size(); ++c) {
            // A heading with no entry in the hash yields an empty string, and its cell is left out
            // of the file rather than written empty.
            const QString text = cells.value(headings.at(c));
            if (!text.isEmpty())
                worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), text.toUtf8().constData(),
                                       nullptr);
        }
    }
    // Closing is what assembles the file and frees the book, so write errors show up here. The
    // exception makes runBenchmarks report them and stop.
    if (workbook_close(book) != LXW_NO_ERROR)
        throw std::runtime_error("cannot write the workbook");
    return path;
}

// The order matters: the code tables need the data module, and the sheet can be read only once the
// workbook is written. Parsing it here keeps file reading out of the check, import and bare insert
// timings.
void prepare() {
    Fixture& f = fixture();
    qputenv("VERIDAN_HOME", QFile::encodeName(f.home.path()));
    f.dm = std::make_unique<kel::TkelDataModule>(f.home.path() + QLatin1Char('/'));
    fillCodeTables(f.dm->db());
    f.workbook = writeWorkbook(f.home.path());
    f.sheet = kel::ReadApplicantWorkbook(f.workbook);
    // Guards the later figures: a reader that dropped or added rows would make every per-row
    // comparison meaningless.
    if (f.sheet.rows.size() != kRows)
        throw std::runtime_error("wrong row count");
}

// Work history goes together with the applicants, since grjl rows refer to them through bmid and
// would otherwise pile up from run to run.
void clearApplicants(kel::Database& db) {
    db.exec(QStringLiteral("delete from bm"));
    db.exec(QStringLiteral("delete from grjl"));
}

void BM_ReadSheet(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(kel::ReadApplicantWorkbook(fixture().workbook));
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_ReadSheet)->Unit(benchmark::kMillisecond);

void BM_Check(benchmark::State& state) {
    Fixture& f = fixture();
    // Starts from empty applicant tables, whichever benchmark or repetition ran before.
    clearApplicants(f.dm->db());
    kel::CheckOptions options;
    options.maxTypes = QStringLiteral("2");
    options.silent = true;
    int problems = 0;
    for (auto _ : state)
        problems =
            int(kel::CheckApplicantSheet(f.dm->db(), f.sheet, f.workbook, options).problems.size());
    // The workbook is built to pass every check. If a row is rejected, the fixture and the code
    // tables no longer fit together, and the timing is marked as an error instead of being
    // reported.
    if (problems != 0)
        state.SkipWithError("rows with problems");
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_Check)->Unit(benchmark::kMillisecond);

void BM_Import(benchmark::State& state) {
    Fixture& f = fixture();
    kel::ImportOptions options;
    options.pcid = QStringLiteral("2026001");
    for (auto _ : state) {
        // Each iteration imports into empty tables; the clearing is kept out of the measured time.
        state.PauseTiming();
        clearApplicants(f.dm->db());
        state.ResumeTiming();
        kel::ImportApplicantSheet(f.dm->db(), f.sheet, f.workbook, options);
    }
    // The tables are cleared before each iteration, so this counts the last import alone: 10,000
    // rows with three entries make 30,000.
    const int history = f.dm->db().scalar(QStringLiteral("select count(*) from grjl")).toInt();
    if (history != kRows * kEntries)
        state.SkipWithError("wrong work-history count");
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond);

void BM_BareInsert(benchmark::State& state) {
    Fixture& f = fixture();
    kel::Database& db = f.dm->db();
    const QStringList columns = kel::checkedHeadings() + kel::importOnlyHeadings();
    // Column positions are resolved once, before timing starts, so the loop measures cell access
    // and inserts but no heading search.
    QVector<int> cellColumns;
    for (const QString& h : columns)
        cellColumns << f.sheet.columnIndex(h);
    QVector<int> historyColumns;
    for (const QString& h : kel::workHistoryHeadings())
        historyColumns << f.sheet.columnIndex(h);
    QStringList marks;
    // One mark per heading plus one for the id. The column list below is fixed text, so a heading
    // added to either list needs a column there too, or the two counts differ and the statement is
    // refused.
    for (int i = 0; i < columns.size() + 1; ++i)
        marks << QStringLiteral("?");
    // 45 cells and the id into as many bm text columns, as they stand.
    const QString sql =
        QStringLiteral(
            "insert into bm (id, zjlx, sfzh, xm, zgzl, csrq, xb, rjxk, zylb, gzdw, hj, mz, zzmm, "
            "byxx, graduateid, sxzy, zgxl, zgxw, cszy, jszw, flag, sxpdjd, stzkjd, xxkcjd, pthjd, "
            "csd, txdz, yb, lxdh, mobile, dah, dzyx, tbsj, jddwname, jddwadd, jddwtel, jddwZip, "
            "ms, mszz, sj, sjzz, wyhyj, zr, wyhyjDate, gxyj, remark) values (") +
        marks.join(QLatin1Char(',')) + QLatin1Char(')');
    for (auto _ : state) {
        state.PauseTiming();
        clearApplicants(db);
        state.ResumeTiming();
        // Transaction, both prepares and the commit are inside the measured time, so the floor
        // covers a complete write and not just the row loop.
        kel::Transaction tx(db);
        kel::Statement applicant = db.prepare(sql);
        kel::Statement history = db.prepare(QStringLiteral(
            "insert into grjl (bmid, qsj, zsj, dw, zw, zmr) values (?, ?, ?, ?, ?, ?)"));
        for (int r = 0; r < f.sheet.rows.size(); ++r) {
            const QString id = kel::NewRecordId();
            // The id comes first, as in the column list; the cells follow in heading order.
            QVariantList values = {id};
            for (int c : cellColumns)
                values << f.sheet.cell(r, c);
            applicant.bindAll(values);
            applicant.run();
            for (int e = 0; e < kEntries; ++e) {
                QVariantList entry = {id};
                // History columns lie five to an entry: for e = 2 the positions are 10 to 14.
                for (int k = 0; k < 5; ++k)
                    entry << f.sheet.cell(r, historyColumns.at(e * 5 + k));
                history.bindAll(entry);
                history.run();
            }
        }
        tx.commit();
    }
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_BareInsert)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return kel::bench::runBenchmarks(argc, argv, prepare);
}
