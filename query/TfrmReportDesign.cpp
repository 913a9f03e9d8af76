/*
 * Displays the first page of a prepared report, lets the user move, resize and restyle its named
 * objects, and patches the changes into the template file. DesignCanvas turns mouse and keys into
 * calls of select and moveSelected, while the side panel changes the same selected object through
 * its own handlers. Either way the live object changes at once for display, and the new attribute
 * values are recorded in edits_ under the object's name. Saving applies edits_ to original_, the
 * bytes read at opening, and makes the result the base for the next save.
 */
#include "query/TfrmReportDesign.h"

#include "common/Error.h"
#include "common/Messages.h"
#include "common/SaveFile.h"
#include "common/SlotGuard.h"
#include "query/report/Fr3Patch.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace kel {

using report::kPxPerMm;

namespace {
// The page is drawn at its true size on a 96 dpi screen, a margin of grey around it.
constexpr int kPageOffset = 12;
// Side of the drawn handle in pixels. mousePressEvent uses the same number as the distance allowed
// on either side of the corner, so the area that reacts is 14 pixels across.
constexpr double kHandle = 7;
constexpr double kKeyStep = 0.1 * kPxPerMm; // 0.1 mm
} // namespace

// The drawing surface inside the scroll area. It keeps only the state of a drag; selection and
// report stay with the dialog, which it asks through hitTest and changes through select and
// moveSelected.
class DesignCanvas : public QWidget {
public:
    explicit DesignCanvas(TfrmReportDesign& owner) : QWidget(nullptr), owner_(owner) {
        setObjectName(QStringLiteral("canvas"));
        // The arrow keys reach keyPressEvent only while the canvas holds the focus, which this
        // policy allows and mousePressEvent requests.
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(false);
    }
    // Without a page it assumes 210 by 297 mm. Rounding up keeps the last partial pixel: at 96 dpi
    // 210 mm is about 793.7 pixels, so the width is 794 + 2 * 12 = 818.
    QSize sizeHint() const override {
        QSizeF mm(210, 297);
        if (owner_.report_.pageCount() > 0)
            mm = owner_.report_.paperSize(0);
        return QSize(int(std::ceil(mm.width() * kPxPerMm)) + 2 * kPageOffset,
                     int(std::ceil(mm.height() * kPxPerMm)) + 2 * kPageOffset);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xA0, 0xA0, 0xA0));
        const report::Report& r = owner_.report_;
        if (r.pageCount() == 0)
            return;
        const QSizeF mm = r.paperSize(0);
        p.translate(kPageOffset, kPageOffset);
        p.fillRect(QRectF(0, 0, mm.width() * kPxPerMm, mm.height() * kPxPerMm), Qt::white);
        r.drawPage(p, 0, 96, 96);
        // Every object's outline, so that empty and hidden ones can be found.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        for (const report::PlacedBand& b : r.page(0).bands)
            for (const report::ReportObject& o : b.band->objects)
                p.drawRect(QRectF(b.x + o.left, b.y + o.top, o.width, o.height));
        // Objects belonging to the page and not to a band are placed from the page margins, as
        // hitTest does too.
        const report::ReportPage& tp = r.reportTemplate().pages[r.page(0).templatePage];
        for (const report::ReportObject& o : tp.pageObjects)
            p.drawRect(QRectF(tp.leftMargin * kPxPerMm + o.left, tp.topMargin * kPxPerMm + o.top,
                              o.width, o.height));
        // objectRect already adds kPageOffset, so the origin goes back to the widget's corner
        // before the selection is drawn.
        p.translate(-kPageOffset, -kPageOffset);
        if (owner_.selected_.object) {
            const QRectF sel = owner_.objectRect(owner_.selected_);
            p.setPen(QPen(QColor(0, 0x60, 0xD0), 1, Qt::DashLine));
            p.drawRect(sel);
            p.fillRect(QRectF(sel.bottomRight() - QPointF(kHandle / 2, kHandle / 2),
                              QSizeF(kHandle, kHandle)),
                       QColor(0, 0x60, 0xD0));
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton)
            return;
        setFocus();
        guard([&] {
            const QPointF at = e->position();
            resizing_ = false;
            // The handle of the current selection is tested before anything else, so a press on it
            // resizes even where another object lies. Any other press selects what is under it, or
            // clears the selection where there is nothing.
            if (owner_.selected_.object) {
                const QPointF corner = owner_.objectRect(owner_.selected_).bottomRight();
                resizing_ = std::abs(at.x() - corner.x()) <= kHandle &&
                            std::abs(at.y() - corner.y()) <= kHandle;
            }
            if (!resizing_)
                owner_.select(owner_.hitTest(at));
            last_ = at;
            dragged_ = false;
        });
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton) || !owner_.selected_.object)
            return;
        // Applies just the step since the previous event, and last_ moves along, so the steps add
        // up to the distance dragged: x going from 100 to 103 to 108 moves the object by 3 and
        // then by 5.
        const QPointF d = e->position() - last_;
        last_ = e->position();
        dragged_ = true;
        if (resizing_)
            owner_.moveSelected(0, 0, d.x(), d.y());
        else
            owner_.moveSelected(d.x(), d.y(), 0, 0);
    }
    void mouseReleaseEvent(QMouseEvent*) override { resizing_ = false; }
    // Keys not used here go to QWidget, which ignores them and lets them travel to the parents.
    // With nothing selected the arrows thus scroll the page, and Escape still reaches the dialog.
    void keyPressEvent(QKeyEvent* e) override {
        if (!owner_.selected_.object) {
            QWidget::keyPressEvent(e);
            return;
        }
        const bool size = e->modifiers() & Qt::ShiftModifier;
        double dx = 0, dy = 0;
        switch (e->key()) {
        case Qt::Key_Left:
            dx = -kKeyStep;
            break;
        case Qt::Key_Right:
            dx = kKeyStep;
            break;
        case Qt::Key_Up:
            dy = -kKeyStep;
            break;
        case Qt::Key_Down:
            dy = kKeyStep;
            break;
        default:
            QWidget::keyPressEvent(e);
            return;
        }
        if (size)
            owner_.moveSelected(0, 0, dx, dy);
        else
            owner_.moveSelected(dx, dy, 0, 0);
    }

private:
    TfrmReportDesign& owner_;
    QPointF last_;
    bool resizing_ = false;
    bool dragged_ = false;
};

TfrmReportDesign::TfrmReportDesign(report::Report& report, const QString& templateFile,
                                   QWidget* parent)
    : QDialog(parent), report_(report), file_(templateFile) {
    setObjectName(QStringLiteral("TfrmReportDesign"));
    setWindowTitle(QStringLiteral("打印设计 - ") + QFileInfo(templateFile).fileName());
    QFile f(templateFile);
    // If the template cannot be read, original_ stays empty. The dialog still opens, but
    // btnSaveClick then refuses to save changes.
    if (f.open(QIODevice::ReadOnly))
        original_ = f.readAll();
    // The file's own bytes decide which decimal sign recordGeometry uses, so that patched numbers
    // match those already there.
    comma_ = report::UsesCommaDecimals(original_);
    // The report is prepared before the canvas is made, because the canvas takes its size from the
    // report's first page.
    report_.setDesignView(true);
    report_.prepareDesign();

    auto* drawing = new DesignCanvas(*this);
    canvas = drawing;
    // A QScrollArea leaves its widget at its present size unless widgetResizable is set, so the
    // canvas has to be given its full size by hand.
    drawing->resize(drawing->sizeHint());
    scrollArea = new QScrollArea(this);
    scrollArea->setWidget(canvas);
    scrollArea->setAlignment(Qt::AlignCenter);

    lblObject = new QLabel(QStringLiteral("未选择对象"), this);
    lblObject->setObjectName(QStringLiteral("lblObject"));
    lblObject->setWordWrap(true);
    const auto spin = [this](const char* name, double max, double step, int decimals) {
        auto* s = new QDoubleSpinBox(this);
        s->setObjectName(QLatin1String(name));
        s->setRange(0, max);
        s->setSingleStep(step);
        s->setDecimals(decimals);
        // valueChanged then waits until typing is finished: 12.5 arrives once, and not as 1, 12
        // and 12.5.
        s->setKeyboardTracking(false);
        s->setEnabled(false);
        return s;
    };
    spnLeft = spin("spnLeft", 2000, 0.1, 1);
    spnTop = spin("spnTop", 2000, 0.1, 1);
    spnWidth = spin("spnWidth", 2000, 0.1, 1);
    spnHeight = spin("spnHeight", 2000, 0.1, 1);
    mmoText = new QPlainTextEdit(this);
    mmoText->setObjectName(QStringLiteral("mmoText"));
    mmoText->setEnabled(false);
    mmoText->setMinimumHeight(90);
    cbbFont = new QComboBox(this);
    cbbFont->setObjectName(QStringLiteral("cbbFont"));
    cbbFont->setEditable(true);
    cbbFont->addItems({QStringLiteral("宋体"), QStringLiteral("黑体"),
                       QStringLiteral("楷体_GB2312"), QStringLiteral("仿宋_GB2312"),
                       QStringLiteral("隶书"), QStringLiteral("微软雅黑")});
    cbbFont->setEnabled(false);
    spnFontSize = spin("spnFontSize", 300, 0.5, 1);
    spnFontSize->setMinimum(1);
    btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("左(毫米)"), spnLeft);
    form->addRow(QStringLiteral("上(毫米)"), spnTop);
    form->addRow(QStringLiteral("宽(毫米)"), spnWidth);
    form->addRow(QStringLiteral("高(毫米)"), spnHeight);
    form->addRow(QStringLiteral("字体"), cbbFont);
    form->addRow(QStringLiteral("字号(磅)"), spnFontSize);
    auto* help = new QLabel(QStringLiteral("单击选择对象，拖动移动，拖动右下角改变大小；"
                                           "方向键每次移动0.1毫米，Shift+方向键改变大小。"),
                            this);
    help->setWordWrap(true);
    auto* side = new QVBoxLayout;
    side->addWidget(lblObject);
    side->addLayout(form);
    side->addWidget(new QLabel(QStringLiteral("文本"), this));
    side->addWidget(mmoText, 1);
    side->addWidget(help);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    side->addLayout(buttons);
    auto* sideWidget = new QWidget(this);
    sideWidget->setLayout(side);
    sideWidget->setFixedWidth(230);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(scrollArea, 1);
    layout->addWidget(sideWidget);
    resize(1000, 700);

    for (QDoubleSpinBox* s : {spnLeft, spnTop, spnWidth, spnHeight})
        connect(s, &QDoubleSpinBox::valueChanged, this,
                [this] { guard([this] { panelGeometryChanged(); }); });
    connect(mmoText, &QPlainTextEdit::textChanged, this,
            [this] { guard([this] { panelTextChanged(); }); });
    connect(cbbFont, &QComboBox::currentTextChanged, this,
            [this] { guard([this] { panelFontChanged(); }); });
    connect(spnFontSize, &QDoubleSpinBox::valueChanged, this,
            [this] { guard([this] { panelFontChanged(); }); });
    connect(btnSave, &QPushButton::clicked, this, [this] { guard([this] { btnSaveClick(); }); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
}

// Converts page millimetres to canvas pixels: 0 mm is pixel 12, and 100 mm at 96 dpi is 378 + 12 =
// 390.
QPoint TfrmReportDesign::canvasPoint(const QPointF& mm) const {
    return QPoint(qRound(mm.x() * kPxPerMm) + kPageOffset, qRound(mm.y() * kPxPerMm) + kPageOffset);
}

QString TfrmReportDesign::selectedName() const {
    return selected_.object ? selected_.object->name : QString();
}

// Needs a selection that holds an object. Objects store their position relative to their band, so
// with bandX 40 and left 10 the rectangle starts at 12 + 40 + 10 = 62.
QRectF TfrmReportDesign::objectRect(const Selection& s) const {
    const report::ReportObject& o = *s.object;
    return QRectF(kPageOffset + s.bandX + o.left, kPageOffset + s.bandY + o.top, o.width, o.height);
}

// The result points at the live object, so a change made through it shows in the next drawing; the
// pointer may not survive a resizing of the object lists. Objects without a name are passed over
// because record files edits under the name. An empty Selection means that nothing was hit.
TfrmReportDesign::Selection TfrmReportDesign::hitTest(const QPointF& at) const {
    if (report_.pageCount() == 0)
        return {};
    const report::PreparedPage& page = report_.page(0);
    // The topmost object first: the last drawn.
    for (int b = page.bands.size() - 1; b >= 0; --b) {
        const report::PlacedBand& placed = page.bands[b];
        // The prepared page refers to its band as const, but a selection must be able to change
        // the object, hence the cast.
        auto& objects = const_cast<report::ReportBand*>(placed.band)->objects;
        for (int i = objects.size() - 1; i >= 0; --i) {
            Selection s{&objects[i], placed.x, placed.y};
            // Lines have no area: a few pixels around them count.
            if (objectRect(s).adjusted(-3, -3, 3, 3).contains(at) && !objects[i].name.isEmpty())
                return s;
        }
    }
    report::ReportTemplate& t = report_.editableTemplate();
    report::ReportPage& tp = t.pages[page.templatePage];
    for (int i = tp.pageObjects.size() - 1; i >= 0; --i) {
        // The margins take the place of a band position here, so objectRect and the panel's
        // conversions work unchanged for page objects.
        Selection s{&tp.pageObjects[i], tp.leftMargin * kPxPerMm, tp.topMargin * kPxPerMm};
        if (objectRect(s).adjusted(-3, -3, 3, 3).contains(at) && !tp.pageObjects[i].name.isEmpty())
            return s;
    }
    return {};
}

void TfrmReportDesign::select(const Selection& s) {
    selected_ = s;
    loadPanel();
    canvas->update();
}

void TfrmReportDesign::loadPanel() {
    // The setters below emit change signals. Without this flag the panel handlers would take them
    // for input, and merely selecting an object would record edits rounded to 0.1 mm.
    loading_ = true;
    const report::ReportObject* o = selected_.object;
    for (QWidget* w : std::initializer_list<QWidget*>{spnLeft, spnTop, spnWidth, spnHeight})
        w->setEnabled(o);
    const bool memo = o && o->kind == report::ObjectKind::Memo;
    mmoText->setEnabled(memo);
    cbbFont->setEnabled(memo);
    spnFontSize->setEnabled(memo);
    if (o) {
        lblObject->setText(QStringLiteral("对象：") + o->name);
        // The panel shows positions on the page, not within the band; panelGeometryChanged
        // subtracts the band position again.
        spnLeft->setValue((selected_.bandX + o->left) / kPxPerMm);
        spnTop->setValue((selected_.bandY + o->top) / kPxPerMm);
        spnWidth->setValue(o->width / kPxPerMm);
        spnHeight->setValue(o->height / kPxPerMm);
    } else {
        lblObject->setText(QStringLiteral("未选择对象"));
    }
    mmoText->setPlainText(memo ? o->text : QString());
    cbbFont->setCurrentText(memo ? o->font.name : QString());
    // Turns pixels at 96 dpi into points: a height of 16 gives 16 * 72 / 96 = 12.
    if (memo)
        spnFontSize->setValue(o->font.height * 72 / 96);
    loading_ = false;
}

// Needs a selected object. A later value replaces the earlier one for the same attribute, so a
// long drag still leaves one final value each.
void TfrmReportDesign::record(const QString& attribute, const QString& value) {
    edits_[selected_.object->name][attribute] = value;
}

// Writes the object's own Left and Top, relative to its band, and not the page position shown in
// the panel.
void TfrmReportDesign::recordGeometry() {
    const report::ReportObject& o = *selected_.object;
    record(QStringLiteral("Left"), report::Fr3NumberText(o.left, comma_));
    record(QStringLiteral("Top"), report::Fr3NumberText(o.top, comma_));
    record(QStringLiteral("Width"), report::Fr3NumberText(o.width, comma_));
    record(QStringLiteral("Height"), report::Fr3NumberText(o.height, comma_));
}

// Takes changes in pixels from dragging and from the arrow keys, and needs a selected object. The
// panel is reloaded afterwards, so its numbers follow the drag.
void TfrmReportDesign::moveSelected(double dx, double dy, double dw, double dh) {
    report::ReportObject& o = *selected_.object;
    o.left += dx;
    o.top += dy;
    // A line keeps a zero extent; a box stays at least 0.1 mm.
    const double least = o.kind == report::ObjectKind::Line ? 0 : kKeyStep;
    // An extent is limited only when it changes, so moving an object leaves its size untouched. A
    // box 5 pixels wide with dw -10 would become -5 and is held at kKeyStep instead.
    if (dw != 0)
        o.width = std::max(least, o.width + dw);
    if (dh != 0)
        o.height = std::max(least, o.height + dh);
    recordGeometry();
    loadPanel();
    canvas->update();
}

void TfrmReportDesign::panelGeometryChanged() {
    if (loading_ || !selected_.object)
        return;
    report::ReportObject& o = *selected_.object;
    // Reverses loadPanel: millimetres to pixels, then minus the band position. All four values are
    // read back, whichever box has changed.
    o.left = spnLeft->value() * kPxPerMm - selected_.bandX;
    o.top = spnTop->value() * kPxPerMm - selected_.bandY;
    o.width = spnWidth->value() * kPxPerMm;
    o.height = spnHeight->value() * kPxPerMm;
    recordGeometry();
    canvas->update();
}

void TfrmReportDesign::panelTextChanged() {
    if (loading_ || !selected_.object)
        return;
    // loadPanel enables the text box for memos only, so text typed here belongs to one.
    selected_.object->text = mmoText->toPlainText();
    record(QStringLiteral("Text"), selected_.object->text);
    canvas->update();
}

void TfrmReportDesign::panelFontChanged() {
    if (loading_ || !selected_.object)
        return;
    report::ReportFont& f = selected_.object->font;
    const QString name = cbbFont->currentText().trimmed();
    // The name box is editable and can be empty while the user retypes it; the previous font is
    // kept until there is a name.
    if (!name.isEmpty())
        f.name = name;
    // The file keeps the height in whole pixels at 96 dpi.
    f.height = std::max(1.0, std::round(spnFontSize->value() * 96 / 72));
    record(QStringLiteral("Font.Name"), f.name);
    // Stored as a negative number, which in Windows font heights means the character height
    // without internal leading. 10.5 points give 10.5 * 96 / 72 = 14 and are written as -14.
    record(QStringLiteral("Font.Height"), QString::number(-int(f.height)));
    // An object that inherits its parent's font would not use the one recorded here, so
    // inheritance is switched off along with it.
    record(QStringLiteral("ParentFont"), QStringLiteral("False"));
    canvas->update();
}

void TfrmReportDesign::btnSaveClick() {
    if (edits_.isEmpty())
        return; // nothing changed: the file stays as it is
    // The edits are applied to the bytes read at opening; if there are none, there is nothing to
    // patch.
    if (original_.isEmpty())
        throw Error(
            QStringLiteral("报表模板 %1 不存在，无法保存").arg(QDir::toNativeSeparators(file_)));
    QVector<report::AttributeEdit> edits;
    // Flattens the nested map into one entry for each object name, attribute and value.
    for (auto o = edits_.constBegin(); o != edits_.constEnd(); ++o)
        for (auto a = o->constBegin(); a != o->constEnd(); ++a)
            edits.append({o.key(), a.key(), a.value()});
    const QByteArray bytes = report::PatchTemplate(original_, edits, file_);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
    // leaves the old template in place. Comparing the byte count stops a short write before the
    // commit.
    QSaveFile out(file_);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !commitWhole(out))
        throw Error(QStringLiteral("无法保存报表模板 %1：%2")
                        .arg(QDir::toNativeSeparators(file_), fileErrorText(out)));
    // Reached only after a successful save. An exception above leaves original_ and edits_ as they
    // were, so saving can be tried again.
    original_ = bytes;
    edits_.clear();
}

// True lets the dialog close: nothing was changed, the user chose not to save, or guard reports
// the save as done.
bool TfrmReportDesign::askToSave() {
    if (edits_.isEmpty())
        return true;
    if (!AskYesNo(QStringLiteral("模板已修改，是否保存？")))
        return true;
    return guard([this] { btnSaveClick(); });
}

// QDialog sends Escape and, through its closeEvent, the window's close button and close() here, so
// the question is asked on each of these ways out. If the dialog is still visible afterwards,
// QDialog ignores the close event.
void TfrmReportDesign::reject() {
    if (askToSave())
        QDialog::reject();
}

} // namespace kel
