#pragma once
// Twebcam: the web camera behind the window "摄像头采集照片". It runs a GStreamer pipeline from
// the camera (v4l2src) or, when CapCfg.ini [Webcam] Source=test, from the test picture
// (videotestsrc), hands the newest frame to the window for its live picture, and takes a photo
// of the set size into the set file name with ".jpg" appended. Every method that fails throws
// Error with the reason; the camera is left as it was before the call.
//
// CapCfg.ini [Webcam]:
//   Source=camera|test   the video device (default) or the test picture
//   Device=/dev/video0   the video device (default /dev/video0)

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

#include <memory>

namespace kel {

class Twebcam {
public:
    Twebcam();
    ~Twebcam(); // stops the camera
    Twebcam(const Twebcam&) = delete;
    Twebcam& operator=(const Twebcam&) = delete;

    void StartCam(); // nothing when already running
    void StopCam();  // nothing when not running
    // The newest frame, cropped to the photo's proportions and scaled to the photo size, as
    // a JPEG at the file name + ".jpg"; the file is replaced only when the photo was taken.
    void TakePhoto();
    void SetPosition(int x, int y);         // where the live picture sits in its window
    void SetCaption(const QString& text);   // the live picture's caption
    void SetPicSize(int width, int height); // the photo's pixel size
    void SetFileName(const QString& pathWithoutExtension);

    bool running() const;
    QPoint position() const { return position_; }
    QString caption() const { return caption_; }
    QSize picSize() const { return picSize_; }
    QString fileName() const { return fileName_; }

    // The frame that arrived since the last call, or a null image; never waits.
    QImage takeFrame();

private:
    struct Pipeline;
    QImage newestFrame(bool wait);

    std::unique_ptr<Pipeline> pipeline_;
    QImage last_; // the newest frame the window has seen
    QPoint position_{10, 10};
    QString caption_;
    QSize picSize_{114, 156};
    QString fileName_;
};

} // namespace kel
