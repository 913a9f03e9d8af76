/*
 * Turns a report template and its data into pages and draws them on a painter, a paged device or a
 * PDF. Control runs in a fixed order: load or setTemplate first, which drops earlier data sets and
 * variables, then setDataSet and setVariable, then prepare or prepareDesign, then drawing.
 * Preparing only places bands, each with a position and a row index; texts and pictures are worked
 * out from the data sets while drawing. The prepared pages point at bands inside the stored
 * template, so the two have to change together.
 */
#include "query/report/Report.h"

#include "common/CheckedFile.h"
#include "common/Clock.h"
#include "common/Error.h"
#include "common/PendingFile.h"
#include "common/StoredDate.h"
#include "query/report/PdfTextLayer.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QLocale>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace kel::report {

bool TableDataSet::hasField(const QString& field) const {
    // Field names match without regard to case here and in value(), so a field reported as present
    // can also be read.
    return fields_.contains(field, Qt::CaseInsensitive);
}

QVariant TableDataSet::value(int row, const QString& field) const {
    // An exact match is tried first, then one that ignores case. If neither finds the field, c
    // equals fields_.size() and the range test below turns it away.
    const int column = fields_.indexOf(field);
    const int c = column >= 0
                      ? column
                      : int(std::find_if(fields_.begin(), fields_.end(),
                                         [&](const QString& f) {
                                             return f.compare(field, Qt::CaseInsensitive) == 0;
                                         }) -
                            fields_.begin());
    // A row may hold fewer cells than there are fields; the absent cells read as an invalid value,
    // as does a row outside the table.
    if (row < 0 || row >= rows_.size() || c >= fields_.size() || c >= rows_[row].size())
        return {};
    return rows_[row][c];
}

QString quotedLiteral(const QString& text) {
    // Doubling the quotes lets evaluate() read the text back unchanged: it's becomes 'it''s'. A
    // "+" or bracket inside stays plain text, because termsOf() does not split within quotes.
    QString inner = text;
    inner.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

namespace {

// Delphi date-time patterns (yyyy, yy, mm, m, dd, d, hh, h, nn, n, ss, s, quoted literals).
QString delphiDateTime(const QDateTime& when, const QString& format) {
    // Walks the pattern in runs of one repeated letter, case ignored. Minutes are "n" and months
    // are "m" wherever they stand: "yyyy-mm-dd hh:nn" gives 2024-03-05 09:07 for five March at
    // seven past nine.
    QString out;
    const QDate d = when.date();
    const QTime t = when.time();
    for (int i = 0; i < format.size();) {
        const QChar ch = format[i];
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            const int end = format.indexOf(ch, i + 1);
            // A literal without its closing quote runs to the end of the pattern.
            const int stop = end < 0 ? format.size() : end;
            out += format.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        int run = 1;
        const QChar lower = ch.toLower();
        while (i + run < format.size() && format[i + run].toLower() == lower)
            ++run;
        const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
        if (lower == QLatin1Char('y')) {
            // Three or more letters give the full year, fewer its last two digits: 2005 with "yy"
            // prints 05.
            out += run >= 3 ? QString::number(d.year()) : two(d.year() % 100);
        } else if (lower == QLatin1Char('m')) {
            out += run >= 2 ? two(d.month()) : QString::number(d.month());
            // At most two letters are used up in one step, and the loop goes on with what is left
            // of the run. The day and time letters below work the same way.
            run = std::min(run, 2);
        } else if (lower == QLatin1Char('d')) {
            out += run >= 2 ? two(d.day()) : QString::number(d.day());
            run = std::min(run, 2);
        } else if (lower == QLatin1Char('h')) {
            out += run >= 2 ? two(t.hour()) : QString::number(t.hour());
            run = std::min(run, 2);
        } else if (lower == QLatin1Char('n')) {
            out += run >= 2 ? two(t.minute()) : QString::number(t.minute());
            run = std::min(run, 2);
        } else if (lower == QLatin1Char('s')) {
            out += run >= 2 ? two(t.second()) : QString::number(t.second());
            run = std::min(run, 2);
        } else {
            // Separators and other characters, such as 年 or "-", pass through as they are.
            out += format.mid(i, run);
        }
        i += run;
    }
    return out;
}

QDate dateOf(const QVariant& v) {
    // Typed dates are used directly; any other type goes through its text, read as a stored date.
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    return ReadStoredDate(v.toString());
}

} // namespace

QString formatValue(const QVariant& value, const QString& kind, const QString& format) {
    // An absent value prints as empty text whatever its format.
    if (!value.isValid() || value.isNull())
        return {};
    // The time of day comes from a date-time value alone; a date or a date kept as text prints
    // with 00:00:00. A value that gives no valid date falls through to the plain forms below, so
    // its text still shows.
    if (kind == QLatin1String("fkDateTime") && !format.isEmpty()) {
        const QDate d = dateOf(value);
        if (d.isValid())
            return delphiDateTime(QDateTime(d, value.typeId() == QMetaType::QDateTime
                                                   ? value.toDateTime().time()
                                                   : QTime(0, 0)),
                                  format);
    }
    if (kind == QLatin1String("fkNumeric") && !format.isEmpty()) {
        bool ok = false;
        const double n = value.toDouble(&ok);
        // Accepts formats such as "%2.2f" and "%.2n"; the width before the point is read over and
        // not applied. 1234.5 gives 1234.50 with "%2.2f" and 1,234.50 with "%2.2n". Another
        // format, or a value that is no number, falls through to the plain forms.
        static const QRegularExpression fixed(QStringLiteral("^%\\d*\\.(\\d+)([fn])$"));
        const auto m = fixed.match(format);
        if (ok && m.hasMatch()) {
            const int decimals = std::min(m.captured(1).toInt(), 15);
            // "n" groups the thousands.
            return m.captured(2) == QLatin1String("n")
                       ? QLocale(QLocale::English).toString(n, 'f', decimals)
                       : QString::number(n, 'f', decimals);
        }
    }
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::Double:
        // Fifteen significant digits hide the binary rounding of a double: 0.30000000000000004
        // prints as 0.3.
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QByteArray:
        // Raw bytes, such as a picture's, have no text form.
        return {};
    default:
        return value.toString();
    }
}

QString fontFamilyFor(const QString& templateFont) {
    // The answer for a name is kept as long as the program runs, so a font installed meanwhile is
    // not noticed for a name already asked.
    static QHash<QString, QString> chosen;
    const auto it = chosen.constFind(templateFont);
    if (it != chosen.constEnd())
        return *it;
    // The template's own name stays in force when the font is installed, and also when neither
    // substitute below is, which leaves the choice to Qt.
    QString family = templateFont;
    if (!QFontDatabase::hasFamily(templateFont)) {
        // Brush and serif faces of the sites' machines read best in the serif CJK face; the
        // rest (黑体, 微软雅黑, Arial ...) in the sans one.
        static const QStringList serif = {
            QStringLiteral("宋体"),
            QStringLiteral("新宋体"),
            QStringLiteral("SimSun"),
            QStringLiteral("NSimSun"),
            QStringLiteral("仿宋"),
            QStringLiteral("仿宋_GB2312"),
            QStringLiteral("FangSong"),
            QStringLiteral("FangSong_GB2312"),
            QStringLiteral("楷体"),
            QStringLiteral("楷体_GB2312"),
            QStringLiteral("KaiTi"),
            QStringLiteral("KaiTi_GB2312"),
            QStringLiteral("隶书"),
            QStringLiteral("LiSu"),
            QStringLiteral("Times New Roman"),
            QStringLiteral("华文中宋"),
            QStringLiteral("华文仿宋"),
            QStringLiteral("华文楷体"),
            QStringLiteral("华文宋体"),
            QStringLiteral("STSong"),
            QStringLiteral("STKaiti"),
        };
        const bool isSerif = serif.contains(templateFont, Qt::CaseInsensitive);
        // Both lists hold both faces, so a machine with just one of them still gets a font with
        // Chinese glyphs.
        const QStringList candidates = isSerif ? QStringList{QStringLiteral("Noto Serif CJK SC"),
                                                             QStringLiteral("Noto Sans CJK SC")}
                                               : QStringList{QStringLiteral("Noto Sans CJK SC"),
                                                             QStringLiteral("Noto Serif CJK SC")};
        for (const QString& c : candidates)
            if (QFontDatabase::hasFamily(c)) {
                family = c;
                break;
            }
    }
    chosen.insert(templateFont, family);
    return family;
}

void Report::load(const QString& path) {
    setTemplate(LoadReportTemplate(path));
}

void Report::setTemplate(ReportTemplate t) {
    // Data sets and variables belong to one template, so callers set them after this call. The
    // pages have to go as well, since their bands point into the template replaced here.
    template_ = std::move(t);
    dataSets_.clear();
    variables_.clear();
    pages_.clear();
}

void Report::setDataSet(const QString& name, std::shared_ptr<ReportDataSet> rows) {
    // Keys are kept in lower case and dataSet() lowers the name it looks for, so spelling in
    // template and program may differ in case. A second call with the same name replaces the rows.
    dataSets_.insert(name.toLower(), std::move(rows));
}

void Report::setVariable(const QString& name, const QString& expression) {
    // The value is an expression that evaluate() works out on each use; plain text has to pass
    // through quotedLiteral() first, or it would be taken for a name.
    variables_.insert(name, expression);
}

const ReportDataSet* Report::dataSet(const QString& name) const {
    const auto it = dataSets_.constFind(name.toLower());
    // Null means that no rows were set under this name; callers treat that as no data, not as an
    // error.
    return it == dataSets_.constEnd() ? nullptr : it->get();
}

bool Report::isBlank() const {
    // A page header or footer counts as content too, so a report whose data sets are empty is not
    // blank if its template has one. Without prepared pages the answer is true.
    for (const PreparedPage& p : pages_)
        if (!p.bands.isEmpty() || !template_.pages[p.templatePage].pageObjects.isEmpty())
            return false;
    return true;
}

QSizeF Report::paperSize(int page) const {
    // In millimetres. The index is not checked here: it must be one of a prepared page.
    const ReportPage& p = template_.pages[pages_[page].templatePage];
    return {p.paperWidth, p.paperHeight};
}

void Report::prepare() {
    // One run prints the certificates of a whole season (tens of thousands of pages) and no
    // template needs more; a template that would is refused before anything is printed.
    constexpr qsizetype kMostPages = 200000;
    constexpr qint64 kMostBands = 2000000;
    // A single count runs through all pages of the template, so the limit holds for the whole
    // print.
    qint64 placed = 0;
    pages_.clear();
    try {
        layOut(kMostPages, kMostBands, placed);
    } catch (...) {
        // Pages finished before the failure are dropped, so a refused report cannot be printed in
        // part.
        pages_.clear();
        throw;
    }
}

void Report::layOut(qsizetype mostPages, qint64 mostBands, qint64& placed) {
    for (int ti = 0; ti < template_.pages.size(); ++ti) {
        const ReportPage& tp = template_.pages[ti];
        // Bands by kind, each kind in the order of its designer position.
        QVector<const ReportBand*> bands;
        for (const ReportBand& b : tp.bands)
            bands.append(&b);
        // Bands at the same height keep the order of the file, because the sort is stable.
        std::stable_sort(bands.begin(), bands.end(),
                         [](const ReportBand* a, const ReportBand* b) { return a->top < b->top; });
        // Hidden bands are dropped here and take no space on the paper.
        const auto ofKind = [&](BandKind k) {
            QVector<const ReportBand*> list;
            for (const ReportBand* b : bands)
                if (b->kind == k && b->visible)
                    list.append(b);
            return list;
        };
        // A child is found by its exact name among the page's bands; a name that leads nowhere, or
        // to a hidden band, simply adds nothing.
        const auto childOf = [&](const ReportBand* b) -> const ReportBand* {
            if (b->child.isEmpty())
                return nullptr;
            for (const ReportBand& c : tp.bands)
                if (c.kind == BandKind::Child && c.name == b->child && c.visible)
                    return &c;
            return nullptr;
        };
        const QVector<const ReportBand*> pageHeaders = ofKind(BandKind::PageHeader);
        const QVector<const ReportBand*> pageFooters = ofKind(BandKind::PageFooter);
        double footerHeight = 0;
        for (const ReportBand* b : pageFooters)
            footerHeight += b->height;
        const double left = tp.leftMargin * kPxPerMm;
        const double top = tp.topMargin * kPxPerMm;
        // The lowest point a band may reach, with room for the footers already taken off. A4 with
        // a 10 mm margin and a 40 px footer gives 287 * 3.7795 - 40, about 1044.7 px.
        const double bottom = (tp.paperHeight - tp.bottomMargin) * kPxPerMm - footerHeight;

        PreparedPage current;
        current.templatePage = ti;
        double y = top;
        bool hasContent = false; // anything but page headers on the current page
        // Closes the current page: the footers are stacked upward from the bottom margin's edge by
        // their summed height, the page is stored, and the state starts afresh at the top margin.
        // The page headers are left to startPage, because the last page of a template page needs
        // none after it.
        const auto finishPage = [&] {
            if (pages_.size() >= mostPages)
                throw Error(QStringLiteral("报表模板 %1 的一次打印超过 %2 页，没有打印")
                                .arg(QDir::toNativeSeparators(template_.fileName))
                                .arg(mostPages));
            double fy = (tp.paperHeight - tp.bottomMargin) * kPxPerMm - footerHeight;
            for (const ReportBand* b : pageFooters) {
                // Row -1 marks a band that stands for no data row.
                current.bands.append({b, left, fy, -1});
                fy += b->height;
            }
            pages_.append(current);
            current = PreparedPage{};
            current.templatePage = ti;
            y = top;
            hasContent = false;
        };
        const auto startPage = [&] {
            // Headers move y but leave hasContent alone, so a page with nothing but headers is not
            // closed again by the next band.
            for (const ReportBand* b : pageHeaders) {
                current.bands.append({b, left, y, -1});
                y += b->height;
            }
        };
        // A std::function, because a plain lambda could not call itself for the child band.
        std::function<void(const ReportBand*, int, int)> place = [&](const ReportBand* b, int row,
                                                                     int depth) {
            // A new page is started only if the current one has content. Without that test a band
            // taller than the paper would ask for new pages without end; as it is, it is placed
            // and runs over. The 0.01 px absorbs rounding from millimetres. With 500 px bands from
            // 37.8 to 1084.7, two fit (ending at 1037.8) and the third moves on.
            if (hasContent && y + b->height > bottom + 0.01) {
                finishPage();
                startPage();
            }
            // Bands of no height never fill a page: their number is bounded on its own.
            if (++placed > mostBands)
                throw Error(QStringLiteral("报表模板 %1 的一次打印超过 %2 个栏，没有打印")
                                .arg(QDir::toNativeSeparators(template_.fileName))
                                .arg(mostBands));
            current.bands.append({b, left, y, row});
            y += b->height;
            hasContent = true;
            // The child follows with the same row index and may itself break to a new page. The
            // depth limit ends a chain whose bands name each other in a circle: at most eight
            // children follow a band.
            if (depth < 8)
                if (const ReportBand* child = childOf(b))
                    place(child, row, depth + 1);
        };

        const QVector<const ReportBand*> titles = ofKind(BandKind::ReportTitle);
        // The title comes first on the first page, the page header below it.
        for (const ReportBand* b : titles)
            place(b, -1, 0);
        // With no titles this is the first thing on the page; later pages get their headers from
        // place() or the row loop.
        startPage();
        const QVector<const ReportBand*> masters = ofKind(BandKind::MasterData);
        for (int mi = 0; mi < masters.size(); ++mi) {
            const ReportBand* m = masters[mi];
            // The neighbouring data bands limit which headers and footers belong to this one. With
            // data bands at 100 and 300, a header at 250 goes with the second and a footer at 250
            // with the first. The huge values stand for "no neighbour".
            const double above = mi > 0 ? masters[mi - 1]->top : -1e9;
            const double below = mi + 1 < masters.size() ? masters[mi + 1]->top : 1e9;
            int rows = 0;
            if (m->dataSet.isEmpty())
                rows = m->rowCount;
            else if (const ReportDataSet* ds = dataSet(m->dataSet))
                rows = ds->rowCount();
            // A data band without rows prints neither its headers nor its footers. A data set that
            // was never set counts as having no rows.
            if (rows == 0)
                continue;
            for (const ReportBand* h : ofKind(BandKind::Header))
                if (h->top < m->top && h->top > above)
                    place(h, -1, 0);
            for (int r = 0; r < rows; ++r) {
                // The first row stays below the title and headers already placed; a new page
                // begins from the second row on.
                if (m->startNewPage && r > 0 && hasContent) {
                    finishPage();
                    startPage();
                }
                place(m, r, 0);
            }
            for (const ReportBand* f : ofKind(BandKind::Footer))
                if (f->top > m->top && f->top < below)
                    place(f, rows - 1, 0);
        }
        for (const ReportBand* b : ofKind(BandKind::ReportSummary))
            place(b, -1, 0);
        // Runs even if nothing was placed, so each template page yields at least one sheet.
        finishPage();
    }
}

void Report::prepareDesign() {
    // Shows the template as drawn: one sheet per template page, bands at their designer positions,
    // none repeated and none moved to another page. Children and hidden bands are placed too,
    // since no filter applies here.
    pages_.clear();
    for (int ti = 0; ti < template_.pages.size(); ++ti) {
        const ReportPage& tp = template_.pages[ti];
        PreparedPage page;
        page.templatePage = ti;
        for (const ReportBand& b : tp.bands) {
            int row = -1;
            if (b.kind == BandKind::MasterData) {
                const ReportDataSet* ds = b.dataSet.isEmpty() ? nullptr : dataSet(b.dataSet);
                // Row 0 lets the band show a first record where there is one; -1 says there is
                // none to show.
                row =
                    (ds && ds->rowCount() > 0) || (b.dataSet.isEmpty() && b.rowCount > 0) ? 0 : -1;
            }
            page.bands.append({&b, tp.leftMargin * kPxPerMm, tp.topMargin * kPxPerMm + b.top, row});
        }
        pages_.append(page);
    }
}

QVariant Report::fieldValue(const QString& dataSetName, const QString& field,
                            const Context& c) const {
    const ReportDataSet* rows = dataSet(dataSetName);
    if (!rows || !rows->hasField(field))
        return {};
    // A band of another dataset reads that dataset's first row, as the designer's engine does
    // outside its data band.
    const int row = (rows == c.rows && c.row >= 0) ? c.row : (rows->rowCount() > 0 ? 0 : -1);
    if (row < 0)
        return {};
    return rows->value(row, field);
}

// Splits an expression at its top-level "+" signs (outside quotes and brackets).
static QStringList termsOf(const QString& expr) {
    // Gives at least one term, the whole text if there is no "+" to split at. 'a+b'+<Cert."x+y">
    // gives two terms, 'a+b' and <Cert."x+y">: the other plus signs stand inside quotes or
    // brackets.
    QStringList terms;
    int depth = 0;
    bool quoted = false;
    int start = 0;
    for (int i = 0; i < expr.size(); ++i) {
        const QChar ch = expr[i];
        // A doubled quote inside a literal switches off and on again, so the scan is still inside
        // the literal after it.
        if (ch == QLatin1Char('\''))
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (ch == QLatin1Char('<') || ch == QLatin1Char('(') || ch == QLatin1Char('['))
            ++depth;
        else if (ch == QLatin1Char('>') || ch == QLatin1Char(')') || ch == QLatin1Char(']'))
            --depth;
        else if (ch == QLatin1Char('"')) {
            // Jumps over a quoted field name, whose own brackets would otherwise upset the depth
            // count. An unclosed quote is passed like an ordinary character.
            const int end = expr.indexOf(QLatin1Char('"'), i + 1);
            if (end > i)
                i = end;
        } else if (ch == QLatin1Char('+') && depth == 0) {
            terms.append(expr.mid(start, i - start));
            start = i + 1;
        }
    }
    terms.append(expr.mid(start));
    return terms;
}

// Tries the forms from the outside in: a sum of terms, then a literal, the built-in names, a data
// field, and finally variables. Variables lead back here with their own expression, so one may be
// built from others.
QString Report::evaluate(QString expr, const Context& c, const ReportObject& memo,
                         int depth) const {
    // One text of a page never needs more: past it, the rest of the text prints as nothing.
    constexpr int kMostEvaluations = 10000;
    expr = expr.trimmed();
    // Two limits are needed. The depth stops a variable that refers to itself; the count stops
    // variables that each name several others, whose number of calls multiplies at each level
    // while the depth stays small.
    if (depth > 8 || expr.isEmpty() || ++c.evaluations > kMostEvaluations)
        return {};
    const QStringList terms = termsOf(expr);
    if (terms.size() > 1) {
        QString out;
        // "+" joins texts and does no arithmetic: 'No. '+<Cert."no"> prints the label followed by
        // the field.
        for (const QString& t : terms)
            out += evaluate(t, c, memo, depth + 1);
        return out;
    }
    if (expr.startsWith(QLatin1Char('<')) && expr.endsWith(QLatin1Char('>')))
        expr = expr.mid(1, expr.size() - 2).trimmed();
    // The size test keeps a lone quote, which both starts and ends with itself, from passing as a
    // literal.
    if (expr.size() >= 2 && expr.startsWith(QLatin1Char('\'')) &&
        expr.endsWith(QLatin1Char('\''))) {
        QString inner = expr.mid(1, expr.size() - 2);
        inner.replace(QStringLiteral("''"), QStringLiteral("'"));
        return inner;
    }
    if (expr.compare(QLatin1String("Page#"), Qt::CaseInsensitive) == 0 ||
        expr.compare(QLatin1String("Page"), Qt::CaseInsensitive) == 0)
        return QString::number(c.page + 1);
    // The page count is already final, as texts are evaluated while drawing, after the layout is
    // done.
    if (expr.compare(QLatin1String("TotalPages#"), Qt::CaseInsensitive) == 0 ||
        expr.compare(QLatin1String("TotalPages"), Qt::CaseInsensitive) == 0)
        return QString::number(pages_.size());
    // Counts rows from 1 over the whole data set, not per page; outside a row it prints nothing.
    if (expr.compare(QLatin1String("Line#"), Qt::CaseInsensitive) == 0 ||
        expr.compare(QLatin1String("Line"), Qt::CaseInsensitive) == 0)
        return c.row >= 0 ? QString::number(c.row + 1) : QString();
    if (expr.compare(QLatin1String("Date"), Qt::CaseInsensitive) == 0) {
        // A date set on the report takes the place of the clock's, and the memo's format applies
        // to either.
        const QDate day = today_.isValid() ? today_ : clock::today();
        return formatValue(day, memo.displayKind, memo.displayFormat);
    }
    if (expr.compare(QLatin1String("Time"), Qt::CaseInsensitive) == 0)
        return clock::now().time().toString(QStringLiteral("HH:mm:ss"));
    // The part before the first dot followed by a quote names the data set, the quoted part the
    // field: Cert."a.b" reads field a.b of Cert.
    static const QRegularExpression field(QStringLiteral("^(.+?)\\.\"(.*)\"$"));
    const auto m = field.match(expr);
    if (m.hasMatch())
        return formatValue(fieldValue(m.captured(1).trimmed(), m.captured(2), c), memo.displayKind,
                           memo.displayFormat);
    // Variables set by the program come before the template's own of the same name, which serve as
    // defaults.
    const auto set = variables_.constFind(expr);
    if (set != variables_.constEnd())
        return evaluate(*set, c, memo, depth + 1);
    for (const auto& [name, value] : template_.variables)
        if (name.compare(expr, Qt::CaseInsensitive) == 0)
            return evaluate(value, c, memo, depth + 1);
    // Anything else (script functions, unknown names) prints as nothing.
    return {};
}

QString Report::expand(const QString& text, const Context& c, const ReportObject& memo) const {
    // With expressions switched off, brackets are ordinary characters of the text.
    if (!memo.allowExpressions)
        return text;
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('[')) {
            out += text[i];
            continue;
        }
        // The matching "]", brackets inside the expression and quoted text counted.
        int depth = 0;
        bool quoted = false;
        int end = -1;
        // Quotes count only from the opening bracket on, so an apostrophe in the plain text before
        // it does no harm. "第[Page#]页" on the first page hands "Page#" to evaluate() and gives
        // "第1页".
        for (int j = i; j < text.size(); ++j) {
            const QChar ch = text[j];
            if (ch == QLatin1Char('\''))
                quoted = !quoted;
            else if (!quoted && ch == QLatin1Char('['))
                ++depth;
            else if (!quoted && ch == QLatin1Char(']') && --depth == 0) {
                end = j;
                break;
            }
        }
        if (end < 0) {
            // A bracket that is never closed prints as it stands, with the rest of the text.
            out += text.mid(i);
            break;
        }
        out += evaluate(text.mid(i + 1, end - i - 1), c, memo, 0);
        // Continues at the closing bracket, which the loop's step then skips.
        i = end;
    }
    return out;
}

QString Report::memoText(const ReportObject& memo, const PlacedBand& band, int page) const {
    // Gives a memo's text without drawing it, by the same rule as drawObject(): a memo with no
    // text of its own shows its bound field. The two have to be changed together.
    Context c;
    c.page = page;
    c.row = band.row;
    // A null band is accepted and leaves the context without a data set.
    if (band.band && !band.band->dataSet.isEmpty()) {
        c.dataSet = band.band->dataSet;
        c.rows = dataSet(c.dataSet);
    }
    if (memo.text.isEmpty() && !memo.dataField.isEmpty())
        return formatValue(
            fieldValue(memo.dataSet.isEmpty() ? c.dataSet : memo.dataSet, memo.dataField, c),
            memo.displayKind, memo.displayFormat);
    return expand(memo.text, c, memo);
}

namespace {

QFont fontFor(const ReportFont& f) {
    QFont font(fontFamilyFor(f.name));
    // Pixels at 96 dpi to points at 72 per inch: a height of 16 gives 12 pt.
    font.setPointSizeF(f.height * 72.0 / 96.0);
    // The style is a sum of bits: 3 is bold and italic.
    font.setBold(f.style & 1);
    font.setItalic(f.style & 2);
    font.setUnderline(f.style & 4);
    font.setStrikeOut(f.style & 8);
    // Positions on pre-printed paper: glyphs at their true size, not snapped to pixels.
    font.setHintingPreference(QFont::PreferNoHinting);
    // Chinese and Latin text needs no shaping; shaped, a CJK font draws digits next to Latin
    // letters with glyphs no character maps to, and a PDF's text layer loses them ("002X"
    // reads back as "X").
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

QPen framePen(const ReportFrame& f, double fx) {
    QPen pen(f.color.isValid() ? f.color : QColor(Qt::black));
    pen.setWidthF(std::max(0.0, f.width) * fx);
    // Square ends let the separately drawn sides of a frame meet in full corners. Dashed lines get
    // flat ends, because square ones would lengthen each dash into the gap.
    pen.setCapStyle(f.style == Qt::SolidLine ? Qt::SquareCap : Qt::FlatCap);
    pen.setStyle(f.style);
    return pen;
}

} // namespace

void Report::drawObject(QPainter& p, const ReportObject& o, double x, double y, const Context& c,
                        double fx, double fy) const {
    if (!o.visible)
        return;
    // x and y are the corner of the band or page area in 96 dpi pixels; fx and fy scale to the
    // device. At 600 dpi fx is 6.25, so an object at 40 in a band at 37.8 starts at 486.25.
    const QRectF r((x + o.left) * fx, (y + o.top) * fy, o.width * fx, o.height * fy);
    switch (o.kind) {
    case ObjectKind::Line: {
        if (o.frame.width <= 0)
            return;
        p.setPen(framePen(o.frame, fx));
        // A line runs along the diagonal of its box, so a height of 0 gives a horizontal one and a
        // width of 0 a vertical one.
        p.drawLine(r.topLeft(), r.bottomRight());
        return;
    }
    case ObjectKind::Shape: {
        // The frame is the outline of the shape itself. That is why this case returns before the
        // code for the four frame sides at the end.
        p.setPen(o.frame.width > 0 ? framePen(o.frame, fx) : QPen(Qt::NoPen));
        p.setBrush(o.fill.isValid() ? QBrush(o.fill) : QBrush(Qt::NoBrush));
        switch (o.shape) {
        case ShapeKind::Rectangle:
            p.drawRect(r);
            break;
        case ShapeKind::RoundRectangle: {
            // A quarter of the shorter side: a box of 100 by 40 gets corners of radius 10.
            const double radius = std::min(r.width(), r.height()) / 4;
            p.drawRoundedRect(r, radius, radius);
            break;
        }
        case ShapeKind::Ellipse:
            p.drawEllipse(r);
            break;
        case ShapeKind::Triangle: {
            const QPointF pts[3] = {{r.center().x(), r.top()}, r.bottomRight(), r.bottomLeft()};
            p.drawPolygon(pts, 3);
            break;
        }
        case ShapeKind::Diagonal1:
            p.drawLine(r.bottomLeft(), r.topRight());
            break;
        case ShapeKind::Diagonal2:
            p.drawLine(r.topLeft(), r.bottomRight());
            break;
        }
        // The painter's state is saved per page, not per object, so a brush left set would fill
        // shapes drawn after this one.
        p.setBrush(Qt::NoBrush);
        return;
    }
    case ObjectKind::Picture: {
        if (o.fill.isValid())
            p.fillRect(r, o.fill);
        const QString ds = o.dataSet.isEmpty() ? c.dataSet : o.dataSet;
        const QVariant v = o.dataField.isEmpty() ? QVariant() : fieldValue(ds, o.dataField, c);
        const QByteArray bytes = v.toByteArray();
        QImage image;
        // Missing bytes, or bytes that are no readable picture, leave the image null; the box then
        // shows just its fill and frame.
        if (!bytes.isEmpty())
            image.loadFromData(bytes);
        if (!image.isNull()) {
            QSizeF size;
            if (o.stretched) {
                size = r.size();
                // The largest size of the same proportions that fits: a 200 by 100 picture in a
                // 100 by 100 box becomes 100 by 50, and centred it starts 25 below the top.
                if (o.keepAspectRatio)
                    size = QSizeF(image.size()).scaled(r.size(), Qt::KeepAspectRatio);
            } else {
                // Unstretched: the picture's own pixels at the designer's 96 dpi.
                size = QSizeF(image.width() * fx, image.height() * fy);
            }
            QPointF at = r.topLeft();
            if (o.center)
                at = r.center() - QPointF(size.width() / 2, size.height() / 2);
            p.save();
            // An unstretched picture can be larger than its box; the clip keeps it off its
            // neighbours.
            p.setClipRect(r);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(at, size), image);
            p.restore();
        }
        break;
    }
    case ObjectKind::Memo: {
        if (o.fill.isValid())
            p.fillRect(r, o.fill);
        QString text;
        if (o.text.isEmpty() && !o.dataField.isEmpty())
            text =
                formatValue(fieldValue(o.dataSet.isEmpty() ? c.dataSet : o.dataSet, o.dataField, c),
                            o.displayKind, o.displayFormat);
        else
            text = expand(o.text, c, o);
        // In the design view a memo with no result shows its source, so its place on the form
        // remains visible.
        if (designView_ && text.isEmpty())
            text = o.text.isEmpty() ? o.dataField : o.text;
        if (!text.isEmpty()) {
            const QFont font = fontFor(o.font);
            const QRectF inner = r.adjusted(o.gapX * fx, o.gapY * fy, -o.gapX * fx, -o.gapY * fy);
            QTextOption option;
            option.setWrapMode(o.wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                          : QTextOption::NoWrap);
            // Block alignment spreads every line but a paragraph's last across the box.
            if (o.hAlign == HAlign::Block && o.wordWrap)
                option.setAlignment(Qt::AlignJustify);
            std::vector<std::unique_ptr<QTextLayout>> layouts;
            double height = 0;
            int lines = 0;
            const double spacing = o.lineSpacing * fy;
            for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
                // Measured for the device that is painted on, so line breaks and heights are in
                // the same units as the box.
                auto layout = std::make_unique<QTextLayout>(paragraph, font, p.device());
                layout->setTextOption(option);
                layout->beginLayout();
                for (;;) {
                    QTextLine line = layout->createLine();
                    if (!line.isValid())
                        break;
                    // Without wrapping the width is practically endless and a paragraph stays on
                    // one line. With wrapping it is at least 1, for boxes narrower than their
                    // gaps.
                    line.setLineWidth(o.wordWrap ? std::max(1.0, inner.width()) : 1e7);
                    // Spacing goes between lines, not above the first: three lines of 16 with a
                    // spacing of 2 come to 52.
                    if (lines > 0)
                        height += spacing;
                    // Lines are placed from the top of the whole text, not of their paragraph, so
                    // drawing needs a single top offset for all layouts.
                    line.setPosition(QPointF(0, height));
                    height += line.height();
                    ++lines;
                }
                layout->endLayout();
                layouts.push_back(std::move(layout));
            }
            // With an inner height of 100 and a text height of 52, centring moves the text down by
            // 24. A text higher than the box gets a negative offset and is cut at both ends by the
            // clip.
            double top = inner.top();
            if (o.vAlign == VAlign::Center)
                top = inner.top() + (inner.height() - height) / 2;
            else if (o.vAlign == VAlign::Bottom)
                top = inner.bottom() - height;
            p.save();
            p.setClipRect(r);
            p.setPen(o.font.color);
            for (auto& layout : layouts) {
                const int count = layout->lineCount();
                for (int i = 0; i < count; ++i) {
                    QTextLine line = layout->lineAt(i);
                    // Right and centre alignment are worked out here from the width of the text
                    // itself. The layout could not do it for unwrapped lines, whose line width is
                    // 1e7.
                    const double w = line.naturalTextWidth();
                    double left = inner.left();
                    if (o.hAlign == HAlign::Right)
                        left = inner.right() - w;
                    else if (o.hAlign == HAlign::Center)
                        left = inner.left() + (inner.width() - w) / 2;
                    line.draw(&p, QPointF(left, top));
                }
            }
            p.restore();
        }
        break;
    }
    }
    // The low four bits choose the sides: 5 draws left and top, 15 the full box. Drawn last, the
    // sides lie over the fill, picture or text.
    if (o.frame.typ & 15 && o.frame.width > 0) {
        p.setPen(framePen(o.frame, fx));
        if (o.frame.typ & 1)
            p.drawLine(r.topLeft(), r.bottomLeft());
        if (o.frame.typ & 2)
            p.drawLine(r.topRight(), r.bottomRight());
        if (o.frame.typ & 4)
            p.drawLine(r.topLeft(), r.topRight());
        if (o.frame.typ & 8)
            p.drawLine(r.bottomLeft(), r.bottomRight());
    }
}

void Report::drawPage(QPainter& painter, int page, double dpiX, double dpiY) const {
    // An index outside the prepared pages draws nothing.
    if (page < 0 || page >= pages_.size())
        return;
    const PreparedPage& pp = pages_[page];
    const ReportPage& tp = template_.pages[pp.templatePage];
    const double fx = dpiX / 96.0;
    const double fy = dpiY / 96.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    Context c;
    c.page = page;
    // Objects standing on the page are placed from the margin corner and drawn first, so bands
    // cover them where they overlap.
    for (const ReportObject& o : tp.pageObjects)
        drawObject(painter, o, tp.leftMargin * kPxPerMm, tp.topMargin * kPxPerMm, c, fx, fy);
    for (const PlacedBand& b : pp.bands) {
        // One context serves the objects of a band, so they share its row, its data set and its
        // count of evaluations.
        Context bc;
        bc.page = page;
        bc.row = b.row;
        if (!b.band->dataSet.isEmpty()) {
            bc.dataSet = b.band->dataSet;
            bc.rows = dataSet(bc.dataSet);
        }
        for (const ReportObject& o : b.band->objects)
            drawObject(painter, o, b.x, b.y, bc, fx, fy);
    }
    painter.restore();
}

namespace {

QPageLayout layoutFor(const QSizeF& mm) {
    // The page size is given upright and the turn expressed by the orientation: 297 by 210 becomes
    // 210 by 297 in landscape. Margins are zero because the band positions already contain the
    // template's.
    const bool landscape = mm.width() > mm.height();
    const QSizeF portrait(std::min(mm.width(), mm.height()), std::max(mm.width(), mm.height()));
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0));
}

} // namespace

void Report::print(QPagedPaintDevice& device, int from, int to) const {
    if (pages_.isEmpty())
        return;
    // A negative or too large end means the last page, and the start is then held between 0 and
    // that end. With five pages, from 2 and to -1 print indexes 2, 3 and 4.
    if (to < 0 || to >= pages_.size())
        to = pages_.size() - 1;
    from = std::clamp(from, 0, to);
    // The first sheet takes its size when the painter begins, so the layout has to be set before
    // that.
    device.setPageLayout(layoutFor(paperSize(from)));
    QPainter painter;
    if (!painter.begin(&device))
        throw Error(QStringLiteral("无法开始打印"));
    for (int i = from; i <= to; ++i) {
        if (i > from) {
            // Set before newPage(), as the new sheet takes the layout in force at that moment;
            // template pages may differ in paper size.
            device.setPageLayout(layoutFor(paperSize(i)));
            device.newPage();
        }
        drawPage(painter, i, device.logicalDpiX(), device.logicalDpiY());
    }
    painter.end();
}

namespace {

// Every font the template's text is drawn with.
QList<QFont> templateFonts(const ReportTemplate& t) {
    QList<QFont> fonts;
    const auto add = [&](const ReportObject& o) {
        // Built by the same function as for drawing, so the glyphs compared later are those of the
        // fonts the PDF was drawn with.
        const QFont f = fontFor(o.font);
        if (!fonts.contains(f))
            fonts << f;
    };
    for (const ReportPage& page : t.pages) {
        for (const ReportObject& o : page.pageObjects)
            add(o);
        for (const ReportBand& band : page.bands)
            for (const ReportObject& o : band.objects)
                add(o);
    }
    return fonts;
}

} // namespace

void Report::writePdf(const QString& file) const {
    const QString shown = QDir::toNativeSeparators(file);
    // Written beside the file under a name of its own: a print that fails or is killed
    // leaves the file as it was, never a part of a document under its name.
    PendingFile pending(file);
    // The writer does not say when the disk refused its bytes; the file it writes to does.
    CheckedFile out(pending.path());
    // Reads the failure code when called, so the message carries the error of that moment.
    const auto failed = [&] {
        return Error(
            QStringLiteral("无法写入PDF文件 %1：%2").arg(shown, systemErrorText(out.failure())));
    };
    if (!out.open(QIODevice::WriteOnly))
        throw failed();
    {
        // The block ends the writer's life before the file is closed, so it cannot write to a
        // closed file.
        QPdfWriter writer(&out);
        writer.setResolution(600);
        writer.setCreator(QStringLiteral("Veridan"));
        writer.setTitle(QFileInfo(template_.fileName).completeBaseName());
        if (pages_.isEmpty()) {
            // An empty report is still one blank sheet, so the file is a valid document.
            QPainter blank;
            if (!blank.begin(&writer))
                throw Error(QStringLiteral("无法写入PDF文件 %1").arg(shown));
            blank.end();
        } else {
            try {
                print(writer);
            } catch (const Error&) {
                // The general message of print() is replaced by one that names the file.
                throw Error(QStringLiteral("无法写入PDF文件 %1").arg(shown));
            }
        }
    }
    out.close();
    // Checked after closing, because bytes still buffered may reach the disk, and fail, only then.
    if (out.failure() != 0)
        throw failed();
    if (QFileInfo(pending.path()).size() == 0)
        throw Error(QStringLiteral("无法写入PDF文件 %1").arg(shown));
    // Needs the finished, closed file, and comes before the commit so that the document appears
    // under its real name with the text layer already mended. An Error thrown here skips the
    // commit.
    MendPdfTextLayer(pending.path(), radicalIdeographs(templateFonts(template_)));
    pending.commit();
}

} // namespace kel::report
