#pragma once
// "手工剪切照片": the picture with a frame of fixed proportion that the operator drags out
// (pressing outside the frame) or moves (pressing inside it); OK keeps the framed part.

#include <QDialog>
#include <QImage>
#include <QRect>
#include <QWidget>

namespace portrait {

class CropView : public QWidget {
public:
    CropView(const QImage& picture, double aspect, QWidget* parent);
    // The frame in the picture's own pixels.
    QRect pictureFrame() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF clamped(QRectF frame) const;

    QImage shown_;        // the picture scaled to the view
    double scale_ = 1.0;  // view pixels per picture pixel
    double aspect_ = 1.0; // width / height of the frame
    QRectF frame_;        // in view pixels
    enum class Drag { None, Move, New } drag_ = Drag::None;
    QPointF anchor_;
    QPointF grabOffset_;
};

class ManualSelectDialog : public QDialog {
public:
    ManualSelectDialog(const QImage& picture, int width, int height, QWidget* parent = nullptr);
    QRect pictureFrame() const { return view_->pictureFrame(); }
    CropView* view() const { return view_; }

private:
    CropView* view_;
};

} // namespace portrait
