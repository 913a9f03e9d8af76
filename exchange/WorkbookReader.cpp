#include "exchange/WorkbookReader.h"

#include "common/Error.h"

#include <QDate>
#include <QFile>
#include <QHash>
#include <QLocale>

#include <freexl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zip.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kel {

int WorkbookSheet::columnIndex(const QString& heading) const {
    for (int i = 0; i < headings.size(); ++i)
        if (headings.at(i).compare(heading, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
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
    const QStringList& r = rows.at(row);
    return column < r.size() ? r.at(column) : QString();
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

enum class NumberStyle { General, Date, DateTime, Time, Fixed0, Fixed2, Grouped0, Grouped2 };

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

QString styledNumber(double value, NumberStyle style, bool from1904) {
    static const QLocale grouped(QLocale::English);
    switch (style) {
    case NumberStyle::Date:
        return serialDate(value, from1904).toString(QStringLiteral("yyyy-MM-dd"));
    case NumberStyle::DateTime:
        return serialDate(value, from1904).toString(QStringLiteral("yyyy-MM-dd")) +
               QLatin1Char(' ') + serialTime(value).toString(QStringLiteral("HH:mm:ss"));
    case NumberStyle::Time:
        return serialTime(value).toString(QStringLiteral("HH:mm:ss"));
    case NumberStyle::Fixed0:
        return QString::number(value, 'f', 0);
    case NumberStyle::Fixed2:
        return QString::number(value, 'f', 2);
    case NumberStyle::Grouped0:
        return grouped.toString(value, 'f', 0);
    case NumberStyle::Grouped2:
        return grouped.toString(value, 'f', 2);
    case NumberStyle::General:
        break;
    }
    return generalNumber(value);
}

// The style a number format code implies: dates and times by their letters outside quoted
// text and bracketed sections.
NumberStyle styleOfFormatCode(const QString& code) {
    bool date = false;
    bool time = false;
    bool quoted = false;
    bool bracket = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i).toLower();
        if (quoted) {
            quoted = c != QLatin1Char('"');
        } else if (bracket) {
            bracket = c != QLatin1Char(']');
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char('[')) {
            bracket = true;
        } else if (c == QLatin1Char('\\')) {
            ++i;
        } else if (c == QLatin1Char('y') || c == QLatin1Char('d')) {
            date = true;
        } else if (c == QLatin1Char('h') || c == QLatin1Char('s')) {
            time = true;
        }
    }
    if (date)
        return time ? NumberStyle::DateTime : NumberStyle::Date;
    return time ? NumberStyle::Time : NumberStyle::General;
}

// The built-in number formats (including those of the Chinese editions of Excel).
NumberStyle styleOfBuiltInFormat(int id) {
    switch (id) {
    case 1:
        return NumberStyle::Fixed0;
    case 2:
        return NumberStyle::Fixed2;
    case 3:
        return NumberStyle::Grouped0;
    case 4:
        return NumberStyle::Grouped2;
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
        return NumberStyle::Date;
    case 22:
        return NumberStyle::DateTime;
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
        return NumberStyle::Time;
    default:
        return NumberStyle::General;
    }
}

// A run of rows: the first non-empty row becomes the headings.
class SheetBuilder {
public:
    void addRow(QStringList cells) {
        while (!cells.isEmpty() && cells.constLast().isEmpty())
            cells.removeLast();
        if (cells.isEmpty())
            return;
        if (!headed_) {
            headed_ = true;
            sheet_.headings = std::move(cells);
            return;
        }
        sheet_.rows.push_back(std::move(cells));
    }
    WorkbookSheet take() { return std::move(sheet_); }

private:
    WorkbookSheet sheet_;
    bool headed_ = false;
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
        return QString::fromUtf8(v.value.text_value);
    default:
        return {};
    }
}

WorkbookSheet readXls(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const void* handle = nullptr;
    const int opened = freexl_open(name.constData(), &handle);
    auto closer = std::unique_ptr<const void, int (*)(const void*)>(handle, freexl_close);
    if (opened != FREEXL_OK)
        throw Error(QStringLiteral("无法读取Excel文件 %1（错误 %2）").arg(path).arg(opened));
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
        throw Error(QStringLiteral("Excel文件 %1 没有可读的工作表").arg(path));
    SheetBuilder sheet;
    for (unsigned int r = 0; r < rows; ++r) {
        QStringList cells;
        cells.reserve(columns);
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue value;
            if (freexl_get_cell_value(handle, r, c, &value) != FREEXL_OK)
                throw Error(QStringLiteral("无法读取Excel文件 %1 的单元格").arg(path));
            cells << freexlText(value);
        }
        sheet.addRow(std::move(cells));
    }
    return sheet.take();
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

    bool has(const std::string& name) const { return zip_name_locate(zip_, name.c_str(), 0) >= 0; }

    std::string read(const std::string& name) const {
        zip_stat_t st;
        zip_file_t* file = nullptr;
        if (zip_stat(zip_, name.c_str(), 0, &st) != 0 || !(file = zip_fopen(zip_, name.c_str(), 0)))
            throw Error(
                QStringLiteral("Excel文件 %1 缺少 %2").arg(path_, QString::fromStdString(name)));
        std::string bytes(st.size, '\0');
        const zip_int64_t got = zip_fread(file, bytes.data(), st.size);
        zip_fclose(file);
        if (got < 0 || zip_uint64_t(got) != st.size)
            throw Error(QStringLiteral("Excel文件 %1 已损坏").arg(path_));
        return bytes;
    }

    // Hands the member to sink in pieces, so a large sheet is never held whole.
    template <typename Sink> void stream(const std::string& name, Sink&& sink) const {
        zip_file_t* file = zip_fopen(zip_, name.c_str(), 0);
        if (!file)
            throw Error(
                QStringLiteral("Excel文件 %1 缺少 %2").arg(path_, QString::fromStdString(name)));
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closer(file, zip_fclose);
        std::string buffer(256 * 1024, '\0');
        for (;;) {
            const zip_int64_t got = zip_fread(file, buffer.data(), buffer.size());
            if (got < 0)
                throw Error(QStringLiteral("Excel文件 %1 已损坏").arg(path_));
            if (got == 0)
                break;
            sink(buffer.data(), int(got));
        }
    }

private:
    QString path_;
    zip_t* zip_;
};

using XmlDoc = std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)>;

XmlDoc parseTree(const std::string& bytes) {
    xmlDocPtr doc = xmlReadMemory(bytes.data(), int(bytes.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc)
        throw Error(QStringLiteral("Excel文件的XML内容无法解析"));
    return XmlDoc(doc, xmlFreeDoc);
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
                        const std::string& base) {
    Relations rel;
    if (!zip.has(relsName))
        return rel;
    XmlDoc doc = parseTree(zip.read(relsName));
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

WorkbookInfo readWorkbookInfo(const XlsxPackage& zip) {
    WorkbookInfo info;
    const Relations rel = readRelations(zip, "xl/_rels/workbook.xml.rels", "xl/");
    XmlDoc doc = parseTree(zip.read("xl/workbook.xml"));
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    if (xmlNodePtr pr = child(root, "workbookPr")) {
        const std::string d = attribute(pr, "date1904");
        info.from1904 = d == "1" || d == "true";
    }
    xmlNodePtr sheets = child(root, "sheets");
    xmlNodePtr first = sheets ? child(sheets, "sheet") : nullptr;
    if (!first)
        throw Error(QStringLiteral("Excel文件中没有工作表"));
    info.firstSheet = rel.byId.value(QString::fromStdString(attribute(first, "id")));
    if (info.firstSheet.empty())
        info.firstSheet = "xl/worksheets/sheet1.xml";
    info.sharedStrings = rel.byType.value(QStringLiteral("sharedStrings"), "xl/sharedStrings.xml");
    info.styles = rel.byType.value(QStringLiteral("styles"), "xl/styles.xml");
    return info;
}

// The number style of each cell format (index of cellXfs).
QVector<NumberStyle> readCellStyles(const XlsxPackage& zip, const std::string& name) {
    QVector<NumberStyle> styles;
    if (!zip.has(name))
        return styles;
    XmlDoc doc = parseTree(zip.read(name));
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    QHash<int, NumberStyle> custom;
    if (xmlNodePtr fmts = child(root, "numFmts"))
        for (xmlNodePtr n = fmts->children; n; n = n->next)
            if (named(n, "numFmt"))
                custom.insert(
                    std::atoi(attribute(n, "numFmtId").c_str()),
                    styleOfFormatCode(QString::fromStdString(attribute(n, "formatCode"))));
    if (xmlNodePtr xfs = child(root, "cellXfs"))
        for (xmlNodePtr n = xfs->children; n; n = n->next)
            if (named(n, "xf")) {
                const int id = std::atoi(attribute(n, "numFmtId").c_str());
                styles << custom.value(id, styleOfBuiltInFormat(id));
            }
    return styles;
}

// The large parts (sheet, shared strings) are machine-written UTF-8 without comments,
// declarations or CDATA. They go through a plain forward scanner first, which is several
// times faster than a general parser; anything outside that plain form (another encoding,
// "<!", a processing instruction) makes the part go through libxml2's SAX parser instead.
class SaxParser {
public:
    virtual ~SaxParser() = default;

    void parse(const XlsxPackage& zip, const std::string& name) {
        try {
            scanPlain(zip, name);
            return;
        } catch (const NotPlain&) {
            reset();
        }
        parseWithLibxml(zip, name);
    }

protected:
    virtual void start(const char* name, int count, const xmlChar** attributes) = 0;
    virtual void end(const char* name) = 0;
    virtual void text(const char* chars, int length) = 0;
    // Forgets everything gathered, before the part is parsed again.
    virtual void reset() = 0;

    static std::string_view attributeValue(int count, const xmlChar** attributes,
                                           const char* name) {
        // Each attribute: local name, prefix, URI, value start, value end.
        for (int i = 0; i < count; ++i) {
            const xmlChar** a = attributes + 5 * i;
            if (std::strcmp((const char*)a[0], name) == 0)
                return std::string_view((const char*)a[3], size_t(a[4] - a[3]));
        }
        return {};
    }

private:
    struct NotPlain {};

    static Error malformed() { return Error(QStringLiteral("Excel文件的XML内容无法解析")); }

    void parseWithLibxml(const XlsxPackage& zip, const std::string& name) {
        xmlSAXHandler sax;
        std::memset(&sax, 0, sizeof sax);
        sax.initialized = XML_SAX2_MAGIC;
        sax.startElementNs = &SaxParser::onStart;
        sax.endElementNs = &SaxParser::onEnd;
        sax.characters = &SaxParser::onText;
        std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> ctxt(
            xmlCreatePushParserCtxt(&sax, this, nullptr, 0, nullptr), xmlFreeParserCtxt);
        xmlCtxtUseOptions(ctxt.get(), XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR |
                                          XML_PARSE_NOWARNING);
        bool ok = true;
        zip.stream(name, [&](const char* data, int size) {
            ok = ok && xmlParseChunk(ctxt.get(), data, size, 0) == 0;
        });
        ok = ok && xmlParseChunk(ctxt.get(), nullptr, 0, 1) == 0 && ctxt->wellFormed;
        if (!ok)
            throw malformed();
    }

    // Pieces are cut before their last "<": in the plain form a tag never holds a "<", so the
    // part before the cut is whole tags and text.
    void scanPlain(const XlsxPackage& zip, const std::string& name) {
        std::string pending;
        bool first = true;
        depth_ = 0;
        zip.stream(name, [&](const char* data, int size) {
            pending.append(data, size_t(size));
            if (first) {
                first = false;
                checkDeclaration(pending);
            }
            const size_t cut = pending.rfind('<');
            if (cut == std::string::npos || cut == 0)
                return;
            scanRange(pending.data(), pending.data() + cut);
            pending.erase(0, cut);
        });
        scanRange(pending.data(), pending.data() + pending.size());
        if (depth_ != 0)
            throw malformed();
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

    void scanRange(const char* p, const char* end) {
        while (p < end) {
            if (*p != '<') {
                const char* lt = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
                const char* stop = lt ? lt : end;
                if (depth_ > 0)
                    emitText(p, stop);
                p = stop;
                continue;
            }
            p = scanTag(p, end);
        }
    }

    const char* scanTag(const char* p, const char* limit) {
        const char* gt = static_cast<const char*>(std::memchr(p, '>', size_t(limit - p)));
        if (!gt)
            throw malformed();
        if (p[1] == '?') {
            // Only the declaration at the very start is plain.
            if (depth_ != 0 || seenElement_ || std::strncmp(p, "<?xml ", 6) != 0)
                throw NotPlain{};
            return gt + 1;
        }
        if (p[1] == '!')
            throw NotPlain{};
        seenElement_ = true;
        if (p[1] == '/') {
            name_.assign(localName(p + 2, gt));
            --depth_;
            end(name_.c_str());
            return gt + 1;
        }
        const bool empty = gt[-1] == '/';
        const char* tagEnd = empty ? gt - 1 : gt;
        const char* q = p + 1;
        while (q < tagEnd && !isSpace(*q))
            ++q;
        name_.assign(localName(p + 1, q));
        readAttributes(q, tagEnd);
        ++depth_;
        start(name_.c_str(), int(attributeNames_.size()), attributePointers_.data());
        if (empty) {
            --depth_;
            end(name_.c_str());
        }
        return gt + 1;
    }

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    static std::string_view localName(const char* from, const char* to) {
        while (to > from && isSpace(to[-1]))
            --to;
        std::string_view name(from, size_t(to - from));
        const size_t colon = name.find(':');
        return colon == std::string_view::npos ? name : name.substr(colon + 1);
    }

    void readAttributes(const char* p, const char* end) {
        attributeNames_.clear();
        attributeValues_.clear();
        while (true) {
            while (p < end && isSpace(*p))
                ++p;
            if (p >= end)
                break;
            const char* eq = static_cast<const char*>(std::memchr(p, '=', size_t(end - p)));
            if (!eq || eq + 1 >= end || (eq[1] != '"' && eq[1] != '\''))
                throw malformed();
            const char quote = eq[1];
            const char* value = eq + 2;
            const char* close =
                static_cast<const char*>(std::memchr(value, quote, size_t(end - value)));
            if (!close)
                throw malformed();
            attributeNames_.emplace_back(localName(p, eq));
            attributeValues_.emplace_back();
            decodeInto(attributeValues_.back(), value, close);
            p = close + 1;
        }
        attributePointers_.assign(attributeNames_.size() * 5, nullptr);
        for (size_t i = 0; i < attributeNames_.size(); ++i) {
            attributePointers_[5 * i] = (const xmlChar*)attributeNames_[i].c_str();
            attributePointers_[5 * i + 3] = (const xmlChar*)attributeValues_[i].data();
            attributePointers_[5 * i + 4] =
                (const xmlChar*)(attributeValues_[i].data() + attributeValues_[i].size());
        }
    }

    void emitText(const char* from, const char* to) {
        if (!std::memchr(from, '&', size_t(to - from))) {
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
            if (!semi)
                throw malformed();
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
        const std::string number(hex ? digits.substr(1) : digits);
        char* stop = nullptr;
        const unsigned long cp = std::strtoul(number.c_str(), &stop, hex ? 16 : 10);
        if (number.empty() || *stop || cp == 0 || cp > 0x10FFFF)
            throw malformed();
        const char32_t ucs4 = char32_t(cp);
        out += QString::fromUcs4(&ucs4, 1).toStdString();
    }

    static void onStart(void* self, const xmlChar* name, const xmlChar*, const xmlChar*, int,
                        const xmlChar**, int count, int, const xmlChar** attributes) {
        static_cast<SaxParser*>(self)->start((const char*)name, count, attributes);
    }
    static void onEnd(void* self, const xmlChar* name, const xmlChar*, const xmlChar*) {
        static_cast<SaxParser*>(self)->end((const char*)name);
    }
    static void onText(void* self, const xmlChar* chars, int length) {
        static_cast<SaxParser*>(self)->text((const char*)chars, length);
    }

    int depth_ = 0;
    bool seenElement_ = false;
    std::string name_;
    std::string scratch_;
    std::vector<std::string> attributeNames_;
    std::vector<std::string> attributeValues_;
    std::vector<const xmlChar*> attributePointers_;
};

// sst: each si's text runs joined; phonetic runs (rPh) are not shown in the cell.
class SharedStringsParser : public SaxParser {
public:
    QStringList strings;

protected:
    void start(const char* name, int, const xmlChar**) override {
        if (std::strcmp(name, "si") == 0)
            current_.clear();
        else if (std::strcmp(name, "rPh") == 0)
            phonetic_ = true;
        else if (std::strcmp(name, "t") == 0)
            collecting_ = !phonetic_;
    }
    void end(const char* name) override {
        if (std::strcmp(name, "si") == 0)
            strings << QString::fromUtf8(current_.data(), qsizetype(current_.size()));
        else if (std::strcmp(name, "rPh") == 0)
            phonetic_ = false;
        else if (std::strcmp(name, "t") == 0)
            collecting_ = false;
    }
    void text(const char* chars, int length) override {
        if (collecting_)
            current_.append(chars, size_t(length));
    }
    void reset() override {
        strings.clear();
        current_.clear();
        collecting_ = phonetic_ = false;
    }

private:
    std::string current_;
    bool collecting_ = false;
    bool phonetic_ = false;
};

int columnOfReference(std::string_view ref) {
    int column = 0;
    for (char c : ref) {
        if (c < 'A' || c > 'Z')
            break;
        column = column * 26 + (c - 'A' + 1);
    }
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
    SheetParser(const QStringList& shared, const QVector<NumberStyle>& styles, bool from1904)
        : shared_(shared), styles_(styles), from1904_(from1904) {}

    SheetBuilder sheet;

protected:
    void start(const char* name, int count, const xmlChar** attributes) override {
        if (name[0] == 'c' && name[1] == '\0') {
            const std::string_view ref = attributeValue(count, attributes, "r");
            column_ = ref.empty() ? column_ + 1 : columnOfReference(ref);
            type_.assign(attributeValue(count, attributes, "t"));
            const std::string_view s = attributeValue(count, attributes, "s");
            style_ = s.empty() ? 0 : std::atoi(std::string(s).c_str());
            value_.clear();
        } else if (std::strcmp(name, "v") == 0) {
            collecting_ = true;
        } else if (std::strcmp(name, "t") == 0) {
            collecting_ = !phonetic_;
        } else if (std::strcmp(name, "rPh") == 0) {
            phonetic_ = true;
        } else if (std::strcmp(name, "row") == 0) {
            cells_.clear();
            column_ = -1;
        }
    }
    void end(const char* name) override {
        if (name[0] == 'c' && name[1] == '\0') {
            storeCell();
        } else if (std::strcmp(name, "v") == 0 || std::strcmp(name, "t") == 0) {
            collecting_ = false;
        } else if (std::strcmp(name, "rPh") == 0) {
            phonetic_ = false;
        } else if (std::strcmp(name, "row") == 0) {
            sheet.addRow(std::move(cells_));
            cells_ = QStringList();
        }
    }
    void text(const char* chars, int length) override {
        if (collecting_)
            value_.append(chars, size_t(length));
    }
    void reset() override {
        sheet = SheetBuilder();
        cells_.clear();
        column_ = -1;
        collecting_ = phonetic_ = false;
    }

private:
    void storeCell() {
        if (column_ < 0 || column_ > 16383)
            return;
        QString text = cellText();
        if (text.isEmpty())
            return;
        while (cells_.size() < column_)
            cells_ << QString();
        if (cells_.size() == column_)
            cells_ << std::move(text);
        else
            cells_[column_] = std::move(text);
    }

    QString cellText() const {
        if (type_ == "s") {
            const int index = std::atoi(value_.c_str());
            return index >= 0 && index < shared_.size() ? shared_.at(index) : QString();
        }
        if (type_ == "inlineStr" || type_ == "str" || type_ == "e")
            return QString::fromUtf8(value_.data(), qsizetype(value_.size()));
        if (type_ == "b")
            return value_ == "1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        if (type_ == "d")
            return QString::fromUtf8(value_.data(), qsizetype(value_.size())).left(10);
        if (value_.empty())
            return {};
        const NumberStyle style =
            style_ < styles_.size() ? styles_.at(style_) : NumberStyle::General;
        if (style == NumberStyle::General && isPlainInteger(value_))
            return QString::fromLatin1(value_.data(), qsizetype(value_.size()));
        return styledNumber(std::strtod(value_.c_str(), nullptr), style, from1904_);
    }

    const QStringList& shared_;
    const QVector<NumberStyle>& styles_;
    bool from1904_;
    QStringList cells_;
    int column_ = -1;
    std::string type_; // copied: the parser reuses its attribute buffers
    int style_ = 0;
    std::string value_;
    bool collecting_ = false;
    bool phonetic_ = false;
};

WorkbookSheet readXlsx(const QString& path) {
    XlsxPackage zip(path);
    if (!zip.has("xl/workbook.xml"))
        throw Error(QStringLiteral("%1 不是Excel工作簿").arg(path));
    const WorkbookInfo info = readWorkbookInfo(zip);
    SharedStringsParser shared;
    if (zip.has(info.sharedStrings))
        shared.parse(zip, info.sharedStrings);
    const QVector<NumberStyle> styles = readCellStyles(zip, info.styles);
    SheetParser sheet(shared.strings, styles, info.from1904);
    sheet.parse(zip, info.firstSheet);
    return sheet.sheet.take();
}

} // namespace

WorkbookSheet readWorkbook(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("无法打开文件 %1：%2").arg(path, file.errorString()));
    const QByteArray magic = file.read(8);
    file.close();
    if (magic.startsWith("PK\x03\x04"))
        return readXlsx(path);
    if (magic == QByteArray::fromHex("D0CF11E0A1B11AE1"))
        return readXls(path);
    throw Error(QStringLiteral("%1 不是Excel文件（.xls 或 .xlsx）").arg(path));
}

} // namespace kel
