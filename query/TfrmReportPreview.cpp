/*
 * Shows a laid-out report one page at a time and draws a page again only when the page number or
 * the zoom has changed. Toolbar and key handlers go through showPage or setZoom, which store the
 * new value and call updateState to refresh the label, the actions and the view's size. The paint
 * event that follows asks pageImage for the bitmap, so the drawing happens there and not in the
 * handlers. The dialog holds only a reference to the report, which must outlive it.
 */
#include "query/TfrmReportPreview.h"

#include "query/QtReportPresenter.h"

#include "common/Error.h"
#include "common/SlotGuard.h"
#include "query/PrintDocuments.h"
#include "query/report/Report.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollArea>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

namespace kel {

namespace {

// Must stay in ascending order: the zoom actions take the first step beyond the current zoom,
// searching from one end or the other, and updateState reads the first and last entries as the
// limits.
constexpr double kZoomSteps[] = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0};

// Shows the preview's page image, drawn when it is painted.
class PageView : public QWidget {
public:
    explicit PageView(TfrmReportPreview& owner) : owner_(owner) {
        setObjectName(QStringLiteral("pageView"));
    }
    QSize sizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xA0, 0xA0, 0xA0));
        const QImage& image = owner_.pageImage();
        if (image.isNull())
            return;
        // Centred across and 12 pixels from the top. updateState makes the view 40 pixels wider
        // and 30 higher than the image, which leaves 20 at each side and room for the 4-pixel
        // shadow below.
        const QPoint at((width() - image.width()) / 2, 12);
        p.fillRect(QRect(at + QPoint(4, 4), image.size()), QColor(0x50, 0x50, 0x50));
        p.drawImage(at, image);
    }

private:
    TfrmReportPreview& owner_;
};

} // namespace

TfrmReportPreview::TfrmReportPreview(report::Report& report, QWidget* parent)
    : QDialog(parent), report_(report) {
    setObjectName(QStringLiteral("TfrmReportPreview"));
    setWindowTitle(QStringLiteral("打印预览"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    toolBar = new QToolBar(this);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const auto action = [this](const char* name, const char* text) {
        QAction* a = toolBar->addAction(QString::fromUtf8(text));
        a->setObjectName(QLatin1String(name));
        return a;
    };
    actPrint = action("actPrint", "打印...");
    actSavePdf = action("actSavePdf", "保存为PDF");
    toolBar->addSeparator();
    actFirst = action("actFirst", "首页");
    actPrior = action("actPrior", "上一页");
    actNext = action("actNext", "下一页");
    actLast = action("actLast", "末页");
    lblPage = new QLabel(this);
    lblPage->setObjectName(QStringLiteral("lblPage"));
    lblPage->setContentsMargins(8, 0, 8, 0);
    toolBar->addWidget(lblPage);
    toolBar->addSeparator();
    actZoomOut = action("actZoomOut", "缩小");
    actZoomIn = action("actZoomIn", "放大");
    toolBar->addSeparator();
    actClose = action("actClose", "关闭");

    pageView = new PageView(*this);
    scrollArea = new QScrollArea(this);
    scrollArea->setWidget(pageView);
    scrollArea->setWidgetResizable(false);
    scrollArea->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QPalette grey = scrollArea->palette();
    grey.setColor(QPalette::Window, QColor(0xA0, 0xA0, 0xA0));
    scrollArea->setPalette(grey);
    scrollArea->setBackgroundRole(QPalette::Window);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(scrollArea, 1);
    resize(980, 720);

    connect(actFirst, &QAction::triggered, this, [this] { showPage(0); });
    connect(actPrior, &QAction::triggered, this, [this] { showPage(page_ - 1); });
    connect(actNext, &QAction::triggered, this, [this] { showPage(page_ + 1); });
    connect(actLast, &QAction::triggered, this, [this] { showPage(report_.pageCount() - 1); });
    connect(actZoomIn, &QAction::triggered, this, [this] {
        // The tolerance keeps a zoom equal to a step from picking that same step again. From 1.0
        // the next is 1.25; a zoom of 1.1 given to setZoom also goes on to 1.25.
        for (double z : kZoomSteps)
            if (z > zoom_ + 1e-9) {
                setZoom(z);
                return;
            }
    });
    connect(actZoomOut, &QAction::triggered, this, [this] {
        for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
            if (*it < zoom_ - 1e-9) {
                setZoom(*it);
                return;
            }
    });
    connect(actPrint, &QAction::triggered, this, [this] { guard([this] { printReport(); }); });
    connect(actSavePdf, &QAction::triggered, this,
            [this] { guard([this] { SaveReportAsPdf(report_); }); });
    connect(actClose, &QAction::triggered, this, &QDialog::accept);
    // Comes last because updateState touches the label, the actions and the page view, which must
    // all exist by then.
    setZoom(1.0);
}

const QImage& TfrmReportPreview::pageImage() {
    if (report_.pageCount() == 0) {
        image_ = QImage();
        return image_;
    }
    // Every repaint calls this method, so an unchanged page at an unchanged zoom is served from
    // the stored image.
    if (imagePage_ == page_ && std::abs(imageZoom_ - zoom_) < 1e-9)
        return image_;
    // Drawn at the zoomed resolution, so fonts and positions scale together.
    const double dpi = 96 * zoom_;
    const QSizeF mm = report_.paperSize(page_);
    // Rounded up so that no edge of the page is lost: A4 at zoom 1 is 210 / 25.4 * 96 = 793.7,
    // which gives 794 by 1123 pixels.
    image_ = QImage(int(std::ceil(mm.width() / 25.4 * dpi)),
                    int(std::ceil(mm.height() / 25.4 * dpi)), QImage::Format_RGB32);
    image_.setDotsPerMeterX(qRound(dpi / 0.0254));
    image_.setDotsPerMeterY(qRound(dpi / 0.0254));
    image_.fill(Qt::white);
    QPainter p(&image_);
    guard([&] { report_.drawPage(p, page_, dpi, dpi); });
    p.end();
    // Recorded even when guard returns after a failed draw, so the next paint does not try the
    // same page again.
    imagePage_ = page_;
    imageZoom_ = zoom_;
    return image_;
}

void TfrmReportPreview::showPage(int page) {
    // Callers pass page_ - 1, page_ + 1 or pageCount() - 1 unchecked. An empty report is handled
    // apart because its last page would be -1, and clamp needs an upper bound no lower than the
    // lower one.
    if (report_.pageCount() == 0)
        page = 0;
    else
        page = std::clamp(page, 0, report_.pageCount() - 1);
    page_ = page;
    updateState();
}

void TfrmReportPreview::setZoom(double zoom) {
    zoom_ = zoom;
    updateState();
}

void TfrmReportPreview::updateState() {
    const int count = report_.pageCount();
    lblPage->setText(count == 0 ? QStringLiteral("没有内容")
                                : QStringLiteral("第 %1 页 / 共 %2 页").arg(page_ + 1).arg(count));
    actFirst->setEnabled(page_ > 0);
    actPrior->setEnabled(page_ > 0);
    actNext->setEnabled(page_ + 1 < count);
    actLast->setEnabled(page_ + 1 < count);
    actPrint->setEnabled(count > 0);
    actSavePdf->setEnabled(count > 0);
    actZoomIn->setEnabled(zoom_ < kZoomSteps[std::size(kZoomSteps) - 1] - 1e-9);
    actZoomOut->setEnabled(zoom_ > kZoomSteps[0] + 1e-9);
    QSize size(400, 300);
    if (count > 0) {
        const QSizeF mm = report_.paperSize(page_);
        size = QSize(int(std::ceil(mm.width() / 25.4 * 96 * zoom_)) + 40,
                     int(std::ceil(mm.height() / 25.4 * 96 * zoom_)) + 30);
    }
    pageView->resize(size);
    pageView->update();
}

void TfrmReportPreview::printReport() {
    QPrinter printer(QPrinter::HighResolution);
    PrepareReportPrinter(printer, report_);
    printer.setDocName(windowTitle());
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("打印"));
    dialog.setMinMax(1, report_.pageCount());
    if (dialog.exec() != QDialog::Accepted)
        return;
    int from = 0, to = report_.pageCount() - 1;
    if (printer.printRange() == QPrinter::PageRange) {
        // The dialog counts pages from 1 and the report from 0, so a range of 3 to 5 becomes 2 to
        // 4. Both ends are kept inside the report.
        from = std::max(0, printer.fromPage() - 1);
        to = std::min(to, printer.toPage() - 1);
    }
    // Puts the origin at the corner of the paper instead of the corner of the printable area.
    printer.setFullPage(true);
    report_.print(printer, from, to);
}

void TfrmReportPreview::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_PageDown:
        showPage(page_ + 1);
        return;
    case Qt::Key_PageUp:
        showPage(page_ - 1);
        return;
    case Qt::Key_Home:
        showPage(0);
        return;
    case Qt::Key_End:
        showPage(report_.pageCount() - 1);
        return;
    // Other keys go on to QDialog, which closes the window on Esc.
    default:
        QDialog::keyPressEvent(event);
    }
}

} // namespace kel
