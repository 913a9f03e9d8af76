#include "portrait/PortraitCrop.h"

#include "common/DriverPictures.h"
#include "common/SaveFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include <opencv2/core/ocl.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <memory>
#include <mutex>

namespace portrait {

namespace {

const char* const kCascadeName = "haarcascade_frontalface_default.xml";

// Detection works on a picture no larger than this; faces are found as well and much faster.
constexpr int kDetectSide = 1000;

} // namespace

QString fullPicture() {
    return kel::NewestDriverPicture(QDir::currentPath());
}

QImage readPicture(const QString& path, QString* error) {
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull())
        *error = QStringLiteral("无法读取照片文件%1：%2")
                     .arg(QDir::toNativeSeparators(path), reader.errorString());
    return image;
}

bool findFaces(const QImage& picture, QVector<QRect>* faces, QString* error) {
    static std::mutex lock;
    static std::unique_ptr<cv::CascadeClassifier> cascade;
    std::lock_guard guard(lock);
    if (!cascade) {
        // The program folder may bring its own copy; else the one of opencv-data.
        QStringList candidates;
        if (QCoreApplication::instance())
            candidates << QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                              QLatin1String(kCascadeName);
        candidates << QStringLiteral(KEL_FACE_CASCADE_DIR "/") + QLatin1String(kCascadeName);
        for (const QString& c : candidates) {
            if (!QFileInfo::exists(c))
                continue;
            auto loaded = std::make_unique<cv::CascadeClassifier>();
            if (loaded->load(QFile::encodeName(c).toStdString())) {
                cascade = std::move(loaded);
                break;
            }
        }
        if (!cascade) {
            *error = QStringLiteral("无法加载人脸识别数据%1").arg(QLatin1String(kCascadeName));
            return false;
        }
    }
    // One small picture gains nothing from a graphics card, and OpenCV's OpenCL path would load
    // the machine's OpenCL drivers into the program (seconds on some machines, a crash on a
    // broken one). The setting is per thread, so it is made on the thread that detects.
    cv::ocl::setUseOpenCL(false);
    QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    double scale = 1.0;
    if (std::max(gray.width(), gray.height()) > kDetectSide) {
        gray = gray.scaled(kDetectSide, kDetectSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        scale = double(picture.width()) / gray.width();
    }
    const cv::Mat mat(gray.height(), gray.width(), CV_8UC1, const_cast<uchar*>(gray.constBits()),
                      size_t(gray.bytesPerLine()));
    cv::Mat equalized;
    cv::equalizeHist(mat, equalized);
    // A portrait's face takes a good part of the picture: small detections are background.
    const int minSide = std::max(24, std::min(gray.width(), gray.height()) / 8);
    std::vector<cv::Rect> found;
    cascade->detectMultiScale(equalized, found, 1.1, 6, 0, cv::Size(minSide, minSide));
    faces->clear();
    for (const cv::Rect& r : found)
        faces->append(
            QRect(int(r.x * scale), int(r.y * scale), int(r.width * scale), int(r.height * scale)));
    return true;
}

QRect portraitFrame(const QRect& face, const QSize& picture, int width, int height) {
    // The cascade's box runs from the brows to the chin; the portrait shows the hair above it
    // and the shoulders below, the face taking little more than a third of its height.
    double frameHeight = face.height() * 2.8;
    double frameWidth = frameHeight * width / height;
    const double fit =
        std::min({1.0, picture.width() / frameWidth, picture.height() / frameHeight});
    frameHeight *= fit;
    frameWidth *= fit;
    const double centerX = face.x() + face.width() / 2.0;
    double left = centerX - frameWidth / 2;
    double top = face.y() - face.height() * 0.75 * fit;
    left = std::clamp(left, 0.0, std::max(0.0, picture.width() - frameWidth));
    top = std::clamp(top, 0.0, std::max(0.0, picture.height() - frameHeight));
    return QRect(int(left), int(top), std::max(1, int(frameWidth)), std::max(1, int(frameHeight)))
        .intersected(QRect(QPoint(0, 0), picture));
}

bool writePortrait(const QImage& picture, const QRect& part, int width, int height,
                   int maxKilobytes, const QString& path, QString* error) {
    const QImage portrait =
        picture.copy(part)
            .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB888);
    QByteArray jpeg;
    for (int quality = 95; quality >= 20; quality -= 5) {
        jpeg.clear();
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (!portrait.save(&buffer, "JPEG", quality)) {
            *error = QStringLiteral("无法生成JPEG照片");
            return false;
        }
        if (maxKilobytes <= 0 || jpeg.size() <= qsizetype(maxKilobytes) * 1024)
            break;
    }
    // Even the lowest quality may not fit a very small limit: such a portrait is no portrait
    // the program accepts, and nothing is written.
    if (maxKilobytes > 0 && jpeg.size() > qsizetype(maxKilobytes) * 1024) {
        *error = QStringLiteral("照片压缩到最低质量仍有 %1 KB，超过 %2 KB 的上限")
                     .arg((jpeg.size() + 1023) / 1024)
                     .arg(maxKilobytes);
        return false;
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(jpeg) != jpeg.size() ||
        !kel::commitWhole(out)) {
        *error = QStringLiteral("无法写入照片文件%1").arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

} // namespace portrait
