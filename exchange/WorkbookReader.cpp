#include "exchange/WorkbookReader.h"

#include "common/Error.h"
#include "common/QuietXmlParser.h"
#include "exchange/IsolatedRun.h"
#include "exchange/SharedStringTable.h"
#include "exchange/UnpackAhead.h"

#include <QDataStream>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLocale>

#include <freexl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kel {

WorkbookRow::WorkbookRow(const QStringList& cells) {
    for (int i = 0; i < cells.size(); ++i)
        if (!cells.at(i).isEmpty())
            cells_.push_back({i, cells.at(i)});
}

WorkbookRow::WorkbookRow(QVector<WorkbookCell> cells) {
    // Writers put cells in column order; anything else is sorted once, never inserted into.
    const auto byColumn = [](const WorkbookCell& a, const WorkbookCell& b) {
        return a.column < b.column;
    };
    const auto unordered = [](const WorkbookCell& a, const WorkbookCell& b) {
        return a.column >= b.column;
    };
    const bool plain =
        std::adjacent_find(cells.cbegin(), cells.cend(), unordered) == cells.cend() &&
        std::none_of(cells.cbegin(), cells.cend(),
                     [](const WorkbookCell& c) { return c.text.isEmpty(); });
    if (plain) { // as writers write them: taken over as they are
        cells_ = std::move(cells);
        return;
    }
    if (!std::is_sorted(cells.cbegin(), cells.cend(), byColumn))
        std::stable_sort(cells.begin(), cells.end(), byColumn);
    cells_.reserve(cells.size());
    for (WorkbookCell& c : cells) {
        if (!cells_.isEmpty() && cells_.constLast().column == c.column)
            cells_.removeLast(); // a later cell in the same column replaces the earlier
        if (!c.text.isEmpty())
            cells_.push_back(std::move(c));
    }
    cells_.squeeze();
}

QString WorkbookRow::cell(int column) const {
    const auto it =
        std::lower_bound(cells_.cbegin(), cells_.cend(), column,
                         [](const WorkbookCell& c, int wanted) { return c.column < wanted; });
    return it != cells_.cend() && it->column == column ? it->text : QString();
}

QStringList WorkbookRow::toStringList() const {
    QStringList list;
    list.reserve(size());
    for (const WorkbookCell& c : cells_) {
        while (list.size() < c.column)
            list << QString();
        list << c.text;
    }
    return list;
}

int headingColumn(const QStringList& headings, const QString& heading) {
    for (int i = 0; i < headings.size(); ++i)
        if (headings.at(i).compare(heading, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int WorkbookSheet::columnIndex(const QString& heading) const {
    return headingColumn(headings, heading);
}

int WorkbookSheet::requireColumn(const QString& heading) const {
    const int column = columnIndex(heading);
    if (column < 0)
        throw Error(QStringLiteral("工作表中没有列“%1”").arg(heading));
    return column;
}

QString WorkbookSheet::cell(int row, int column) const {
    if (row < 0 || row >= rows.size() || column < 0)
        return {};
    return rows.at(row).cell(column);
}

namespace {

// ---- cell texts shared by both formats ----------------------------------------------------

// A number as Excel's General format shows it: whole numbers without ".0", up to 15 digits.
QString generalNumber(double value) {
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    QString text = QString::number(value, 'g', 15);
    return text.replace(QLatin1Char('e'), QLatin1Char('E'));
}

// How a cell's number format shows a number: General, a date or time, or a number with at
// least `digits` integer digits (zero padding: "000000" shows 10020 as "010020"), `decimals`
// fixed decimals, and thousands grouped or not.
struct NumberStyle {
    enum class Kind { General, Date, DateTime, Time, Number };
    Kind kind = Kind::General;
    int digits = 1;
    int decimals = 0;
    bool grouped = false;
    QString prefix, suffix; // literal text around the number ("No."0000)
};

NumberStyle numberStyle(int digits, int decimals, bool grouped = false) {
    NumberStyle style;
    style.kind = NumberStyle::Kind::Number;
    style.digits = digits;
    style.decimals = decimals;
    style.grouped = grouped;
    return style;
}
NumberStyle styleOf(NumberStyle::Kind kind) {
    NumberStyle style;
    style.kind = kind;
    return style;
}

// The number as a Number style shows it.
QString formattedNumber(double value, const NumberStyle& style) {
    if (!std::isfinite(value) || std::fabs(value) >= 1e15)
        return generalNumber(value);
    const QString fixed = QString::number(std::fabs(value), 'f', style.decimals);
    const qsizetype dot = fixed.indexOf(QLatin1Char('.'));
    QString whole = dot < 0 ? fixed : fixed.left(dot);
    const QString fraction = dot < 0 ? QString() : fixed.mid(dot);
    if (whole == QLatin1String("0") && style.digits == 0)
        whole.clear(); // "#.00" shows 0.5 as ".50"
    if (whole.size() < style.digits)
        whole.prepend(QString(style.digits - whole.size(), QLatin1Char('0')));
    if (style.grouped)
        for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
            whole.insert(at, QLatin1Char(','));
    // A negative number that rounds to zero shows no sign.
    const bool negative =
        value < 0 && std::any_of(fixed.begin(), fixed.end(), [](QChar c) {
            return c >= QLatin1Char('1') && c <= QLatin1Char('9');
        });
    return (negative ? QStringLiteral("-") : QString()) + style.prefix + whole + fraction +
           style.suffix;
}

QDate serialDate(double serial, bool from1904) {
    const qint64 days = static_cast<qint64>(std::floor(serial));
    if (from1904)
        return QDate(1904, 1, 1).addDays(days);
    // Excel counts a 29 February 1900 that never was; serials before it are one day off.
    return days < 61 ? QDate(1899, 12, 31).addDays(days) : QDate(1899, 12, 30).addDays(days);
}

QTime serialTime(double serial) {
    const double fraction = serial - std::floor(serial);
    const int seconds = static_cast<int>(std::lround(fraction * 86400.0)) % 86400;
    return QTime(0, 0).addSecs(seconds);
}

// Excel's dates run from serial 0 to 9999-12-31; it shows "####" for anything else, we show
// the number rather than convert a value no date can hold.
constexpr double kLastSerialDay = 2958466.0;

QString styledNumber(double value, const NumberStyle& style, bool from1904) {
    using Kind = NumberStyle::Kind;
    const bool dated =
        style.kind == Kind::Date || style.kind == Kind::DateTime || style.kind == Kind::Time;
    if (dated && !(value >= 0.0 && value < kLastSerialDay))
        return generalNumber(value);
    switch (style.kind) {
    case Kind::Date:
        return serialDate(value, from1904).toString(QStringLiteral("yyyy-MM-dd"));
    case Kind::DateTime:
        return serialDate(value, from1904).toString(QStringLiteral("yyyy-MM-dd")) +
               QLatin1Char(' ') + serialTime(value).toString(QStringLiteral("HH:mm:ss"));
    case Kind::Time:
        return serialTime(value).toString(QStringLiteral("HH:mm:ss"));
    case Kind::Number:
        return formattedNumber(value, style);
    case Kind::General:
        break;
    }
    return generalNumber(value);
}

// The style a number format code implies, from its first section (the one for positive
// numbers): dates and times by their letters, numbers by their digit placeholders ("0"
// pads, "#" does not, "," groups), all outside quoted text and bracketed sections. A
// scientific or percent format, and text with no placeholder, show as General.
NumberStyle styleOfFormatCode(const QString& code) {
    bool date = false;
    bool time = false;
    bool bracket = false;
    bool placeholder = false;
    bool afterDot = false;
    bool other = false;
    bool grouped = false;
    int digits = 0;
    int decimals = 0;
    QString prefix, suffix;
    const auto literal = [&](const QString& text) { (placeholder ? suffix : prefix) += text; };
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i).toLower();
        if (bracket) {
            bracket = c != QLatin1Char(']');
        } else if (c == QLatin1Char('"')) {
            const qsizetype end = code.indexOf(QLatin1Char('"'), i + 1);
            literal(code.mid(i + 1, end < 0 ? -1 : end - i - 1));
            i = end < 0 ? int(code.size()) : int(end);
        } else if (c == QLatin1Char('[')) {
            bracket = true;
        } else if (c == QLatin1Char('\\')) {
            literal(code.mid(++i, 1));
        } else if (c == QLatin1Char(';')) {
            break;
        } else if (c == QLatin1Char('y') || c == QLatin1Char('d')) {
            date = true;
        } else if (c == QLatin1Char('h') || c == QLatin1Char('s')) {
            time = true;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('?')) {
            placeholder = true;
            if (c == QLatin1Char('0'))
                ++(afterDot ? decimals : digits);
        } else if (c == QLatin1Char('.')) {
            afterDot = true;
        } else if (c == QLatin1Char(',')) {
            grouped = grouped || (placeholder && !afterDot);
        } else if (c == QLatin1Char('e') || c == QLatin1Char('%') || c == QLatin1Char('/') ||
                   c == QLatin1Char('@')) {
            other = true;
        } else if (QStringLiteral("$-+():! ").contains(c)) {
            literal(code.mid(i, 1));
        }
    }
    if (date)
        return styleOf(time ? NumberStyle::Kind::DateTime : NumberStyle::Kind::Date);
    if (time)
        return styleOf(NumberStyle::Kind::Time);
    if (!placeholder || other)
        return {};
    NumberStyle style = numberStyle(digits, decimals, grouped);
    style.prefix = prefix;
    style.suffix = suffix;
    return style;
}

// The built-in number formats (including those of the Chinese editions of Excel).
NumberStyle styleOfBuiltInFormat(int id) {
    switch (id) {
    case 1:
        return numberStyle(1, 0);
    case 2:
        return numberStyle(1, 2);
    case 3:
        return numberStyle(1, 0, true);
    case 4:
        return numberStyle(1, 2, true);
    case 14:
    case 15:
    case 16:
    case 17:
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    case 34:
    case 35:
    case 36:
    case 50:
    case 51:
    case 52:
    case 53:
    case 54:
    case 57:
    case 58:
        return styleOf(NumberStyle::Kind::Date);
    case 22:
        return styleOf(NumberStyle::Kind::DateTime);
    case 18:
    case 19:
    case 20:
    case 21:
    case 32:
    case 33:
    case 45:
    case 46:
    case 47:
    case 55:
    case 56:
        return styleOf(NumberStyle::Kind::Time);
    default:
        return {};
    }
}

// Excel's grid: columns A to XFD, rows 1 to 1,048,576.
constexpr int kColumns = 16384;
constexpr int kRows = 1048576;

// The UTF-8 bytes of the longest cell text (three per UTF-16 unit at most): a text growing
// past it is refused while it is gathered, before it takes more memory.
constexpr size_t kMaxCellBytes = 3 * size_t(kWorkbookMaxCellText);

// What every part of one read needs to name the file and keep to the limits.
struct ReadContext {
    QString path;
    WorkbookLimits limits;
    // The sheet to read, by name; empty for the first sheet.
    QString sheetName;

    Error noSuchSheet() const {
        return Error(QStringLiteral("Excel文件 %1 中没有名为“%2”的工作表").arg(path, sheetName));
    }
    bool isWanted(const QString& name) const {
        return name.compare(sheetName, Qt::CaseInsensitive) == 0;
    }

    Error tooLongText() const {
        return Error(QStringLiteral("Excel文件 %1 中有单元格的文字超过 %2 个字符，无法读取")
                         .arg(path)
                         .arg(kWorkbookMaxCellText));
    }

    // The one memory budget of the read: texts kept, each distinct text counted once.
    void chargeBytes(qint64 bytes) const {
        if (textBytesUsed.fetch_add(bytes, std::memory_order_relaxed) + bytes > limits.textBytes)
            throw Error(QStringLiteral("Excel文件 %1 的内容超过 %2 MB，无法读取")
                            .arg(path)
                            .arg(limits.textBytes / (1024 * 1024)));
    }
    // Texts no longer kept (a row handed on to a sink that does not keep it).
    void releaseText(qint64 bytes) const {
        textBytesUsed.fetch_sub(bytes, std::memory_order_relaxed);
    }
    // The one time budget of the read, checked as its work goes on.
    void checkTime() const {
        if (!started.isValid())
            started.start();
        else if (started.elapsed() >= qint64(limits.seconds) * 1000)
            throw Error(QStringLiteral("读取Excel文件 %1 超过 %2 秒，已停止")
                            .arg(path)
                            .arg(limits.seconds));
    }

    // Charged by the sheet and by the shared strings read beside it.
    mutable std::atomic<qint64> textBytesUsed{0};
    mutable QElapsedTimer started;
};

// Charges the read's budget in batches. Two threads share the budget (the sheet's and the
// strings'), and an atomic add for every cell or string cost more than reading it; at most a
// batch (64 KB, less under a small budget) goes uncharged on each side.
class BatchedCharge {
public:
    explicit BatchedCharge(const ReadContext& context)
        : context_(context),
          batch_(std::clamp<qint64>(context.limits.textBytes / 64, 1, 64 * 1024)) {}
    void add(qint64 bytes) {
        pending_ += bytes;
        if (pending_ >= batch_)
            flush();
    }
    // Charges what is pending (throws when the budget is passed).
    void flush() { context_.chargeBytes(std::exchange(pending_, 0)); }
    // Forgets what is pending, uncharged; returns it.
    qint64 drop() { return std::exchange(pending_, 0); }

private:
    const ReadContext& context_;
    const qint64 batch_;
    qint64 pending_ = 0;
};

// The cells of the sheet row by row: the first row with text becomes the headings.
class SheetBuilder {
public:
    SheetBuilder(const ReadContext& context, WorkbookRowSink& sink)
        : context_(context), sink_(sink), charge_(context) {}

    void addCell(int column, QString text) {
        if (text.isEmpty())
            return;
        if (text.size() > kWorkbookMaxCellText)
            throw context_.tooLongText();
        // A text of its own costs its size; one that refers to a shared string costs nothing
        // more (the string was counted when it was first read).
        if (text.isDetached()) {
            const qint64 bytes = qint64(text.size()) * 2;
            rowCharge_ += bytes;
            charge_.add(bytes);
        }
        if ((cellCount_ & 0xFFF) == 0)
            context_.checkTime();
        if (++cellCount_ > context_.limits.cells)
            throw Error(
                QStringLiteral("Excel文件 %1 的第一个工作表中有内容的单元格超过 %2 个，无法读取")
                    .arg(context_.path)
                    .arg(context_.limits.cells));
        pending_.push_back({column, std::move(text)});
    }
    // Forgets cells not yet closed by a row end (cells outside any row). number: the row's
    // number in the sheet (1-based), 0 for the one after the previous row.
    void startRow(int number = 0) {
        pending_.clear();
        if (!sink_.keepsRows()) // cells outside a row end are dropped with it
            releaseRow();
        rowNumber_ = number > 0 ? number : rowNumber_ + 1;
    }
    void endRow() {
        if (pending_.isEmpty())
            return;
        const qsizetype width = pending_.size();
        WorkbookRow row(std::exchange(pending_, {}));
        pending_.reserve(width); // rows of a sheet are mostly alike
        if (sink_.keepsRows())
            charge_.flush(); // before the row is kept
        row.setSheetRow(rowNumber_);
        // A part read again from its start (by the full parser) hands on only the rows the
        // first reading had not reached.
        bool given = false;
        if (!headed_) {
            headed_ = true;
            given = !headingsGiven_;
            headingsGiven_ = true;
            if (given)
                sink_.headings(row.toStringList(), qMax(0, lastDeclaredRow_ - rowNumber_));
        } else {
            given = ++rowsRead_ > rowsGiven_;
            if (given) {
                rowsGiven_ = rowsRead_;
                sink_.row(row);
            }
        }
        // The texts of a row count while it is kept: by a sink that keeps rows, if given.
        if (!given || !sink_.keepsRows())
            releaseRow();
        else
            rowCharge_ = 0;
    }
    // The last row the sheet's dimension declares ("A1:AN50001": 50001).
    void declareLastRow(int row) { lastDeclaredRow_ = row; }
    // The part is read again from its start: what was given is not given twice.
    void restart() {
        pending_.clear();
        releaseRow();
        headed_ = false;
        cellCount_ = 0;
        rowNumber_ = 0;
        rowsRead_ = 0;
    }

private:
    // Gives back what the cells of the row being read took from the budget: the part already
    // charged; the rest was never charged.
    void releaseRow() { context_.releaseText(std::exchange(rowCharge_, 0) - charge_.drop()); }

    const ReadContext& context_;
    WorkbookRowSink& sink_;
    BatchedCharge charge_; // of the cells of rows not yet kept
    QVector<WorkbookCell> pending_;
    bool headed_ = false;
    bool headingsGiven_ = false;
    std::int64_t cellCount_ = 0;
    int rowNumber_ = 0;
    int rowsRead_ = 0;
    int rowsGiven_ = 0;
    int lastDeclaredRow_ = 0;
    qint64 rowCharge_ = 0; // the text bytes of the cells of the row being read
};

// Keeps every row: the sheet held in memory.
class SheetCollector : public WorkbookRowSink {
public:
    bool keepsRows() const override { return true; }
    void headings(const QStringList& headings, int rowsHint) override {
        sheet.headings = headings;
        // Reserve no more than a modest start from an untrusted count.
        sheet.rows.reserve(qMin(rowsHint, 65536));
    }
    void row(const WorkbookRow& row) override { sheet.rows.push_back(row); }
    WorkbookSheet take() {
        sheet.rows.squeeze();
        return std::move(sheet);
    }
    WorkbookSheet sheet;
};

// ---- .xls through FreeXL -------------------------------------------------------------------

QString freexlText(const FreeXL_CellValue& v) {
    switch (v.type) {
    case FREEXL_CELL_INT:
        return QString::number(v.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return generalNumber(v.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return v.value.text_value ? QString::fromUtf8(v.value.text_value) : QString();
    default:
        return {};
    }
}

WorkbookSheet readXlsHere(const ReadContext& context) {
    const QString& path = context.path;
    const QByteArray name = QFile::encodeName(path);
    const void* handle = nullptr;
    const int opened = freexl_open(name.constData(), &handle);
    auto closer = std::unique_ptr<const void, int (*)(const void*)>(handle, freexl_close);
    if (opened != FREEXL_OK)
        throw Error(QStringLiteral("无法读取Excel文件 %1（错误 %2）").arg(path).arg(opened));
    unsigned short sheetIndex = 0;
    if (!context.sheetName.isEmpty()) {
        unsigned int count = 0;
        if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
            throw Error(QStringLiteral("Excel文件 %1 没有可读的工作表").arg(path));
        bool found = false;
        for (unsigned int i = 0; i < count && i < 65535 && !found; ++i) {
            const char* sheetName = nullptr;
            if (freexl_get_worksheet_name(handle, (unsigned short)i, &sheetName) == FREEXL_OK &&
                sheetName && context.isWanted(QString::fromUtf8(sheetName))) {
                sheetIndex = (unsigned short)i;
                found = true;
            }
        }
        if (!found)
            throw context.noSuchSheet();
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle, sheetIndex) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
        throw Error(QStringLiteral("Excel文件 %1 没有可读的工作表").arg(path));
    // FreeXL holds the declared rows x columns itself; we keep only the cells with text.
    SheetCollector collected;
    SheetBuilder sheet(context, collected);
    for (unsigned int r = 0; r < rows; ++r) {
        sheet.startRow(int(r) + 1);
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue value;
            if (freexl_get_cell_value(handle, r, c, &value) != FREEXL_OK)
                throw Error(QStringLiteral("无法读取Excel文件 %1 的单元格").arg(path));
            sheet.addCell(int(c), freexlText(value));
        }
        sheet.endRow();
    }
    return collected.take();
}

// ---- .xlsx: the package, small parts as trees, large parts streamed -----------------------

class XlsxPackage {
public:
    explicit XlsxPackage(const QString& path) : path_(path) {
        int error = 0;
        zip_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
        if (!zip_)
            throw Error(QStringLiteral("无法读取Excel文件 %1（不是有效的xlsx文件）").arg(path));
    }
    ~XlsxPackage() { zip_discard(zip_); }
    XlsxPackage(const XlsxPackage&) = delete;
    XlsxPackage& operator=(const XlsxPackage&) = delete;

    const QString& path() const { return path_; }

    bool has(const std::string& name) const {
        return !name.empty() && zip_name_locate(zip_, name.c_str(), 0) >= 0;
    }

    // The whole member, at most limit bytes. The size the archive declares is never trusted:
    // the member is read until its real end, and refused once it passes the limit.
    std::string read(const std::string& name, std::int64_t limit) const {
        std::string bytes;
        stream(name, [&](const char* data, int size) {
            if (std::int64_t(bytes.size()) + size > limit)
                throw Error(QStringLiteral("Excel文件 %1 的 %2 过大（超过 %3 字节），无法读取")
                                .arg(path_, QString::fromStdString(name))
                                .arg(limit));
            bytes.append(data, size_t(size));
            return true;
        });
        return bytes;
    }

    // Hands the member to sink in pieces, so a large sheet is never held whole; sink returns
    // false when it needs no more.
    template <typename Sink> void stream(const std::string& name, Sink&& sink) const {
        if (!has(name))
            throw Error(
                QStringLiteral("Excel文件 %1 缺少 %2").arg(path_, QString::fromStdString(name)));
        zip_file_t* file = zip_fopen(zip_, name.c_str(), 0);
        if (!file)
            throw Error(QStringLiteral("Excel文件 %1 的 %2 无法读取：%3")
                            .arg(path_, QString::fromStdString(name),
                                 QString::fromLocal8Bit(zip_strerror(zip_))));
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closer(file, zip_fclose);
        UnpackAhead pieces(
            file,
            QStringLiteral("Excel文件 %1 已损坏（%2：").arg(path_, QString::fromStdString(name)));
        std::string piece;
        while (pieces.next(piece))
            if (!sink(piece.data(), int(piece.size())))
                break;
    }

private:
    QString path_;
    zip_t* zip_;
};

Error malformedPart(const XlsxPackage& zip, const std::string& name) {
    return Error(QStringLiteral("Excel文件 %1 的 %2 无法解析（XML格式错误）")
                     .arg(zip.path(), QString::fromStdString(name)));
}

using XmlDoc = std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)>;

// A small part as a tree. Entities are left unexpanded and libxml2 keeps its own limits on
// nesting depth and entity amplification (no XML_PARSE_HUGE), so a hostile part fails.
XmlDoc parseTree(const XlsxPackage& zip, const std::string& name, const ReadContext& context) {
    const std::string bytes = zip.read(name, context.limits.treePartBytes);
    const QuietXmlParser quiet;
    xmlDocPtr doc = xmlReadMemory(bytes.data(), int(bytes.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc)
        throw malformedPart(zip, name);
    XmlDoc owned(doc, xmlFreeDoc);
    if (!xmlDocGetRootElement(doc))
        throw malformedPart(zip, name);
    return owned;
}

bool named(xmlNodePtr node, const char* name) {
    return node->type == XML_ELEMENT_NODE && std::strcmp((const char*)node->name, name) == 0;
}

xmlNodePtr child(xmlNodePtr parent, const char* name) {
    for (xmlNodePtr n = parent ? parent->children : nullptr; n; n = n->next)
        if (named(n, name))
            return n;
    return nullptr;
}

std::string attribute(xmlNodePtr node, const char* name) {
    // Attributes are matched by local name: r:id and id alike.
    for (xmlAttrPtr a = node->properties; a; a = a->next)
        if (std::strcmp((const char*)a->name, name) == 0 && a->children && a->children->content)
            return (const char*)a->children->content;
    return {};
}

// Package paths of the relationships of a part: id -> target, and type suffix -> target.
struct Relations {
    QHash<QString, std::string> byId;
    QHash<QString, std::string> byType;
};

std::string resolveTarget(const std::string& base, const std::string& target) {
    if (!target.empty() && target[0] == '/')
        return target.substr(1);
    return base + target;
}

Relations readRelations(const XlsxPackage& zip, const std::string& relsName,
                        const std::string& base, const ReadContext& context) {
    Relations rel;
    if (!zip.has(relsName))
        return rel;
    XmlDoc doc = parseTree(zip, relsName, context);
    for (xmlNodePtr n = xmlDocGetRootElement(doc.get())->children; n; n = n->next) {
        if (!named(n, "Relationship"))
            continue;
        const std::string target = resolveTarget(base, attribute(n, "Target"));
        const QString type = QString::fromStdString(attribute(n, "Type"));
        rel.byId.insert(QString::fromStdString(attribute(n, "Id")), target);
        rel.byType.insert(type.mid(type.lastIndexOf(QLatin1Char('/')) + 1), target);
    }
    return rel;
}

struct WorkbookInfo {
    std::string firstSheet;
    std::string sharedStrings;
    std::string styles;
    bool from1904 = false;
};

WorkbookInfo readWorkbookInfo(const XlsxPackage& zip, const ReadContext& context) {
    WorkbookInfo info;
    const Relations rel = readRelations(zip, "xl/_rels/workbook.xml.rels", "xl/", context);
    XmlDoc doc = parseTree(zip, "xl/workbook.xml", context);
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    if (xmlNodePtr pr = child(root, "workbookPr")) {
        const std::string d = attribute(pr, "date1904");
        info.from1904 = d == "1" || d == "true";
    }
    xmlNodePtr sheets = child(root, "sheets");
    xmlNodePtr first = sheets ? child(sheets, "sheet") : nullptr;
    if (!first)
        throw Error(QStringLiteral("Excel文件 %1 中没有工作表").arg(context.path));
    if (!context.sheetName.isEmpty()) {
        while (first && !(named(first, "sheet") &&
                          context.isWanted(QString::fromStdString(attribute(first, "name")))))
            first = first->next;
        if (!first)
            throw context.noSuchSheet();
    }
    info.firstSheet = rel.byId.value(QString::fromStdString(attribute(first, "id")));
    if (info.firstSheet.empty() && !context.sheetName.isEmpty())
        throw Error(QStringLiteral("Excel文件 %1 的工作表“%2”无法找到（工作簿的关系表中没有它）")
                        .arg(context.path, context.sheetName));
    if (info.firstSheet.empty())
        info.firstSheet = "xl/worksheets/sheet1.xml";
    info.sharedStrings = rel.byType.value(QStringLiteral("sharedStrings"), "xl/sharedStrings.xml");
    info.styles = rel.byType.value(QStringLiteral("styles"), "xl/styles.xml");
    return info;
}

// A decimal number of a file, -1 when it is none or beyond int (negative numbers included:
// no index or format id of a workbook is negative).
int indexOf(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0)
        return -1;
    return value;
}

// The large parts (sheet, shared strings, styles) are machine-written UTF-8 without comments,
// declarations or CDATA. They go through a plain forward scanner first, which is several
// times faster than a general parser; anything outside that plain form (another encoding,
// "<!", a processing instruction, anything the scanner is not sure of) makes the part go
// through libxml2's SAX parser instead, which gives the verdict on a malformed part.
class SaxParser {
public:
    SaxParser(const XlsxPackage& zip, const ReadContext& context) : context_(context), zip_(zip) {}
    virtual ~SaxParser() = default;

    void parse(const std::string& name) {
        part_ = name;
        try {
            scanPlain();
            return;
        } catch (const NotPlain&) {
            reset();
        }
        parseWithLibxml();
    }

protected:
    // One attribute of a tag: its local name and its value, decoded; valid during start().
    struct Attribute {
        std::string_view name;
        std::string_view value;
    };
    using Attributes = std::span<const Attribute>;

    virtual void start(std::string_view name, Attributes attributes) = 0;
    virtual void end(std::string_view name) = 0;
    virtual void text(const char* chars, int length) = 0;
    // Forgets everything gathered, before the part is parsed again.
    virtual void reset() = 0;

    // Whether a tag or attribute name is the short name given (names are compared several
    // times a cell: a length test and a few bytes).
    template <std::size_t N> static bool isName(std::string_view name, const char (&wanted)[N]) {
        return name.size() == N - 1 && std::memcmp(name.data(), wanted, N - 1) == 0;
    }

    template <std::size_t N>
    static std::string_view attributeValue(Attributes attributes, const char (&name)[N]) {
        for (const Attribute& a : attributes)
            if (isName(a.name, name))
                return a.value;
        return {};
    }

    const ReadContext& context_;

private:
    struct NotPlain {};

    // Machine-written tags are short; a longer one is left to libxml2 and its limits rather
    // than gathered here.
    static constexpr size_t kLongestPlainTag = 64 * 1024;
    // "&#x10FFFF;" with room for leading zeros; a longer reference is not plain.
    static constexpr ptrdiff_t kLongestReference = 32;

    void parseWithLibxml() {
        xmlSAXHandler sax;
        std::memset(&sax, 0, sizeof sax);
        sax.initialized = XML_SAX2_MAGIC;
        sax.startElementNs = &SaxParser::onStart;
        sax.endElementNs = &SaxParser::onEnd;
        sax.characters = &SaxParser::onText;
        // No entity callbacks: a declared entity is never recorded, so a reference to one is
        // an error rather than an expansion. No XML_PARSE_HUGE: libxml2's depth and size
        // limits stay on (no cell text comes near them).
        std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> ctxt(
            xmlCreatePushParserCtxt(&sax, this, nullptr, 0, nullptr), xmlFreeParserCtxt);
        if (!ctxt)
            throw std::bad_alloc();
        xmlCtxtUseOptions(ctxt.get(), XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        const QuietXmlParser quiet;
        ctxt_ = ctxt.get();
        failure_ = nullptr;
        bool ok = true;
        zip_.stream(part_, [&](const char* data, int size) {
            ok = xmlParseChunk(ctxt.get(), data, size, 0) == 0 && !failure_;
            return ok;
        });
        if (ok)
            ok = xmlParseChunk(ctxt.get(), nullptr, 0, 1) == 0 && ctxt->wellFormed && !failure_;
        ctxt_ = nullptr;
        // A part with a DOCTYPE makes libxml2 build a document for its declarations even
        // without a tree; the context does not free it.
        if (ctxt->myDoc) {
            xmlFreeDoc(ctxt->myDoc);
            ctxt->myDoc = nullptr;
        }
        if (failure_)
            std::rethrow_exception(std::exchange(failure_, nullptr));
        if (!ok)
            throw malformedPart(zip_, part_);
    }

    // Pieces are scanned as far as their last whole tag; what is left (an unfinished tag, a
    // reference cut by the piece's end) waits for the next piece, and the search for a tag's
    // end resumes where it stopped: every byte is looked at a bounded number of times, however
    // the part is cut and whatever it holds.
    void scanPlain() {
        std::string pending;
        size_t tagSearched = 0;
        bool first = true;
        depth_ = 0;
        seenElement_ = false;
        zip_.stream(part_, [&](const char* data, int size) {
            pending.append(data, size_t(size));
            if (first) {
                first = false;
                checkDeclaration(pending);
            }
            pending.erase(0, scanRange(pending, tagSearched, false));
            return true;
        });
        scanRange(pending, tagSearched, true);
        if (depth_ != 0 || !seenElement_)
            throw NotPlain{};
    }

    // UTF-8 only: a byte-order mark of UTF-16 or a declared other encoding is not plain.
    static void checkDeclaration(const std::string& head) {
        if (head.size() >= 2 && ((unsigned char)head[0] == 0xFE || (unsigned char)head[0] == 0xFF))
            throw NotPlain{};
        if (head.compare(0, 5, "<?xml") != 0)
            return;
        const size_t close = head.find("?>");
        const std::string decl = head.substr(0, close);
        const size_t enc = decl.find("encoding");
        if (enc == std::string::npos)
            return;
        std::string value = decl.substr(enc + 8);
        for (char& c : value)
            c = char(std::tolower((unsigned char)c));
        if (value.find("utf-8") == std::string::npos)
            throw NotPlain{};
    }

    // Scans whole tags and text from the start of buffer; returns the bytes used. tagSearched
    // counts the bytes after an unfinished tag's "<" (then at the buffer's start) already
    // searched for its ">".
    size_t scanRange(const std::string& buffer, size_t& tagSearched, bool last) {
        const char* const begin = buffer.data();
        const char* const end = begin + buffer.size();
        const char* p = begin;
        while (p < end) {
            if (*p == '<') {
                const char* gt = tagEnd(p + 1 + tagSearched, end);
                if (!gt) {
                    if (last || size_t(end - p) > kLongestPlainTag)
                        throw NotPlain{};
                    tagSearched = size_t(end - p - 1);
                    return size_t(p - begin);
                }
                tagSearched = 0;
                p = scanTag(p, gt);
                continue;
            }
            bool reference = false;
            const char* lt = findTextEnd(p, end, reference);
            const char* stop = lt ? lt : end;
            if (!lt && !last) {
                // Keep a reference the piece's end may have cut for the next piece.
                const char* amp = static_cast<const char*>(memrchr(p, '&', size_t(stop - p)));
                if (amp && !std::memchr(amp, ';', size_t(stop - amp))) {
                    if (stop - amp > kLongestReference)
                        throw NotPlain{};
                    stop = amp;
                }
            }
            emitText(p, stop, reference || stop != (lt ? lt : end));
            p = stop;
            if (!lt)
                break;
        }
        return size_t(p - begin);
    }

    // The ">" that ends a tag, searched from "from" (just after its "<", or where an earlier
    // search stopped); nullptr when the buffer ends first. A "<" inside a tag is not plain.
    // Tags are short: a plain loop beats a library search started twice per tag.
    static const char* tagEnd(const char* from, const char* end) {
        for (const char* q = from; q < end; ++q) {
            if (*q == '>')
                return q;
            if (*q == '<')
                throw NotPlain{};
        }
        return nullptr;
    }

    // One tag from p ("<") to gt (its ">"), with no "<" between them.
    const char* scanTag(const char* p, const char* gt) {
        if (size_t(gt - p) > kLongestPlainTag || gt == p + 1)
            throw NotPlain{};
        if (p[1] == '?') {
            // Only the declaration at the very start is plain.
            if (depth_ != 0 || seenElement_ || gt - p < 6 || std::strncmp(p, "<?xml ", 6) != 0)
                throw NotPlain{};
            return gt + 1;
        }
        if (p[1] == '!')
            throw NotPlain{};
        if (p[1] == '/') {
            const std::string_view name = localName(p + 2, gt);
            if (name.empty() || depth_ == 0)
                throw NotPlain{};
            --depth_;
            end(name);
            return gt + 1;
        }
        if (depth_ == 0 && seenElement_)
            throw NotPlain{}; // a second root element
        seenElement_ = true;
        const bool empty = gt[-1] == '/';
        const char* tagEnd = empty ? gt - 1 : gt;
        const char* q = p + 1;
        while (q < tagEnd && !isSpace(*q))
            ++q;
        const std::string_view name = localName(p + 1, q);
        if (name.empty())
            throw NotPlain{};
        readAttributes(q, tagEnd);
        ++depth_;
        start(name, attributes_);
        if (empty) {
            --depth_;
            end(name);
        }
        return gt + 1;
    }

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    static std::string_view localName(const char* from, const char* to) {
        while (to > from && isSpace(to[-1]))
            --to;
        // Names are a few bytes: a plain loop, not a library search for the prefix's colon.
        for (const char* c = from; c < to; ++c)
            if (*c == ':')
                return std::string_view(c + 1, size_t(to - c - 1));
        return std::string_view(from, size_t(to - from));
    }

    // The attributes of a tag as views of the part's bytes; only a value with a reference is
    // decoded, into a buffer of its slot that later tags reuse.
    void readAttributes(const char* p, const char* end) {
        attributes_.clear();
        while (true) {
            while (p < end && isSpace(*p))
                ++p;
            if (p >= end)
                break;
            const char* eq = p;
            while (eq < end && *eq != '=')
                ++eq;
            if (eq == end || eq == p || eq + 1 >= end || (eq[1] != '"' && eq[1] != '\''))
                throw NotPlain{};
            const char quote = eq[1];
            const char* value = eq + 2;
            const char* close = value;
            bool reference = false;
            for (; close < end && *close != quote; ++close)
                reference = reference || *close == '&';
            if (close == end)
                throw NotPlain{}; // a ">" inside a value, or no closing quote
            std::string_view text(value, size_t(close - value));
            if (reference) {
                // A slot per attribute position; the deque keeps earlier slots in place.
                const size_t slot = attributes_.size();
                if (slot >= decodedValues_.size())
                    decodedValues_.resize(slot + 1);
                std::string& decoded = decodedValues_[slot];
                decoded.clear();
                decodeInto(decoded, value, close);
                text = decoded;
            }
            attributes_.push_back({localName(p, eq), text});
            p = close + 1;
        }
    }

    // The "<" that ends the text at p, or nullptr when the buffer ends first; reference: whether
    // the text holds a "&" (true may also mean not looked at). Most texts of a part are a few
    // bytes (a cell's value): a plain loop sees them both at once, where two library searches
    // would each cost more than the text; a long text goes to the library search.
    static const char* findTextEnd(const char* p, const char* end, bool& reference) {
        constexpr ptrdiff_t kShort = 32;
        const char* q = p;
        for (const char* stop = end - p > kShort ? p + kShort : end; q < stop; ++q) {
            if (*q == '<')
                return q;
            reference = reference || *q == '&';
        }
        if (q == end)
            return nullptr;
        reference = true; // the rest is not looked at for references here
        return static_cast<const char*>(std::memchr(q, '<', size_t(end - q)));
    }

    // maybeReference: false when the text surely holds no "&".
    void emitText(const char* from, const char* to, bool maybeReference) {
        if (from == to)
            return;
        if (depth_ == 0) {
            // Outside the root only white space is allowed.
            for (const char* c = from; c < to; ++c)
                if (!isSpace(*c))
                    throw NotPlain{};
            return;
        }
        if (!maybeReference || !std::memchr(from, '&', size_t(to - from))) {
            text(from, int(to - from));
            return;
        }
        scratch_.clear();
        decodeInto(scratch_, from, to);
        text(scratch_.data(), int(scratch_.size()));
    }

    // The predefined entities and character references; nothing else is plain.
    static void decodeInto(std::string& out, const char* p, const char* end) {
        while (p < end) {
            const char* amp = static_cast<const char*>(std::memchr(p, '&', size_t(end - p)));
            if (!amp) {
                out.append(p, size_t(end - p));
                return;
            }
            out.append(p, size_t(amp - p));
            const char* semi = static_cast<const char*>(std::memchr(amp, ';', size_t(end - amp)));
            if (!semi || semi - amp > kLongestReference)
                throw NotPlain{};
            const std::string_view entity(amp + 1, size_t(semi - amp - 1));
            if (entity == "lt")
                out += '<';
            else if (entity == "gt")
                out += '>';
            else if (entity == "amp")
                out += '&';
            else if (entity == "quot")
                out += '"';
            else if (entity == "apos")
                out += '\'';
            else if (!entity.empty() && entity[0] == '#')
                appendCodePoint(out, entity.substr(1));
            else
                throw NotPlain{};
            p = semi + 1;
        }
    }

    static void appendCodePoint(std::string& out, std::string_view digits) {
        const bool hex = !digits.empty() && (digits[0] == 'x' || digits[0] == 'X');
        if (hex)
            digits.remove_prefix(1);
        std::uint32_t cp = 0;
        const auto [stop, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
        if (digits.empty() || error != std::errc() || stop != digits.data() + digits.size() ||
            cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            throw NotPlain{};
        const char32_t ucs4 = char32_t(cp);
        out += QString::fromUcs4(&ucs4, 1).toStdString();
    }

    // libxml2 is C: an exception must not cross it. A callback's failure stops the parser
    // and is thrown again once xmlParseChunk has returned.
    template <typename F> static void guarded(void* self, F&& f) {
        auto* parser = static_cast<SaxParser*>(self);
        if (parser->failure_)
            return;
        try {
            f(parser);
        } catch (...) {
            parser->failure_ = std::current_exception();
            xmlStopParser(parser->ctxt_);
        }
    }
    static void onStart(void* self, const xmlChar* name, const xmlChar*, const xmlChar*, int,
                        const xmlChar**, int count, int, const xmlChar** attributes) {
        guarded(self, [&](SaxParser* p) {
            // Each attribute: local name, prefix, URI, value start, value end.
            p->attributes_.clear();
            for (int i = 0; i < count; ++i) {
                const xmlChar** a = attributes + 5 * i;
                p->attributes_.push_back(
                    {std::string_view((const char*)a[0]),
                     std::string_view((const char*)a[3], size_t(a[4] - a[3]))});
            }
            p->start(std::string_view((const char*)name), p->attributes_);
        });
    }
    static void onEnd(void* self, const xmlChar* name, const xmlChar*, const xmlChar*) {
        guarded(self, [&](SaxParser* p) { p->end(std::string_view((const char*)name)); });
    }
    static void onText(void* self, const xmlChar* chars, int length) {
        guarded(self, [&](SaxParser* p) { p->text((const char*)chars, length); });
    }

    const XlsxPackage& zip_;
    std::string part_;
    xmlParserCtxtPtr ctxt_ = nullptr;
    std::exception_ptr failure_;
    int depth_ = 0;
    bool seenElement_ = false;
    std::string scratch_;
    std::vector<Attribute> attributes_;
    std::deque<std::string> decodedValues_;
};

// The number style of each cell format (index of cellXfs). The part is streamed: a styles
// part of a hostile size costs four bytes per format, not a tree.
class StylesParser : public SaxParser {
public:
    using SaxParser::SaxParser;

    QVector<NumberStyle> styles() const {
        QVector<NumberStyle> styles;
        styles.reserve(qsizetype(formatIds_.size()));
        for (int id : formatIds_)
            styles << custom_.value(id, styleOfBuiltInFormat(id));
        return styles;
    }

protected:
    void start(std::string_view name, Attributes attributes) override {
        if (isName(name, "numFmts")) {
            inNumFmts_ = true;
        } else if (isName(name, "cellXfs")) {
            inCellXfs_ = true;
        } else if (inNumFmts_ && isName(name, "numFmt")) {
            const int id = indexOf(attributeValue(attributes, "numFmtId"));
            const std::string_view code = attributeValue(attributes, "formatCode");
            custom_.insert(
                id, styleOfFormatCode(QString::fromUtf8(code.data(), qsizetype(code.size()))));
        } else if (inCellXfs_ && isName(name, "xf")) {
            formatIds_.push_back(indexOf(attributeValue(attributes, "numFmtId")));
        }
    }
    void end(std::string_view name) override {
        if (isName(name, "numFmts"))
            inNumFmts_ = false;
        else if (isName(name, "cellXfs"))
            inCellXfs_ = false;
    }
    void text(const char*, int) override {}
    void reset() override {
        custom_.clear();
        formatIds_.clear();
        inNumFmts_ = inCellXfs_ = false;
    }

private:
    QHash<int, NumberStyle> custom_;
    std::vector<int> formatIds_;
    bool inNumFmts_ = false;
    bool inCellXfs_ = false;
};

// The shared-string table (SharedStringTable: its UTF-8 alone), read beside the sheet: a cell
// that shows a string not yet read waits for it. For a sheet kept whole a string is decoded
// when a cell first shows it, and every cell that shows it refers to that one text; rows
// handed on and forgotten decode it for each cell instead.
class SharedStrings {
public:
    explicit SharedStrings(const ReadContext& context)
        : table_(context.limits.sharedStrings), charge_(context) {}
    SharedStringTable& table() { return table_; }
    void keepDecoded(bool keep) { keepDecoded_ = keep; }
    // The text of string i; empty when the table never has it (a reference past its end).
    QString at(qint64 i) const {
        if (i < 0 || !table_.waitFor(i))
            return {};
        if (!keepDecoded_)
            return table_.text(i);
        // A deque grows without moving the texts decoded so far.
        if (size_t(i) >= decoded_.size())
            decoded_.resize(std::max(size_t(i) + 1, size_t(table_.size())));
        QString& text = decoded_[size_t(i)];
        if (text.isNull()) {
            text = table_.text(i);
            charge_.add(qint64(text.size()) * 2);
            if (text.isNull())
                text = QLatin1String(""); // decoded, and empty
        }
        return text;
    }

private:
    SharedStringTable table_;
    mutable BatchedCharge charge_; // of the texts decoded
    mutable std::deque<QString> decoded_;
    bool keepDecoded_ = true;
};

// sst: each si's text runs joined; phonetic runs (rPh) are not shown in the cell.
class SharedStringsParser : public SaxParser {
public:
    SharedStringsParser(const XlsxPackage& zip, const ReadContext& context,
                        SharedStringTable& strings)
        : SaxParser(zip, context), strings_(strings), charge_(context) {}

    // Charges the strings' bytes not yet charged.
    void finish() { charge_.flush(); }

protected:
    void start(std::string_view name, Attributes) override {
        if (isName(name, "si"))
            current_.clear();
        else if (isName(name, "rPh"))
            phonetic_ = true;
        else if (isName(name, "t"))
            collecting_ = !phonetic_;
    }
    void end(std::string_view name) override {
        if (isName(name, "si")) {
            if (skip_ > 0) { // in the table from the first reading of the part
                --skip_;
                current_.clear();
                return;
            }
            if (strings_.size() >= context_.limits.sharedStrings)
                throw Error(QStringLiteral("Excel文件 %1 的共享字符串超过 %2 个，无法读取")
                                .arg(context_.path)
                                .arg(context_.limits.sharedStrings));
            // The table's own bytes count against the read's memory like any text kept: a
            // small compressed part can unpack to a table of hundreds of megabytes.
            charge_.add(qint64(current_.size() + sizeof(std::uint32_t)));
            strings_.add(current_);
            current_.clear();
            if ((strings_.size() & 0xFFF) == 0)
                context_.checkTime();
        } else if (isName(name, "rPh")) {
            phonetic_ = false;
        } else if (isName(name, "t")) {
            collecting_ = false;
        }
    }
    void text(const char* chars, int length) override {
        if (!collecting_)
            return;
        if (current_.size() + size_t(length) > kMaxCellBytes)
            throw context_.tooLongText();
        current_.append(chars, size_t(length));
    }
    // The part is read again by the full parser: the strings already in the table (which the
    // sheet may be showing) stay, and the same strings read again are not added twice.
    void reset() override {
        skip_ = strings_.size();
        current_.clear();
        collecting_ = phonetic_ = false;
    }

private:
    SharedStringTable& strings_;
    BatchedCharge charge_;
    std::string current_;
    std::int64_t skip_ = 0;
    bool collecting_ = false;
    bool phonetic_ = false;
};

// Reads the shared strings of the workbook at the context's path into strings, on a package
// of its own (one archive handle is not for two threads), and finishes the table however the
// reading ends. A failure is thrown here too, for the read to report once the sheet is done.
void readSharedStrings(const ReadContext& context, const std::string& part,
                       SharedStringTable& strings) {
    try {
        const XlsxPackage zip(context.path);
        SharedStringsParser parser(zip, context, strings);
        parser.parse(part);
        parser.finish();
        strings.finish();
    } catch (const SharedStringTable::Abandoned&) {
        strings.finish(); // the sheet's reading stopped first
    } catch (...) {
        strings.finish(std::current_exception());
        throw;
    }
}

// The row of a range's last cell ("A1:AN50001" or "B7"): its trailing digits; 0 when none
// or beyond the grid.
int lastRowOfRange(std::string_view ref) {
    size_t digits = ref.size();
    while (digits > 0 && ref[digits - 1] >= '0' && ref[digits - 1] <= '9')
        --digits;
    const int row = indexOf(ref.substr(digits));
    return row > 0 && row <= kRows ? row : 0;
}

// Column of a cell reference such as "B7" (0 = A); -1 for anything that is no reference
// inside Excel's grid. A cell whose reference lies past column XFD or row 1,048,576 cannot
// have come from Excel and has no place in the sheet: it is left out, with the cells without
// reference after it in its row, rather than wrap around onto a real column.
int columnOfReference(std::string_view ref) {
    size_t i = 0;
    int column = 0;
    for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z'; ++i) {
        if (i == 3)
            return -1; // "XFD" is the widest
        column = column * 26 + (ref[i] - 'A' + 1);
    }
    if (i == 0 || column > kColumns)
        return -1;
    const std::string_view digits = ref.substr(i);
    int row = 0;
    const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), row);
    if (digits.empty() || digits[0] == '-' || error != std::errc() ||
        stop != digits.data() + digits.size() || row < 1 || row > kRows)
        return -1;
    return column - 1;
}

bool isPlainInteger(const std::string& v) {
    if (v.empty() || v.size() > 16)
        return false;
    for (size_t i = 0; i < v.size(); ++i)
        if (!(v[i] >= '0' && v[i] <= '9') && !(i == 0 && v[i] == '-' && v.size() > 1))
            return false;
    return v.size() < 16 || v[0] == '-';
}

class SheetParser : public SaxParser {
public:
    SheetParser(const XlsxPackage& zip, const ReadContext& context, const SharedStrings& shared,
                const QVector<NumberStyle>& styles, bool from1904, WorkbookRowSink& sink)
        : SaxParser(zip, context), sheet(context, sink), shared_(shared), styles_(styles),
          from1904_(from1904) {}

    SheetBuilder sheet;

protected:
    void start(std::string_view name, Attributes attributes) override {
        if (isName(name, "c")) {
            const std::string_view ref = attributeValue(attributes, "r");
            if (!ref.empty())
                column_ = columnOfReference(ref);
            else
                column_ = column_ + 1 < kColumns ? column_ + 1 : kBeyond;
            if (column_ < 0)
                column_ = kBeyond;
            type_ = typeOf(attributeValue(attributes, "t"));
            const std::string_view s = attributeValue(attributes, "s");
            style_ = s.empty() ? 0 : indexOf(s);
            value_.clear();
            collecting_ = false;
        } else if (isName(name, "v")) {
            collecting_ = true;
        } else if (isName(name, "t")) {
            collecting_ = !phonetic_;
        } else if (isName(name, "rPh")) {
            phonetic_ = true;
        } else if (isName(name, "row")) {
            const int number = indexOf(attributeValue(attributes, "r"));
            sheet.startRow(number > 0 && number <= kRows ? number : 0);
            column_ = -1;
        } else if (isName(name, "dimension")) {
            sheet.declareLastRow(lastRowOfRange(attributeValue(attributes, "ref")));
        }
    }
    void end(std::string_view name) override {
        if (isName(name, "c")) {
            if (column_ >= 0 && column_ < kColumns)
                sheet.addCell(column_, cellText());
            collecting_ = false;
        } else if (isName(name, "v") || isName(name, "t")) {
            collecting_ = false;
        } else if (isName(name, "rPh")) {
            phonetic_ = false;
        } else if (isName(name, "row")) {
            sheet.endRow();
        }
    }
    void text(const char* chars, int length) override {
        if (!collecting_)
            return;
        if (value_.size() + size_t(length) > kMaxCellBytes)
            throw context_.tooLongText();
        value_.append(chars, size_t(length));
    }
    void reset() override {
        sheet.restart();
        column_ = -1;
        collecting_ = phonetic_ = false;
    }

private:
    // A column past the grid: the cell and the cells without reference after it are left out.
    static constexpr int kBeyond = kColumns;

    // What a cell's "t" says its value is; anything else (or none) is a number.
    enum class Type { Number, Shared, Text, Boolean, Date };
    static Type typeOf(std::string_view t) {
        if (isName(t, "s"))
            return Type::Shared;
        if (isName(t, "inlineStr") || isName(t, "str") || isName(t, "e"))
            return Type::Text;
        if (isName(t, "b"))
            return Type::Boolean;
        if (isName(t, "d"))
            return Type::Date;
        return Type::Number;
    }

    QString cellText() const {
        if (type_ == Type::Shared) {
            const int index = indexOf(value_);
            return shared_.at(index);
        }
        if (type_ == Type::Text)
            return QString::fromUtf8(value_.data(), qsizetype(value_.size()));
        if (type_ == Type::Boolean)
            return value_ == "1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        if (type_ == Type::Date)
            return QString::fromUtf8(value_.data(), qsizetype(value_.size())).left(10);
        if (value_.empty())
            return {};
        // A style index outside the styles part (or negative) shows the number as General.
        const NumberStyle style =
            style_ >= 0 && style_ < styles_.size() ? styles_.at(style_) : NumberStyle();
        if (style.kind == NumberStyle::Kind::General && isPlainInteger(value_))
            return QString::fromLatin1(value_.data(), qsizetype(value_.size()));
        return styledNumber(std::strtod(value_.c_str(), nullptr), style, from1904_);
    }

    const SharedStrings& shared_;
    const QVector<NumberStyle>& styles_;
    bool from1904_;
    int column_ = -1;
    Type type_ = Type::Number;
    int style_ = 0;
    std::string value_;
    bool collecting_ = false;
    bool phonetic_ = false;
};

// The sheet as bytes, to come back from the child process that read it.
QByteArray packSheet(const WorkbookSheet& sheet) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << sheet.headings << qint64(sheet.rows.size());
    for (const WorkbookRow& row : sheet.rows) {
        out << qint32(row.sheetRow()) << qint32(row.cells().size());
        for (const WorkbookCell& cell : row.cells())
            out << qint32(cell.column) << cell.text;
    }
    return bytes;
}

WorkbookSheet unpackSheet(const QByteArray& bytes, const QString& path) {
    QDataStream in(bytes);
    WorkbookSheet sheet;
    qint64 rows = 0;
    in >> sheet.headings >> rows;
    for (qint64 r = 0; r < rows && in.status() == QDataStream::Ok; ++r) {
        qint32 number = 0;
        qint32 count = 0;
        in >> number >> count;
        QVector<WorkbookCell> cells;
        for (qint32 c = 0; c < count && in.status() == QDataStream::Ok; ++c) {
            WorkbookCell cell;
            qint32 column = 0;
            in >> column >> cell.text;
            cell.column = column;
            cells.append(std::move(cell));
        }
        WorkbookRow row(std::move(cells));
        row.setSheetRow(number);
        sheet.rows.append(std::move(row));
    }
    if (in.status() != QDataStream::Ok)
        throw Error(QStringLiteral("无法读取Excel文件 %1").arg(path));
    return sheet;
}

// FreeXL has been seen to read past its own buffers on damaged files: it reads in a child
// process, and a crash there is a damaged file, not a lost program.
WorkbookSheet readXls(const ReadContext& context) {
    const QByteArray bytes =
        RunIsolated([&context] { return packSheet(readXlsHere(context)); },
                    QStringLiteral("无法读取Excel文件 %1：文件已损坏或超出读取的限度").arg(context.path),
                    // The child keeps the read's budgets itself; these only stop a child
                    // that cannot (stuck in the library).
                    {context.limits.textBytes * 2 + (qint64(64) << 20), context.limits.seconds + 10});
    return unpackSheet(bytes, context.path);
}

void readXlsx(const ReadContext& context, WorkbookRowSink& sink) {
    XlsxPackage zip(context.path);
    if (!zip.has("xl/workbook.xml"))
        throw Error(QStringLiteral("%1 不是Excel工作簿").arg(context.path));
    const WorkbookInfo info = readWorkbookInfo(zip, context);
    // The strings are read on another core while the styles and the sheet are read here.
    SharedStrings shared(context);
    shared.keepDecoded(sink.keepsRows());
    std::future<void> strings;
    if (zip.has(info.sharedStrings))
        strings = std::async(std::launch::async, readSharedStrings, std::cref(context),
                             info.sharedStrings, std::ref(shared.table()));
    else
        shared.table().finish();
    try {
        QVector<NumberStyle> styles;
        if (zip.has(info.styles)) {
            StylesParser parser(zip, context);
            parser.parse(info.styles);
            styles = parser.styles();
        }
        SheetParser sheet(zip, context, shared, styles, info.from1904, sink);
        sheet.parse(info.firstSheet);
    } catch (...) {
        // The strings are no longer needed; their own failure, if any, is not the first.
        shared.table().abandon();
        if (strings.valid())
            strings.wait();
        throw;
    }
    // A damaged table refuses the workbook even where no cell reached the damage.
    if (strings.valid())
        strings.get();
}

} // namespace

WorkbookSheet readWorkbook(const QString& path, const WorkbookLimits& limits) {
    return readWorkbookSheet(path, QString(), limits);
}

WorkbookSheet readWorkbookSheet(const QString& path, const QString& sheetName,
                                const WorkbookLimits& limits) {
    SheetCollector collected;
    readWorkbookRows(path, sheetName, collected, limits);
    return collected.take();
}

void readWorkbookRows(const QString& path, const QString& sheetName, WorkbookRowSink& sink,
                      const WorkbookLimits& limits) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("无法打开文件 %1：%2").arg(path, file.errorString()));
    const QByteArray magic = file.read(8);
    file.close();
    ReadContext context;
    context.path = path;
    context.limits = limits;
    context.sheetName = sheetName;
    context.checkTime(); // the time budget runs from here
    if (magic.startsWith("PK\x03\x04"))
        return readXlsx(context, sink);
    // An .xls sheet is read whole in a child process (at most 65,536 rows), then handed on.
    if (magic == QByteArray::fromHex("D0CF11E0A1B11AE1"))
        return feedRows(readXls(context), sink);
    throw Error(QStringLiteral("%1 不是Excel文件（.xls 或 .xlsx）").arg(path));
}

void feedRows(const WorkbookSheet& sheet, WorkbookRowSink& sink) {
    if (sheet.headings.isEmpty() && sheet.rows.isEmpty())
        return;
    sink.headings(sheet.headings, int(sheet.rows.size()));
    for (const WorkbookRow& row : sheet.rows)
        sink.row(row);
}

} // namespace kel
