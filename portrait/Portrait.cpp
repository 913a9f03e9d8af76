// libPortrait.so: the portrait of the certificate photo from the full picture a camera driver
// left. Exports with undecorated C names:
//   GetPortrait(path, height, width, maxKilobytes)  finds the one face in the full picture of
//       the current folder and writes the portrait around it to path
//   ManualSelect(path, height, width, maxKilobytes) the operator frames the portrait on the
//       picture at path; the portrait replaces that file
//   SelectErr()  the text of the last failure (GBK), valid until the next call
// Paths are in the file system's own encoding. The last argument (200 from Kel) is the largest
// portrait file in kilobytes: the JPEG quality is lowered from 95 until the file fits.

#include "portrait/ManualSelectDialog.h"
#include "portrait/PortraitCrop.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringEncoder>

#include <cstdint>
#include <exception>
#include <new>

namespace {

QString& lastError() {
    static QString text;
    return text;
}

std::uint8_t fail(const QString& text) {
    lastError() = text;
    return 0;
}

// File names come in the file system's own encoding, as the host's QFile gives them.
QString pathOf(const char* name) {
    return name ? QFile::decodeName(QByteArray(name)) : QString();
}

bool sizeIsSane(std::int32_t height, std::int32_t width) {
    return height > 0 && width > 0 && height <= 4000 && width <= 4000;
}

} // namespace

#define PORTRAIT_EXPORT extern "C" __attribute__((visibility("default")))

// Nothing thrown inside crosses into the host: a failure becomes a false result with its text.
template <typename F> std::uint8_t guarded(F&& work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return fail(QStringLiteral("内存不足，无法剪切照片"));
    } catch (const std::exception& e) {
        return fail(QStringLiteral("剪切照片时出错：") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return fail(QStringLiteral("剪切照片时出错"));
    }
}

static std::uint8_t getPortrait(const char* path, std::int32_t height, std::int32_t width,
                                std::int32_t maxKilobytes) {
    lastError().clear();
    const QString target = pathOf(path);
    if (target.isEmpty())
        return fail(QStringLiteral("没有给出照片文件名"));
    if (!sizeIsSane(height, width))
        return fail(QStringLiteral("照片尺寸%1×%2不正确").arg(width).arg(height));
    const QString source = portrait::fullPicture();
    if (source.isEmpty())
        return fail(QStringLiteral("文件夹%1中没有相机拍摄的照片")
                        .arg(QDir::toNativeSeparators(QDir::currentPath())));
    QString error;
    const QImage picture = portrait::readPicture(source, &error);
    if (picture.isNull())
        return fail(error);
    QVector<QRect> faces;
    if (!portrait::findFaces(picture, &faces, &error))
        return fail(error);
    if (faces.isEmpty())
        return fail(QStringLiteral("照片%1中没有找到人脸，请手工剪切")
                        .arg(QDir::toNativeSeparators(source)));
    if (faces.size() > 1)
        return fail(QStringLiteral("照片%1中有%2张人脸，请手工剪切")
                        .arg(QDir::toNativeSeparators(source))
                        .arg(faces.size()));
    const QRect frame = portrait::portraitFrame(faces.first(), picture.size(), width, height);
    if (!portrait::writePortrait(picture, frame, width, height, maxKilobytes, target, &error))
        return fail(error);
    return 1;
}

static std::uint8_t manualSelect(const char* path, std::int32_t height, std::int32_t width,
                                 std::int32_t maxKilobytes) {
    lastError().clear();
    const QString file = pathOf(path);
    if (file.isEmpty())
        return fail(QStringLiteral("没有给出照片文件名"));
    if (!sizeIsSane(height, width))
        return fail(QStringLiteral("照片尺寸%1×%2不正确").arg(width).arg(height));
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return fail(QStringLiteral("没有可以显示剪切窗口的界面"));
    QString error;
    const QImage picture = portrait::readPicture(file, &error);
    if (picture.isNull())
        return fail(error);
    portrait::ManualSelectDialog dialog(picture, width, height, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return fail(QStringLiteral("用户放弃了手工剪切"));
    const QRect frame = dialog.pictureFrame().intersected(picture.rect());
    if (frame.isEmpty())
        return fail(QStringLiteral("剪切框不在照片上"));
    if (!portrait::writePortrait(picture, frame, width, height, maxKilobytes, file, &error))
        return fail(error);
    return 1;
}

PORTRAIT_EXPORT std::uint8_t GetPortrait(const char* path, std::int32_t height, std::int32_t width,
                                         std::int32_t maxKilobytes) {
    return guarded([&] { return getPortrait(path, height, width, maxKilobytes); });
}

PORTRAIT_EXPORT std::uint8_t ManualSelect(const char* path, std::int32_t height, std::int32_t width,
                                          std::int32_t maxKilobytes) {
    return guarded([&] { return manualSelect(path, height, width, maxKilobytes); });
}

PORTRAIT_EXPORT const char* SelectErr() {
    static QByteArray gbk;
    gbk = QStringEncoder("GBK").encode(lastError());
    return gbk.constData();
}
