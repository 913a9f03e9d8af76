/*
 * Turns the XML of a report template into plain structures. LoadReportTemplate checks and reads
 * the file, ParseReportTemplate lets libxml2 build the tree, and readTemplate walks it down
 * through pages and bands to objects. Each level copies the font of the level above and overrides
 * only what its own attributes give. Missing attributes take defaults and unknown elements are
 * skipped, but a number outside the accepted range stops the load with an Error. The result holds
 * copies, so the XML tree is freed before it is used.
 */
#include "query/report/Fr3Template.h"

#include "common/Error.h"
#include "common/QuietXmlParser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

namespace kel::report {

// The lenient reader: "75,59" and "75.59" both give 75.59, and text that is no finite number gives
// the fallback. number() below differs by throwing when a value can be read but is out of range.
double fr3Number(const QString& text, double fallback) {
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && std::isfinite(v) ? v : fallback;
}

namespace {

using Attrs = QHash<QString, QString>;

// Copies the attributes into a hash, so the readers below can look them up in whatever order they
// need. A key that is absent later yields a null string, which flag, number and colourOf take as
// "not given".
Attrs attributesOf(xmlNodePtr node) {
    Attrs attrs;
    for (xmlAttrPtr a = node->properties; a; a = a->next) {
        // The library allocates this string, with entities resolved, and the caller has to free
        // it.
        xmlChar* value = xmlNodeListGetString(node->doc, a->children, 1);
        attrs.insert(QString::fromUtf8(reinterpret_cast<const char*>(a->name)),
                     value ? QString::fromUtf8(reinterpret_cast<const char*>(value)) : QString());
        xmlFree(value);
    }
    return attrs;
}

QString nameOf(xmlNodePtr node) {
    return QString::fromUtf8(reinterpret_cast<const char*>(node->name));
}

// Only "True", in upper or lower case, counts as true; other text such as "1" is false. The
// fallback applies only when the attribute is missing.
bool flag(const Attrs& a, const char* key, bool fallback) {
    const QString v = a.value(QLatin1String(key));
    if (v.isNull())
        return fallback;
    return v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

// No position, size or count of a real template comes near this (pixels at 96 dpi: 10 km).
constexpr double kLargestNumber = 1e6;

// A number of the file. One that is not finite ("nan", "inf") or beyond any real layout is
// refused, naming the attribute: cast to an integer later, it would be undefined.
double number(const Attrs& a, const char* key, double fallback) {
    const QString v = a.value(QLatin1String(key));
    if (v.isNull())
        return fallback;
    QString t = v.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double n = t.toDouble(&ok);
    // Text that is no number at all quietly gives the fallback; only a number that was read but
    // cannot be used is refused below.
    if (!ok)
        return fallback;
    // "1e7" or "nan" ends here. The message names the place as Memo1.Left when the element has a
    // Name, otherwise just as Left.
    if (!std::isfinite(n) || std::fabs(n) > kLargestNumber)
        throw Error(QStringLiteral("%1 的值“%2”不是可用的数值")
                        .arg(a.value(QStringLiteral("Name")).isEmpty()
                                 ? QLatin1String(key)
                                 : a.value(QStringLiteral("Name")) + QLatin1Char('.') +
                                       QLatin1String(key),
                             v));
    return n;
}

// A colour of the file: a TColor, blue-green-red in one decimal integer; negative values are
// the system's colours (window text, window, button face ...); clNone is no colour.
QColor colourOf(const QString& text, const QColor& fallback) {
    if (text.isNull())
        return fallback;
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok)
        return fallback;
    // Both values give an invalid QColor. readFont replaces that with black, while readObject
    // keeps it, so an object's fill can be "none".
    if (v == 0x1FFFFFFF || v == 0x20000000)
        return QColor();
    if (v < 0) {
        // The low byte is the system colour's index: -16777211 is 0xFF000005 in 32 bits, so index
        // 5, white. Indexes not listed become black.
        switch (v & 0xFF) {
        case 5:  // window
        case 14: // highlight text
            return Qt::white;
        case 15: // button face
        case 4:  // menu
            return QColor(0xF0, 0xF0, 0xF0);
        case 16: // button shadow
            return QColor(0xA0, 0xA0, 0xA0);
        default:
            return Qt::black;
        }
    }
    // Red is the lowest byte: 255 is pure red and 16711680 (0xFF0000) is pure blue.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// The font arrives filled with the parent's values, and only attributes that are present and
// usable replace them. An unusable height or size therefore leaves the inherited one.
void readFont(const Attrs& a, ReportFont& font) {
    if (a.contains(QStringLiteral("Font.Name")))
        font.name = a.value(QStringLiteral("Font.Name"));
    if (a.contains(QStringLiteral("Font.Height"))) {
        // The sign is dropped, so -13 and 13 both mean a height of 13 pixels at 96 dpi. Unreadable
        // text falls back to the inherited height.
        const double h = std::abs(number(a, "Font.Height", -font.height));
        if (h > 0 && h < 2000)
            font.height = h;
    }
    if (a.contains(QStringLiteral("Font.Size"))) { // points, in a few hand-made files
        const double pt = number(a, "Font.Size", 0);
        // 12 points become 12 * 96 / 72 = 16 pixels. As this is read after Font.Height, a valid
        // size wins when both are given.
        if (pt > 0 && pt < 1500)
            font.height = pt * 96.0 / 72.0;
    }
    if (a.contains(QStringLiteral("Font.Style")))
        font.style = int(number(a, "Font.Style", 0));
    font.color = colourOf(a.value(QStringLiteral("Font.Color")), font.color);
    if (!font.color.isValid())
        font.color = Qt::black;
}

// An empty result tells readObjects and readPage to pass the element over.
std::optional<ObjectKind> objectKind(const QString& element) {
    if (element == QLatin1String("TfrxMemoView") || element == QLatin1String("TfrxSysMemoView"))
        return ObjectKind::Memo;
    if (element == QLatin1String("TfrxPictureView"))
        return ObjectKind::Picture;
    if (element == QLatin1String("TfrxLineView"))
        return ObjectKind::Line;
    if (element == QLatin1String("TfrxShapeView"))
        return ObjectKind::Shape;
    return std::nullopt;
}

// A band type that is not in this table is skipped together with the objects inside it.
std::optional<BandKind> bandKind(const QString& element) {
    static const QHash<QString, BandKind> kinds = {
        {QStringLiteral("TfrxReportTitle"), BandKind::ReportTitle},
        {QStringLiteral("TfrxPageHeader"), BandKind::PageHeader},
        {QStringLiteral("TfrxHeader"), BandKind::Header},
        {QStringLiteral("TfrxMasterData"), BandKind::MasterData},
        {QStringLiteral("TfrxFooter"), BandKind::Footer},
        {QStringLiteral("TfrxReportSummary"), BandKind::ReportSummary},
        {QStringLiteral("TfrxPageFooter"), BandKind::PageFooter},
        {QStringLiteral("TfrxChild"), BandKind::Child},
    };
    const auto it = kinds.find(element);
    if (it == kinds.end())
        return std::nullopt;
    return *it;
}

QString lineBreaks(QString text) {
    // The pair has to go first; otherwise its "\r" would turn into a second line break.
    // "a\r\nb\rc" ends as "a\nb\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Reads the same attributes whatever the kind, so a line also gets text and picture settings,
// mostly defaults. An unknown alignment, frame style or shape name falls to the last choice of its
// chain: left, top, solid, rectangle.
ReportObject readObject(ObjectKind kind, const Attrs& a, const ReportFont& parentFont) {
    ReportObject o;
    o.kind = kind;
    o.name = a.value(QStringLiteral("Name"));
    o.left = number(a, "Left", 0);
    o.top = number(a, "Top", 0);
    o.width = number(a, "Width", 0);
    o.height = number(a, "Height", 0);
    o.visible = flag(a, "Visible", true);
    // Copied first, because readFont changes only what the object itself states.
    o.font = parentFont;
    readFont(a, o.font);
    o.text = lineBreaks(a.value(QStringLiteral("Text")));
    o.allowExpressions = flag(a, "AllowExpressions", true);
    const QString h = a.value(QStringLiteral("HAlign"));
    o.hAlign = h == QLatin1String("haRight")    ? HAlign::Right
               : h == QLatin1String("haCenter") ? HAlign::Center
               : h == QLatin1String("haBlock")  ? HAlign::Block
                                                : HAlign::Left;
    const QString v = a.value(QStringLiteral("VAlign"));
    o.vAlign = v == QLatin1String("vaBottom")   ? VAlign::Bottom
               : v == QLatin1String("vaCenter") ? VAlign::Center
                                                : VAlign::Top;
    o.wordWrap = flag(a, "WordWrap", true);
    o.lineSpacing = number(a, "LineSpacing", 2);
    o.gapX = number(a, "GapX", 2);
    o.gapY = number(a, "GapY", 1);
    o.displayKind = a.value(QStringLiteral("DisplayFormat.Kind"));
    o.displayFormat = a.value(QStringLiteral("DisplayFormat.FormatStr"));
    // number() has already refused values beyond one million, so the cast to int is defined.
    o.frame.typ = int(number(a, "Frame.Typ", 0));
    o.frame.width = number(a, "Frame.Width", 1);
    o.frame.color = colourOf(a.value(QStringLiteral("Frame.Color")), Qt::black);
    const QString fs = a.value(QStringLiteral("Frame.Style"));
    o.frame.style = fs == QLatin1String("fsDash")         ? Qt::DashLine
                    : fs == QLatin1String("fsDot")        ? Qt::DotLine
                    : fs == QLatin1String("fsDashDot")    ? Qt::DashDotLine
                    : fs == QLatin1String("fsDashDotDot") ? Qt::DashDotDotLine
                                                          : Qt::SolidLine;
    // The fill: Fill.BackColor in newer files, Color in older ones.
    if (a.contains(QStringLiteral("Fill.BackColor")))
        o.fill = colourOf(a.value(QStringLiteral("Fill.BackColor")), QColor());
    else
        o.fill = colourOf(a.value(QStringLiteral("Color")), QColor());
    // Has to follow the colour, since a clear style cancels whatever colour was read.
    if (a.value(QStringLiteral("Fill.Style")) == QLatin1String("bsClear"))
        o.fill = QColor();
    o.dataSet = a.value(QStringLiteral("DataSetName"));
    o.dataField = a.value(QStringLiteral("DataField"));
    o.center = flag(a, "Center", false);
    o.stretched = flag(a, "Stretched", true);
    o.keepAspectRatio = flag(a, "KeepAspectRatio", true);
    const QString s = a.value(QStringLiteral("Shape"));
    o.shape = s == QLatin1String("skRoundRectangle") ? ShapeKind::RoundRectangle
              : s == QLatin1String("skEllipse")      ? ShapeKind::Ellipse
              : s == QLatin1String("skTriangle")     ? ShapeKind::Triangle
              : s == QLatin1String("skDiagonal1")    ? ShapeKind::Diagonal1
              : s == QLatin1String("skDiagonal2")    ? ShapeKind::Diagonal2
                                                     : ShapeKind::Rectangle;
    return o;
}

// The objects below a band or page element; anything unknown is passed over.
void readObjects(xmlNodePtr parent, const ReportFont& font, QVector<ReportObject>& objects) {
    for (xmlNodePtr n = parent->children; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        if (const auto kind = objectKind(nameOf(n)))
            objects.append(readObject(*kind, attributesOf(n), font));
    }
}

ReportPage readPage(xmlNodePtr node) {
    const Attrs a = attributesOf(node);
    ReportPage p;
    p.name = a.value(QStringLiteral("Name"));
    p.paperWidth = number(a, "PaperWidth", 210);
    p.paperHeight = number(a, "PaperHeight", 297);
    // Paper sizes are in millimetres. Zero, negative or above 5000 falls back to the A4 measure
    // for that side alone, so the other side keeps its own value.
    if (p.paperWidth <= 0 || p.paperWidth > 5000)
        p.paperWidth = 210;
    if (p.paperHeight <= 0 || p.paperHeight > 5000)
        p.paperHeight = 297;
    p.leftMargin = number(a, "LeftMargin", 10);
    p.rightMargin = number(a, "RightMargin", 10);
    p.topMargin = number(a, "TopMargin", 10);
    p.bottomMargin = number(a, "BottomMargin", 10);
    p.landscape = a.value(QStringLiteral("Orientation")) == QLatin1String("poLandscape");
    // Read before the children are visited, because bands and page objects start from this font.
    readFont(a, p.font);
    for (xmlNodePtr n = node->children; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        const QString element = nameOf(n);
        if (const auto kind = bandKind(element)) {
            const Attrs b = attributesOf(n);
            ReportBand band;
            band.kind = *kind;
            band.name = b.value(QStringLiteral("Name"));
            band.top = number(b, "Top", 0);
            // A negative height counts as 0.
            band.height = std::max(0.0, number(b, "Height", 0));
            band.visible = flag(b, "Visible", true);
            band.dataSet = b.value(QStringLiteral("DataSetName"));
            // Held between 0 and 100000: a count of 250000 becomes 100000, while 2000000 is
            // already refused by number().
            band.rowCount = std::clamp(int(number(b, "RowCount", 0)), 0, 100000);
            band.startNewPage = flag(b, "StartNewPage", false);
            band.child = b.value(QStringLiteral("Child"));
            // A fresh copy for each band, so one band's font does not carry over to the next.
            ReportFont bandFont = p.font;
            readFont(b, bandFont);
            readObjects(n, bandFont, band.objects);
            p.bands.append(std::move(band));
        } else if (const auto kind = objectKind(element)) {
            p.pageObjects.append(readObject(*kind, attributesOf(n), p.font));
        }
    }
    return p;
}

// Lets unique_ptr free the tree on every way out, including the Error that number() may throw
// halfway through.
struct DocFree {
    void operator()(xmlDocPtr d) const { xmlFreeDoc(d); }
};

// Sections may come in any order, as each only appends to its own list. Pages, variables and data
// set names keep their order in the file.
ReportTemplate readTemplate(xmlNodePtr root, const QString& fileName) {
    ReportTemplate t;
    t.fileName = fileName;
    const Attrs ra = attributesOf(root);
    t.showPrintDialog = flag(ra, "PrintOptions.ShowDialog", true);
    // "Default" is the system's default printer.
    t.printerName = ra.value(QStringLiteral("PrintOptions.Printer")).trimmed();
    if (t.printerName.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0)
        t.printerName.clear();
    // At least one copy and at most 999: 0 becomes 1 and 5000 becomes 999.
    t.copies = std::clamp(int(number(ra, "PrintOptions.Copies", 1)), 1, 999);
    // Only the presence of the attribute is noted; its content is not read here.
    t.legacyPropData = ra.contains(QStringLiteral("PropData"));
    for (xmlNodePtr n = root->children; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        const QString element = nameOf(n);
        if (element == QLatin1String("Datasets")) {
            for (xmlNodePtr i = n->children; i; i = i->next) {
                if (i->type != XML_ELEMENT_NODE)
                    continue;
                const Attrs ia = attributesOf(i);
                // DataSetName is preferred whenever it is present, even if empty; DataSet is used
                // only without it. An entry left without a name is dropped.
                const QString name = ia.contains(QStringLiteral("DataSetName"))
                                         ? ia.value(QStringLiteral("DataSetName"))
                                         : ia.value(QStringLiteral("DataSet"));
                if (!name.isEmpty())
                    t.dataSets.append(name);
            }
        } else if (element == QLatin1String("Variables")) {
            for (xmlNodePtr i = n->children; i; i = i->next) {
                if (i->type != XML_ELEMENT_NODE)
                    continue;
                const Attrs ia = attributesOf(i);
                const QString name = ia.value(QStringLiteral("Name"));
                // A category is an entry whose name starts with a blank.
                if (name.isEmpty() || name.startsWith(QLatin1Char(' ')))
                    continue;
                t.variables.append({name, ia.value(QStringLiteral("Value"))});
            }
        } else if (element == QLatin1String("TfrxReportPage")) {
            t.pages.append(readPage(n));
        }
    }
    return t;
}

} // namespace

ReportTemplate ParseReportTemplate(const QByteArray& bytes, const QString& fileName) {
    const QString shown = QDir::toNativeSeparators(fileName);
    // No network, no DTD, no entity substitution; libxml2 keeps its limits on depth and size.
    const QuietXmlParser quiet;
    std::unique_ptr<xmlDoc, DocFree> doc(
        xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc)
        throw Error(QStringLiteral("报表模板 %1 不是有效的XML文件").arg(shown));
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    // Well-formed XML of another kind is refused by its root element; the comparison is
    // case-sensitive.
    if (!root || std::strcmp(reinterpret_cast<const char*>(root->name), "TfrxReport") != 0)
        throw Error(QStringLiteral("报表模板 %1 不是报表文件：根元素不是 TfrxReport").arg(shown));
    // A value no real template holds is refused, naming the template and the value.
    try {
        return readTemplate(root, fileName);
    } catch (const Error& e) {
        throw Error(QStringLiteral("报表模板 %1 有误：%2").arg(shown, e.text()));
    }
}

ReportTemplate LoadReportTemplate(const QString& path) {
    QFile file(path);
    // A path that is missing or is not a regular file gives an otherwise default template carrying
    // the path, not an exception. Callers have to expect that; a file that exists but cannot be
    // opened does throw.
    if (!QFileInfo(path).isFile()) {
        ReportTemplate empty;
        empty.fileName = path;
        return empty;
    }
    const QString shown = QDir::toNativeSeparators(path);
    // Checked before reading, so an oversized file is never brought into memory. A file of exactly
    // the limit is accepted.
    if (file.size() > kMaxTemplateBytes)
        throw Error(QStringLiteral("报表模板 %1 过大，不是报表文件").arg(shown));
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("无法读取报表模板 %1：%2").arg(shown, file.errorString()));
    return ParseReportTemplate(file.readAll(), path);
}

} // namespace kel::report
