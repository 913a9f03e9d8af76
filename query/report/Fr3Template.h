#pragma once
// A report template as the sites keep it: the .fr3 XML of their report designer. Only what
// certificate and letter layouts use is read (pages, bands, text, pictures, lines, shapes);
// anything else in a file is skipped, never refused. Positions stay in the designer's unit,
// pixels at 96 dpi (3.77953 per mm), as the file has them.

#include <QByteArray>
#include <QColor>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

namespace kel::report {

inline constexpr double kPxPerMm = 96.0 / 25.4; // 3.7795...

// A number of the file: "." or "," as the decimal separator (the designer wrote the saving
// machine's own); anything else gives the fallback.
double fr3Number(const QString& text, double fallback = 0);

struct ReportFont {
    QString name = QStringLiteral("宋体");
    double height = 13; // pixels at 96 dpi (the file stores it negated)
    int style = 0;      // bold 1, italic 2, underline 4, strike-out 8
    QColor color = Qt::black;
};

enum class HAlign { Left, Right, Center, Block };
enum class VAlign { Top, Bottom, Center };
enum class ObjectKind { Memo, Picture, Line, Shape };
enum class ShapeKind { Rectangle, RoundRectangle, Ellipse, Triangle, Diagonal1, Diagonal2 };

struct ReportFrame {
    int typ = 0; // left 1, right 2, top 4, bottom 8
    double width = 1;
    QColor color = Qt::black;
    Qt::PenStyle style = Qt::SolidLine;
};

struct ReportObject {
    ObjectKind kind = ObjectKind::Memo;
    QString name;
    double left = 0, top = 0, width = 0, height = 0; // px at 96 dpi, relative to the band
    bool visible = true;
    // Memo
    QString text; // line breaks as "\n"
    bool allowExpressions = true;
    ReportFont font;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = true;
    double lineSpacing = 2, gapX = 2, gapY = 1;
    QString displayKind; // "fkDateTime", "fkNumeric" ... empty: none
    QString displayFormat;
    ReportFrame frame;
    QColor fill; // invalid: transparent
    // Picture (from a data field) and memo bound to a field
    QString dataSet, dataField;
    bool center = false, stretched = true, keepAspectRatio = true;
    // Shape
    ShapeKind shape = ShapeKind::Rectangle;
};

enum class BandKind {
    ReportTitle,
    PageHeader,
    Header,
    MasterData,
    Footer,
    ReportSummary,
    PageFooter,
    Child,
};

struct ReportBand {
    BandKind kind = BandKind::MasterData;
    QString name;
    double top = 0, height = 0; // px; top is only the designer's position
    bool visible = true;
    QString dataSet;  // MasterData: the dataset's user name
    int rowCount = 0; // MasterData without a dataset: printed this many times
    bool startNewPage = false;
    QString child; // name of the TfrxChild printed after this band
    QVector<ReportObject> objects;
};

struct ReportPage {
    QString name;
    double paperWidth = 210, paperHeight = 297; // mm, as printed (landscape already turned)
    double leftMargin = 10, rightMargin = 10, topMargin = 10, bottomMargin = 10; // mm
    bool landscape = false;
    ReportFont font;
    QVector<ReportBand> bands;         // in the file's order
    QVector<ReportObject> pageObjects; // objects standing directly on the page
};

struct ReportTemplate {
    QString fileName;
    // Datasets the report uses, by their user names.
    QStringList dataSets;
    // Variables (category entries left out): name and expression.
    QVector<QPair<QString, QString>> variables;
    QVector<ReportPage> pages;
    bool showPrintDialog = true; // PrintOptions.ShowDialog
    QString printerName;         // PrintOptions.Printer; empty for the default printer
    int copies = 1;              // PrintOptions.Copies
    // Datasets and variables kept in the binary PropData of older files are not read.
    bool legacyPropData = false;

    bool isEmpty() const { return pages.isEmpty(); }
};

// Reads a template file. A missing file gives an empty template (the report prints nothing);
// a file that is not a template throws Error naming the file and the cause.
ReportTemplate LoadReportTemplate(const QString& path);
ReportTemplate ParseReportTemplate(const QByteArray& bytes, const QString& fileName);

// The largest template file read (templates with embedded pictures stay far below).
inline constexpr qint64 kMaxTemplateBytes = 64 * 1024 * 1024;

} // namespace kel::report
