/*
 * Lets the operator place a crop frame of fixed proportion over a picture and accept or cancel it.
 * The view shows a copy of the picture scaled to a bounded size, and the frame is kept in the
 * coordinates of that copy; pictureFrame() alone converts it back to picture pixels. A mouse press
 * chooses between moving the frame and drawing a new one, moves update it through clamped(), and
 * the release ends the drag. Nothing here cuts the picture.
 */
#include "portrait/ManualSelectDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace portrait {

namespace {
constexpr int kMaxViewWidth = 640;
constexpr int kMaxViewHeight = 480;
constexpr double kMinFrameHeight = 12;
} // namespace

CropView::CropView(const QImage& picture, double aspect, QWidget* parent)
    : QWidget(parent), aspect_(aspect) {
    setObjectName(QStringLiteral("CropView"));
    shown_ = picture.scaled(kMaxViewWidth, kMaxViewHeight, Qt::KeepAspectRatio,
                            Qt::SmoothTransformation);
    // One factor serves both axes because the scaling keeps the aspect ratio. A picture of zero
    // width gets 1.0, so pictureFrame() never divides by zero.
    scale_ = picture.width() > 0 ? double(shown_.width()) / picture.width() : 1.0;
    setFixedSize(shown_.size());
    setCursor(Qt::CrossCursor);
    // A first frame in the middle, four fifths of the height, for the operator to move.
    double h = shown_.height() * 0.8;
    double w = h * aspect_;
    // With a wide proportion the width is the limit, so the height is derived again from it.
    if (w > shown_.width()) {
        w = shown_.width();
        h = w / aspect_;
    }
    frame_ = QRectF((shown_.width() - w) / 2, (shown_.height() - h) / 2, w, h);
}

// Undoes the display scaling: a 1280x960 picture is shown at 640x480 (scale 0.5), so a frame at
// (176, 48) of 288x384 becomes (352, 96) of 576x768. toRect() rounds to whole pixels.
QRect CropView::pictureFrame() const {
    return QRectF(frame_.x() / scale_, frame_.y() / scale_, frame_.width() / scale_,
                  frame_.height() / scale_)
        .toRect();
}

QRectF CropView::clamped(QRectF frame) const {
    // Never larger than the picture, always inside it, always of the frame's proportion.
    if (frame.width() > shown_.width()) {
        frame.setWidth(shown_.width());
        frame.setHeight(shown_.width() / aspect_);
    }
    // Runs after the width check and can only shrink the frame further, so the width limit still
    // holds.
    if (frame.height() > shown_.height()) {
        frame.setHeight(shown_.height());
        frame.setWidth(shown_.height() * aspect_);
    }
    // std::clamp needs an upper bound not below the lower; the max with 0.0 keeps that true if
    // rounding leaves the frame a hair wider than the picture.
    frame.moveLeft(std::clamp(frame.left(), 0.0, std::max(0.0, shown_.width() - frame.width())));
    frame.moveTop(std::clamp(frame.top(), 0.0, std::max(0.0, shown_.height() - frame.height())));
    return frame;
}

void CropView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, shown_);
    // Outside the frame dimmed, the frame outlined.
    const QColor dim(0, 0, 0, 110);
    const QRectF all = rect();
    p.fillRect(QRectF(all.left(), all.top(), all.width(), frame_.top()), dim);
    p.fillRect(QRectF(all.left(), frame_.bottom(), all.width(), all.bottom() - frame_.bottom()),
               dim);
    // The side bands span only the frame's height: overlapping the translucent top and bottom
    // bands would darken the corners twice.
    p.fillRect(QRectF(all.left(), frame_.top(), frame_.left(), frame_.height()), dim);
    p.fillRect(QRectF(frame_.right(), frame_.top(), all.right() - frame_.right(), frame_.height()),
               dim);
    p.setPen(QPen(Qt::yellow, 2));
    p.drawRect(frame_);
}

void CropView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF at = event->position();
    if (frame_.contains(at)) {
        drag_ = Drag::Move;
        // Keeps the grabbed point under the cursor, instead of the frame's corner jumping to it.
        grabOffset_ = at - frame_.topLeft();
    } else {
        drag_ = Drag::New;
        anchor_ = at;
    }
}

void CropView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    if (drag_ == Drag::Move) {
        QRectF f = frame_;
        f.moveTopLeft(at - grabOffset_);
        frame_ = clamped(f);
    } else if (drag_ == Drag::New) {
        // The frame's height follows the drag; its width follows from the proportion.
        const double h = std::max(kMinFrameHeight, std::abs(at.y() - anchor_.y()));
        const double w = h * aspect_;
        // The frame grows from the anchor towards the cursor. With aspect 0.75, a drag from (100,
        // 100) to (50, 300) gives 150x200 at left -50, which clamped() shifts to 0 without
        // resizing.
        const double left = at.x() >= anchor_.x() ? anchor_.x() : anchor_.x() - w;
        const double top = at.y() >= anchor_.y() ? anchor_.y() : anchor_.y() - h;
        frame_ = clamped(QRectF(left, top, w, h));
    } else {
        return;
    }
    update();
}

void CropView::mouseReleaseEvent(QMouseEvent* event) {
    // Applies the final position while drag_ is still set; resetting it first would make this call
    // do nothing.
    mouseMoveEvent(event);
    drag_ = Drag::None;
}

ManualSelectDialog::ManualSelectDialog(const QImage& picture, int width, int height,
                                       QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ManualSelectDialog"));
    setWindowTitle(QStringLiteral("手工剪切照片"));
    // The cast avoids integer division, which would turn 3:4 into 0; height must not be zero.
    view_ = new CropView(picture, double(width) / height, this);
    auto* hint = new QLabel(
        QStringLiteral("在照片上拖出剪切框，或拖动剪切框移动它；确定后按框内部分剪切照片。"), this);
    hint->setWordWrap(true);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(view_, 0, Qt::AlignCenter);
    layout->addLayout(buttons);
}

} // namespace portrait
