/*
 * Shows live web camera frames in a fixed-size dialog and saves one as the photo. Opening starts
 * the camera and then a timer, whose ticks pull the latest frame from webcam_ into imgLive.
 * Closing the camera or ending the dialog stops the timer first and the camera after it.
 * setRunning keeps the buttons in step, so a photo can only be taken between opening and closing.
 */
#include "capture/TForm1.h"

#include "capture/Twebcam.h"
#include "common/AppPaths.h"
#include "common/Messages.h"
#include "common/SlotGuard.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

namespace kel {

namespace {
const QString kCaption = QStringLiteral("摄像头采集照片");
// The live picture's frame in the window, left of the buttons.
constexpr QSize kLiveSize(320, 240);
} // namespace

TForm1::TForm1(QWidget* parent) : QDialog(parent), webcam_(std::make_unique<Twebcam>()) {
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(kCaption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(454, 293);

    imgLive = new QLabel(this);
    imgLive->setObjectName(QStringLiteral("imgLive"));
    imgLive->setGeometry(QRect(QPoint(10, 10), kLiveSize));
    imgLive->setAlignment(Qt::AlignCenter);
    imgLive->setFrameShape(QFrame::Box);
    imgLive->setStyleSheet(QStringLiteral("QLabel { background-color: black; color: white; }"));

    // Rows are 40 pixels apart from y = 10, so row 3 sits at y = 130. Without auto-default, Enter
    // does not press whichever button has the focus.
    auto button = [this](const QString& text, const char* name, int row) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(344, 10 + row * 40, 100, 30);
        b->setAutoDefault(false);
        return b;
    };
    btnOpen = button(QStringLiteral("打开摄像头"), "btnOpen", 0);
    btnTake = button(QStringLiteral("拍照保存"), "btnTake", 1);
    btnClose = button(QStringLiteral("关闭摄像头"), "btnClose", 2);
    btnExit = button(QStringLiteral("退出"), "btnExit", 3);

    frames_ = new QTimer(this);
    // 40 ms between ticks gives at most 25 pictures a second. The timer is started only by
    // btnOpenClick.
    frames_->setInterval(40);
    connect(frames_, &QTimer::timeout, this, [this] { showFrame(); });

    connect(btnOpen, &QPushButton::clicked, this, [this] { guard([this] { btnOpenClick(); }); });
    connect(btnTake, &QPushButton::clicked, this, [this] { guard([this] { btnTakeClick(); }); });
    connect(btnClose, &QPushButton::clicked, this, [this] { guard([this] { btnCloseClick(); }); });
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    setRunning(false);
}

// Defined here because the header only declares Twebcam, and unique_ptr needs the full type to
// delete it.
TForm1::~TForm1() = default;

void TForm1::setRunning(bool running) {
    btnOpen->setEnabled(!running);
    btnTake->setEnabled(running);
    btnClose->setEnabled(running);
}

void TForm1::btnOpenClick() {
    webcam_->SetPosition(10, 10);
    webcam_->SetPicSize(114, 156);
    webcam_->SetCaption(kCaption);
    // If this throws, the lines below are skipped: the timer stays off and the open button stays
    // enabled for another try.
    webcam_->StartCam();
    imgLive->move(webcam_->position());
    imgLive->setToolTip(webcam_->caption());
    frames_->start();
    setRunning(true);
}

void TForm1::btnTakeClick() {
    // The name is handed over without an extension.
    webcam_->SetFileName(AppFile(QStringLiteral("temp")));
    webcam_->TakePhoto();
    ShowInfo(QStringLiteral("照片已保存!"));
}

void TForm1::btnCloseClick() {
    frames_->stop();
    webcam_->StopCam();
    imgLive->clear();
    setRunning(false);
}

void TForm1::showFrame() {
    const QImage frame = webcam_->takeFrame();
    // A null frame leaves the previous picture standing, so the view does not flicker to black
    // between frames.
    if (!frame.isNull())
        imgLive->setPixmap(QPixmap::fromImage(frame.scaled(
            imgLive->contentsRect().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// The exit button arrives here through reject. The camera may never have been opened, so StopCam
// is also called with nothing running.
void TForm1::done(int result) {
    frames_->stop();
    webcam_->StopCam();
    imgLive->clear();
    setRunning(false);
    QDialog::done(result);
}

void ShowForm1() {
    TForm1 frm;
    frm.exec();
}

} // namespace kel
