#pragma once
// "摄像头采集照片": the web camera window. It opens the camera with its live picture, takes the
// photo as "temp.jpg" in the program folder (the registration window takes it from there) and
// closes the camera; the camera is released with the window.

#include <QDialog>

#include <memory>

class QLabel;
class QPushButton;
class QTimer;

namespace kel {

class Twebcam;

class TForm1 : public QDialog {
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    QPushButton* btnOpen;  // "打开摄像头"
    QPushButton* btnTake;  // "拍照保存"
    QPushButton* btnClose; // "关闭摄像头"
    QPushButton* btnExit;  // "退出"
    QLabel* imgLive;       // the live picture

    Twebcam& webcam() { return *webcam_; }

protected:
    void done(int result) override; // however the window ends, the camera stops with it

private:
    void btnOpenClick();
    void btnTakeClick();
    void btnCloseClick();
    void showFrame();
    void setRunning(bool running);

    std::unique_ptr<Twebcam> webcam_;
    QTimer* frames_;
};

// The registration window's "摄像头采集照片": the window, modal, with no owner.
void ShowForm1();

} // namespace kel
