#pragma once
// A report: a template, the data the program hands to it (datasets by their user names and
// variables) and the pages laid out from both. Laying out reads no pictures and draws
// nothing; a page is drawn when it is painted, so a preview or a PDF of a thousand
// certificates holds one photo at a time.

#include "query/report/Fr3Template.h"

#include <QDate>
#include <QHash>
#include <QVariant>

#include <memory>

class QPainter;
class QPagedPaintDevice;

namespace kel::report {

// Rows the report takes its fields from.
class ReportDataSet {
public:
    virtual ~ReportDataSet() = default;
    virtual int rowCount() const = 0;
    virtual bool hasField(const QString& field) const = 0;
    // The field's value in a row (QString, QDate, numbers, QByteArray for pictures).
    virtual QVariant value(int row, const QString& field) const = 0;
};

// Rows held in memory.
class TableDataSet : public ReportDataSet {
public:
    TableDataSet(QStringList fields, QVector<QVector<QVariant>> rows)
        : fields_(std::move(fields)), rows_(std::move(rows)) {}
    int rowCount() const override { return rows_.size(); }
    bool hasField(const QString& field) const override;
    QVariant value(int row, const QString& field) const override;

private:
    QStringList fields_;
    QVector<QVector<QVariant>> rows_;
};

// One band placed on a laid-out page: where (px at 96 dpi from the paper's top-left corner)
// and for which row of its dataset.
struct PlacedBand {
    const ReportBand* band = nullptr;
    double x = 0, y = 0;
    int row = -1;
};

struct PreparedPage {
    int templatePage = 0;
    QVector<PlacedBand> bands;
};

class Report {
public:
    // Clears the report and takes everything from the file: pages, datasets, variables and
    // print options. A missing file leaves the report empty.
    void load(const QString& path);
    void setTemplate(ReportTemplate t);
    const ReportTemplate& reportTemplate() const { return template_; }

    // Links a dataset by its user name (what templates call it).
    void setDataSet(const QString& name, std::shared_ptr<ReportDataSet> rows);
    // Sets a variable to an expression of the report language, e.g. 'text'.
    void setVariable(const QString& name, const QString& expression);
    void setToday(const QDate& day) { today_ = day; }

    // Lays the pages out from scratch.
    void prepare();
    // The designer's view: one page per template page, every band at its designer position,
    // data bands showing their dataset's first row.
    void prepareDesign();
    // The template for the editor; objects may be changed in place (a laid-out page keeps
    // pointing at its bands), bands never added or removed.
    ReportTemplate& editableTemplate() { return template_; }
    // In the designer's view a memo without a value shows its template text.
    void setDesignView(bool on) { designView_ = on; }
    int pageCount() const { return pages_.size(); }
    // True when the laid-out pages hold nothing to print (no template, no data rows).
    bool isBlank() const;
    const PreparedPage& page(int index) const { return pages_[index]; }
    // The paper of a laid-out page, in millimetres as printed.
    QSizeF paperSize(int page) const;

    // Draws one laid-out page. The painter's origin is the paper's top-left corner, in device
    // pixels of the given resolution.
    void drawPage(QPainter& painter, int page, double dpiX, double dpiY) const;
    // Prints the laid-out pages (from..to, 0-based, inclusive; -1 for the last) onto a printer
    // or PDF writer, each page on its own paper size and without margins.
    void print(QPagedPaintDevice& device, int from = 0, int to = -1) const;
    // Writes every laid-out page into a PDF file; throws Error naming the file.
    void writePdf(const QString& file) const;

    // The text a memo shows on a placed band (expressions replaced).
    QString memoText(const ReportObject& memo, const PlacedBand& band, int page) const;

private:
    struct Context {
        const ReportDataSet* rows = nullptr;
        QString dataSet;
        int row = -1;
        int page = 0;
        // Terms evaluated for one text so far: a variable that refers to itself several times
        // would otherwise grow exponentially with the depth.
        mutable int evaluations = 0;
    };
    // Lays the template's pages out into pages_, at most mostPages pages of at most mostBands
    // bands in all; throws Error naming the template beyond them.
    void layOut(qsizetype mostPages, qint64 mostBands, qint64& placed);
    QString expand(const QString& text, const Context& c, const ReportObject& memo) const;
    QString evaluate(QString expr, const Context& c, const ReportObject& memo, int depth) const;
    QVariant fieldValue(const QString& dataSet, const QString& field, const Context& c) const;
    const ReportDataSet* dataSet(const QString& name) const;
    void drawObject(QPainter& p, const ReportObject& o, double x, double y, const Context& c,
                    double fx, double fy) const;

    ReportTemplate template_;
    QHash<QString, std::shared_ptr<ReportDataSet>> dataSets_; // by lower-case user name
    QHash<QString, QString> variables_;                       // set by the program
    QDate today_;
    QVector<PreparedPage> pages_;
    bool designView_ = false;
};

// A value as a memo shows it under its display format (Delphi-style date patterns such as
// yyyy'年'm'月'd'日', or a printf-style number format).
QString formatValue(const QVariant& value, const QString& kind, const QString& format);

// The installed font family that stands in for a template's font (宋体, 黑体, 楷体_GB2312 ...)
// when the template's own is absent.
QString fontFamilyFor(const QString& templateFont);

// A string literal of the report language: the text in single quotes, quotes doubled.
QString quotedLiteral(const QString& text);

} // namespace kel::report
