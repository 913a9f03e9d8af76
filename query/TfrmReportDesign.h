#pragma once
// The template editor ("打印设计"): the certificate template on its page with the current
// data. The operator picks an object with the mouse, moves it by dragging or with the arrow
// keys (0.1 mm a press; with Shift the keys change its size), drags its corner handle to
// resize it, edits its text and font, and saves the template back to its file. Only what was
// changed is rewritten in the file; with nothing changed the file stays byte for byte.

#include "query/report/Report.h"

#include <QDialog>
#include <QMap>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace kel {

class TfrmReportDesign : public QDialog {
    Q_OBJECT
public:
    TfrmReportDesign(report::Report& report, const QString& templateFile,
                     QWidget* parent = nullptr);

    QWidget* canvas;
    QScrollArea* scrollArea;
    QLabel* lblObject;
    QDoubleSpinBox* spnLeft;
    QDoubleSpinBox* spnTop;
    QDoubleSpinBox* spnWidth;
    QDoubleSpinBox* spnHeight;
    QPlainTextEdit* mmoText;
    QComboBox* cbbFont;
    QDoubleSpinBox* spnFontSize;
    QPushButton* btnSave;
    QPushButton* btnClose;

    // The canvas point (widget pixels) of a paper position in millimetres.
    QPoint canvasPoint(const QPointF& mm) const;
    // The selected object's name (empty when none).
    QString selectedName() const;
    bool modified() const { return !edits_.isEmpty(); }

    // "保存": writes the changed attributes into the template file.
    void btnSaveClick();

protected:
    // Closing (关闭, the window's close box, Esc) offers to save unsaved changes.
    void reject() override;

private:
    friend class DesignCanvas;
    struct Selection {
        report::ReportObject* object = nullptr;
        double bandX = 0, bandY = 0; // px at 96 dpi
    };
    Selection hitTest(const QPointF& canvasPx) const;
    QRectF objectRect(const Selection& s) const; // canvas pixels
    void select(const Selection& s);
    void moveSelected(double dx, double dy, double dw, double dh); // px at 96 dpi
    void recordGeometry();
    void record(const QString& attribute, const QString& value);
    void loadPanel();
    void panelGeometryChanged();
    void panelTextChanged();
    void panelFontChanged();
    bool askToSave();

    report::Report& report_;
    QString file_;
    QByteArray original_;
    bool comma_ = false;
    Selection selected_;
    // object name → attribute → new value
    QMap<QString, QMap<QString, QString>> edits_;
    bool loading_ = false;
};

} // namespace kel
