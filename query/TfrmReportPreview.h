#pragma once
// The preview window "打印预览": one page of a laid-out report at a time, drawn when it is
// shown, so the first of a thousand certificates appears at once and the window holds one
// page image however long the report is. From here the operator prints (printer dialog) or
// saves the whole report as a PDF file.

#include <QDialog>
#include <QImage>

class QAction;
class QLabel;
class QScrollArea;
class QToolBar;

namespace kel {
namespace report {
class Report;
}

class TfrmReportPreview : public QDialog {
    Q_OBJECT
public:
    explicit TfrmReportPreview(report::Report& report, QWidget* parent = nullptr);

    QToolBar* toolBar;
    QAction* actFirst;
    QAction* actPrior;
    QAction* actNext;
    QAction* actLast;
    QAction* actZoomIn;
    QAction* actZoomOut;
    QAction* actPrint;
    QAction* actSavePdf;
    QAction* actClose;
    QLabel* lblPage;
    QScrollArea* scrollArea;
    QWidget* pageView;

    int currentPage() const { return page_; }
    double zoom() const { return zoom_; }
    // The image of the page shown (drawn on demand).
    const QImage& pageImage();

    void showPage(int page);
    void setZoom(double zoom);
    void printReport();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateState();

    report::Report& report_;
    int page_ = 0;
    double zoom_ = 1.0;
    QImage image_;
    int imagePage_ = -1;
    double imageZoom_ = 0;
};

} // namespace kel
