/*
 * Loads report templates, gives them rows or variables, lays them out and passes them to the
 * installed presenter. For certificates, the sort keys come from main.ini, the staged applicants
 * are queried, sorted and checked for readable dates, and the result becomes a dataset that
 * fetches photos on demand. Each report is loaded first, then given its data, then prepared, and
 * only then shown, printed or designed. The presenter is one pointer shared by the whole program
 * and must be set before any document is output.
 */
#include "query/PrintDocuments.h"

#include "common/AppPaths.h"
#include "common/StoredDate.h"
#include "common/Error.h"
#include "common/IniFile.h"
#include "common/Messages.h"
#include "common/UiServices.h"
#include "data/Database.h"
#include "data/KelDataModule.h"
#include "data/Schema.h"

#include <QCollator>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <numeric>

namespace kel {

namespace {
// Returns a reference to the pointer itself, so the getter and the setter work on the same slot,
// which starts as null.
ReportPresenter*& presenterSlot() {
    static ReportPresenter* presenter = nullptr;
    return presenter;
}

// The order here is the priority of the keys. Each text is also the key name in the ini file, and
// CertificateRows cuts off "a." to find the column, so the rest must be a column of its select.
const char* const kSortKeys[] = {"a.xm", "a.lrsj", "a.gzdw", "a.cjdw", "a.dah"};

// A field's position here is its column in the dataset rows, so the order must match the select
// list of CertificateRows after a.id: 姓名 is 0, 出生年月 is 6, 证书编号 is 10.
const QStringList& certificateFields() {
    static const QStringList fields = {
        QStringLiteral("姓名"),     QStringLiteral("证件号码"), QStringLiteral("性别"),
        QStringLiteral("年"),       QStringLiteral("月"),       QStringLiteral("日"),
        QStringLiteral("出生年月"), QStringLiteral("民族"),     QStringLiteral("资格种类"),
        QStringLiteral("任教学科"), QStringLiteral("证书编号")};
    return fields;
}

const QString kPhotoField = QStringLiteral("照片");

// The certificate rows without their photos; a photo is read when its page is drawn, so a
// thousand certificates never hold more than one photo at a time.
class CertificateDataSet : public report::ReportDataSet {
public:
    // ids and rows run in parallel: entry n of both belongs to the same applicant. The database is
    // held by reference and must outlive the dataset, because photos are read from it later.
    CertificateDataSet(Database& db, QVector<QString> ids, QVector<QVector<QVariant>> rows)
        : db_(db), ids_(std::move(ids)), rows_(std::move(rows)) {}
    int rowCount() const override { return rows_.size(); }
    bool hasField(const QString& field) const override {
        return field == kPhotoField || certificateFields().contains(field);
    }
    // A row out of range or an unknown field gives an invalid QVariant. The photo is queried from
    // bm by id on each call and is not cached.
    QVariant value(int row, const QString& field) const override {
        if (row < 0 || row >= rows_.size())
            return {};
        if (field == kPhotoField)
            return db_.scalar(QStringLiteral("select ") + schema::kPhotoColumn +
                                  QStringLiteral(" from bm where id = ?"),
                              {ids_[row]});
        const int c = certificateFields().indexOf(field);
        return c < 0 ? QVariant() : rows_[row][c];
    }

private:
    Database& db_;
    QVector<QString> ids_;
    QVector<QVector<QVariant>> rows_;
};

} // namespace

ReportPresenter& reportPresenter() {
    if (!presenterSlot())
        throw Error(QStringLiteral("没有可用的打印机或预览窗口"));
    return *presenterSlot();
}

// Only the pointer is stored, so the presenter must stay alive while it is installed; null
// uninstalls it.
void setReportPresenter(ReportPresenter* presenter) {
    presenterSlot() = presenter;
}

// Case and outer blanks of a value don't matter: " desc " under a.xm gives "a.xm DESC". Any other
// non-empty value throws, and the message reads the setting again to quote it before trimming and
// upper-casing.
QStringList CertificateSortKeys(const QString& mainIni) {
    QStringList keys;
    for (const char* k : kSortKeys) {
        const QString key = QLatin1String(k);
        const QString value =
            ReadIniString(mainIni, QStringLiteral("printSort"), key).trimmed().toUpper();
        if (value.isEmpty())
            continue;
        // Only the two directions: the value is never taken into a statement as it stands.
        if (value != QLatin1String("ASC") && value != QLatin1String("DESC"))
            throw Error(
                QStringLiteral("%1 中 [printSort] %2 的值“%3”无效，应为 ASC、DESC 或空")
                    .arg(mainIni, key, ReadIniString(mainIni, QStringLiteral("printSort"), key)));
        keys.append(key + QLatin1Char(' ') + value);
    }
    return keys;
}

std::shared_ptr<report::ReportDataSet> CertificateRows(Database& db, const QStringList& sortKeys,
                                                       bool designOrder) {
    // Only staged applicants in state 4 with a certificate number whose sex, nationality,
    // qualification-type and subject codes are all found: the others get no page.
    const RowSet rows = db.query(QStringLiteral(
        "select a.id, a.xm as 姓名, a.sfzh as 证件号码, xb.name as 性别, "
        "cast(strftime('%Y', kel_date(a.issuedate)) as integer) as 年, "
        "cast(strftime('%m', kel_date(a.issuedate)) as integer) as 月, "
        "cast(strftime('%d', kel_date(a.issuedate)) as integer) as 日, a.csrq as 出生年月, "
        "mz.name as 民族, zgzl.name as 资格种类, rjxk.name as 任教学科, a.zsbh as 证书编号, "
        "a.xm, a.lrsj, a.gzdw, a.cjdw, a.dah, a.issuedate "
        "from querytemp as a, xb, mz, zgzl, rjxk "
        "where a.xb = xb.id and a.mz = mz.id and a.zgzl = zgzl.id and a.rjxk = rjxk.id "
        "and a.zsbh <> '' and not (a.zsbh is null) and a.flag = '4'"));
    // Row numbers are sorted instead of the rows, which stay as read until the copy loop below.
    QVector<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    const int idColumn = 0;
    // Columns count from 0 in the select list: a.id is 0, the eleven template fields are 1 to 11,
    // so 11 is a.zsbh. Changing the select list means changing these numbers.
    const int numberColumn = 11;
    if (designOrder) {
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            // The ids are compared as text, so "10" comes before "9".
            return rows.rows[a][idColumn].toString() < rows.rows[b][idColumn].toString();
        });
    } else {
        // Text sorts as the Chinese collation orders it (names by their pinyin); the
        // certificate number stays the first key, the configured ones order equal numbers.
        QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
        struct Key {
            int column;
            bool descending;
        };
        QVector<Key> keys;
        for (const QString& k : sortKeys) {
            const QStringList parts = k.split(QLatin1Char(' '));
            // "a.xm DESC" splits into "a.xm" and "DESC", and mid(2) leaves "xm". The plain columns
            // at the end of the select list serve this lookup; a name that is not found is
            // skipped.
            const QString name = parts.value(0).mid(2); // after "a."
            const int column = rows.columnIndex(name);
            if (column >= 0)
                keys.append({column, parts.value(1) == QLatin1String("DESC")});
        }
        const auto text = [&](int row, int column) { return rows.rows[row][column].toString(); };
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            // Certificate numbers are compared by character code, not by the collation, and as
            // text: "10" comes before "9".
            const int byNumber = QString::compare(text(a, numberColumn), text(b, numberColumn));
            if (byNumber != 0)
                return byNumber < 0;
            for (const Key& k : keys) {
                const int c = collator.compare(text(a, k.column), text(b, k.column));
                // Descending tests the opposite sign instead of negating the result, so equal
                // texts never count as less. The sort needs that, and being stable it leaves full
                // ties in query order.
                if (c != 0)
                    return k.descending ? c > 0 : c < 0;
            }
            return false;
        });
    }
    QVector<QString> ids;
    QVector<QVector<QVariant>> values;
    ids.reserve(order.size());
    values.reserve(order.size());
    const int issuedColumn = rows.columnIndex(QStringLiteral("issuedate"));
    QStringList unreadable;
    for (int r : order) {
        const QVector<QVariant>& row = rows.rows[r];
        // Dropping the id shifts every column down by one: row columns 1 to 11 become v[0] to
        // v[10], so the birth date a.csrq, column 7 of the row, is v[6] below.
        QVector<QVariant> v(row.begin() + 1, row.begin() + 1 + certificateFields().size());
        // Dates are kept as they arrived (issued data): a form the reader does not know would
        // print blank, so that applicant gets no page and is named instead.
        QStringList bad;
        // An empty date is not an unreadable one: the applicant keeps the page. Both dates are
        // checked before the applicant is skipped, so one line of the message can name both.
        const QString issued = row[issuedColumn].toString().trimmed();
        if (!issued.isEmpty() && !ReadStoredDate(issued).isValid())
            bad << QStringLiteral("发证日期“%1”").arg(issued);
        const QString birthText = v[6].toString().trimmed();
        const QDate birth = ReadStoredDate(birthText);
        if (!birthText.isEmpty() && !birth.isValid())
            bad << QStringLiteral("出生日期“%1”").arg(birthText);
        if (!bad.isEmpty()) {
            unreadable << QStringLiteral("%1（%2）：%3")
                              .arg(v[0].toString(), v[1].toString(), bad.join(QStringLiteral("，")));
            continue;
        }
        // The birth date is a date for the template's display format.
        if (birth.isValid())
            v[6] = birth;
        // Both lists grow only here, after the skip above, which keeps them parallel.
        ids.append(row[idColumn].toString());
        values.append(std::move(v));
    }
    if (!unreadable.isEmpty())
        ShowAttention(QStringLiteral("以下考生的日期无法识别，没有打印证书：\r") +
                      unreadable.join(QStringLiteral("\r")));
    return std::make_shared<CertificateDataSet>(db, std::move(ids), std::move(values));
}

// The sort keys are read first, so an invalid direction in main.ini throws before the query runs
// or the template is loaded.
void PrintCertificates(TkelDataModule& dm) {
    const auto rows =
        CertificateRows(dm.db(), CertificateSortKeys(AppFile(QStringLiteral("main.ini"))));
    report::Report r;
    r.load(AppFile(QStringLiteral("PrintCard.fr3")));
    r.setDataSet(kCertificateDataSet, rows);
    r.prepare();
    reportPresenter().preview(r);
}

// Design order needs no sort keys, so main.ini is not read and an invalid direction there cannot
// keep the editor from opening.
void DesignCertificateTemplate(TkelDataModule& dm) {
    const auto rows = CertificateRows(dm.db(), {}, true);
    const QString file = AppFile(QStringLiteral("PrintCard.fr3"));
    report::Report r;
    r.load(file);
    r.setDataSet(kCertificateDataSet, rows);
    r.prepare();
    reportPresenter().design(r, file);
}

// The two texts go in as quoted literals under the variable names xm and zgzl. showDlg matters
// only when preview is false.
void PrintCommitmentReceipt(const QString& name, const QString& typeName, bool preview,
                            bool showDlg) {
    report::Report r;
    r.load(AppFile(QStringLiteral("cns.fr3")));
    r.setVariable(QStringLiteral("xm"), report::quotedLiteral(name));
    r.setVariable(QStringLiteral("zgzl"), report::quotedLiteral(typeName));
    r.prepare();
    if (preview)
        reportPresenter().preview(r);
    else
        reportPresenter().print(r, showDlg);
}

// The suggested name is the template's with a new suffix: PrintCard.fr3 gives PrintCard.pdf.
// Declining to overwrite also returns false, and nothing is written then.
bool SaveReportAsPdf(const report::Report& report) {
    const QString base = QFileInfo(report.reportTemplate().fileName).completeBaseName();
    const QString file = ui::fileDialogs().saveFile(
        QStringLiteral("保存为PDF文件"), QStringLiteral("PDF文件 (*.pdf)"),
        base + QStringLiteral(".pdf"), QStringLiteral("pdf"));
    if (file.isEmpty())
        return false;
    if (QFileInfo::exists(file) && !AskQuestion(QStringLiteral("文件已经存在是否覆盖？")))
        return false;
    report.writePdf(file);
    ShowNotice(QStringLiteral("已保存为PDF文件") + WrittenFilesText({file}));
    return true;
}

// Whether the printer dialog appears is a setting of the template, so it can be read only after
// load.
void PrintUniversityCommitment() {
    report::Report r;
    r.load(AppFile(QStringLiteral("gxcns.fr3")));
    r.prepare();
    reportPresenter().print(r, r.reportTemplate().showPrintDialog);
}

} // namespace kel
