// The portrait library through the loader: the automatic crop of a real face photo (the
// simulated camera's picture, copied into the program folder at test time), the pictures it
// refuses, and the manual crop dialog driven with the mouse.

#include "CaptureTestSupport.h"
#include "DialogDriver.h"

#include "app/ProgramFolder.h"
#include "capture/CapOpe.h"
#include "common/PhotoCheck.h"
#include "portrait/PortraitCrop.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <dlfcn.h>

namespace kel::test {
namespace {

class PortraitTest : public CaptureTest {
protected:
    void SetUp() override {
        CaptureTest::SetUp();
        install(PORTRAIT_LIBRARY);
        face = QImage(QStringLiteral(FACE_PHOTO));
        ASSERT_FALSE(face.isNull());
    }
    void saveAs(const QImage& image, const char* name, const char* format) {
        ASSERT_TRUE(image.save(path(QString::fromLatin1(name)), format));
    }
    QImage face;
};

TEST_F(PortraitTest, CutsAHeadAndShouldersPortraitOfTheCertificateSizeAroundTheFace) {
    ASSERT_TRUE(QFile::copy(QStringLiteral(FACE_PHOTO), path("FullImg.JPG")));
    TCapOpe ope;
    capState().CutFile = path("temp.jpg");
    ASSERT_EQ(ope.Capture(), kCapSuccess);

    QImageReader reader(path("temp.jpg"));
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    const QImage portrait = reader.read();
    ASSERT_EQ(portrait.size(), QSize(114, 156));
    EXPECT_LE(QFile(path("temp.jpg")).size(), 200 * 1024);

    // The face is in it, once, centred, in its upper part, taking a good share of it.
    QVector<QRect> faces;
    QString error;
    ASSERT_TRUE(portrait::findFaces(portrait.scaled(342, 468), &faces, &error));
    ASSERT_EQ(faces.size(), 1);
    const QRect f(faces[0].x() / 3, faces[0].y() / 3, faces[0].width() / 3, faces[0].height() / 3);
    EXPECT_NEAR(f.center().x(), 57, 12);
    EXPECT_LT(f.center().y(), 78);
    EXPECT_GT(f.top(), 10); // room above for the hair
    EXPECT_GT(f.height(), 156 / 4);
    EXPECT_LT(f.height(), 156 * 2 / 3);
}

// Finding the face loads no OpenCL driver into the program: an office machine's graphics
// drivers have no business in a photo crop (and the leak checker trips over their storage).
TEST_F(PortraitTest, TheCropLoadsNoGraphicsDriver) {
    ASSERT_TRUE(QFile::copy(QStringLiteral(FACE_PHOTO), path("FullImg.JPG")));
    TCapOpe ope;
    capState().CutFile = path("temp.jpg");
    ASSERT_EQ(ope.Capture(), kCapSuccess);
    EXPECT_EQ(dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_NOLOAD), nullptr);
}

// A new program folder's photo size accepts the portrait its cameras cut, also as a file.
TEST_F(PortraitTest, TheCutPortraitFitsANewProgramFoldersPhotoSize) {
    QFile::remove(path("main.ini"));
    PrepareProgramFolder(home());
    ASSERT_TRUE(QFile::copy(QStringLiteral(FACE_PHOTO), path("FullImg.JPG")));
    TCapOpe ope;
    capState().CutFile = path("temp.jpg");
    ASSERT_EQ(ope.Capture(), kCapSuccess);
    EXPECT_TRUE(checkPic(path("temp.jpg")));
}

// A limit even the lowest quality cannot meet is a failure with its reason, and no file.
TEST_F(PortraitTest, APortraitOverItsLimitAtTheLowestQualityIsRefused) {
    QImage noise(114, 156, QImage::Format_RGB888);
    quint32 seed = 1;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            noise.setPixel(x, y, seed >> 8);
        }
    QString error;
    EXPECT_FALSE(portrait::writePortrait(noise, noise.rect(), 114, 156, 1, path("p.jpg"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("超过 1 KB 的上限"))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(path("p.jpg")));
    EXPECT_TRUE(portrait::writePortrait(noise, noise.rect(), 114, 156, 200, path("p.jpg"), &error));
    EXPECT_LE(QFile(path("p.jpg")).size(), 200 * 1024);
}

// A folder whose name GBK cannot write takes the portrait like any other.
TEST_F(PortraitTest, APortraitIsWrittenIntoAFolderNamedOutsideGbk) {
    ASSERT_TRUE(QFile::copy(QStringLiteral(FACE_PHOTO), path("FullImg.JPG")));
    const QString folder = path(QStringLiteral("照片😀한"));
    ASSERT_TRUE(QDir().mkpath(folder));
    TCapOpe ope;
    capState().CutFile = folder + QStringLiteral("/temp.jpg");
    ASSERT_EQ(ope.Capture(), kCapSuccess);
    EXPECT_EQ(QImage(capState().CutFile).size(), QSize(114, 156));
}

TEST_F(PortraitTest, TakesTheNewestOfThePicturesTheDriversLeft) {
    QImage plain(640, 480, QImage::Format_RGB888);
    plain.fill(Qt::gray);
    saveAs(plain, "fullimg.bmp", "BMP"); // an older capture of another driver, no face
    ASSERT_TRUE(QFile::copy(QStringLiteral(FACE_PHOTO), path("FullImg.JPG")));
    QFile old(path("fullimg.bmp"));
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                QFileDevice::FileModificationTime));
    old.close();
    TCapOpe ope;
    capState().CutFile = path("temp.jpg");
    EXPECT_EQ(ope.Capture(), kCapSuccess);
}

TEST_F(PortraitTest, APictureWithoutExactlyOneReadableFaceFailsWithItsReasonAndWritesNothing) {
    QImage gradient(800, 600, QImage::Format_RGB888);
    for (int y = 0; y < gradient.height(); ++y)
        for (int x = 0; x < gradient.width(); ++x)
            gradient.setPixel(x, y, qRgb(x % 256, y % 256, 128));
    QImage twoFaces(face.width() * 2, face.height(), QImage::Format_RGB888);
    {
        QPainter p(&twoFaces);
        p.drawImage(0, 0, face);
        p.drawImage(face.width(), 0, face);
    }
    struct Case {
        const char* name;
        std::function<void()> make;
        QString reason;
    };
    const Case cases[] = {
        {"no picture", [] {}, QStringLiteral("中没有相机拍摄的照片")},
        {"no face", [&] { saveAs(gradient, "FullImg.BMP", "BMP"); },
         QStringLiteral("中没有找到人脸，请手工剪切")},
        {"two faces", [&] { saveAs(twoFaces, "FullImg.BMP", "BMP"); },
         QStringLiteral("中有2张人脸，请手工剪切")},
        {"not a picture", [&] { writeFile("FullImg.BMP", "BM this is no bitmap"); },
         QStringLiteral("无法读取照片文件")},
        {"cut short",
         [&] {
             QFile f(QStringLiteral(FACE_PHOTO));
             ASSERT_TRUE(f.open(QIODevice::ReadOnly));
             writeFile("FullImg.JPG", f.read(300));
         },
         QStringLiteral("无法读取照片文件")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"FullImg.BMP", "FullImg.JPG"})
            QFile::remove(path(QString::fromLatin1(name)));
        c.make();
        TCapOpe ope;
        capState().CutFile = path("temp.jpg");
        const QString result = ope.Capture(); // no driver: straight to the crop
        EXPECT_TRUE(result.contains(c.reason)) << result.toStdString();
        EXPECT_FALSE(QFile::exists(path("temp.jpg")));
    }
}

TEST_F(PortraitTest, ManualCropKeepsTheFrameTheOperatorDrewOverThePicture) {
    ASSERT_TRUE(QFile::copy(QStringLiteral(FACE_PHOTO), path("FullImg.JPG")));
    TCapOpe ope;
    capState().CutFile = path("FullImg.JPG");
    DialogDriver dialogs;
    QRect framed;
    dialogs.onNextDialog([&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("手工剪切照片"));
        QWidget* view = dialog->findChild<QWidget*>("CropView");
        ASSERT_NE(view, nullptr);
        // The 512-pixel picture is shown at 480: drag a new frame 300 view pixels high.
        QTest::mousePress(view, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseMove(view, QPoint(60, 200));
        QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(60, 320));
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    });
    ASSERT_EQ(ope.ManualCut(), kCapSuccess);
    const QImage result(path("FullImg.JPG"), "JPEG");
    ASSERT_EQ(result.size(), QSize(114, 156));

    // What the frame (20, 20) 219 x 300 in view pixels holds of the picture.
    const double scale = 480.0 / 512.0;
    const QRect expected =
        QRectF(20 / scale, 20 / scale, 300 * 114.0 / 156.0 / scale, 300 / scale).toRect();
    const QImage reference = face.copy(expected)
                                 .scaled(114, 156, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                 .convertToFormat(QImage::Format_RGB888);
    const QImage got = result.convertToFormat(QImage::Format_RGB888);
    double difference = 0;
    for (int y = 0; y < 156; ++y)
        for (int x = 0; x < 114; ++x)
            difference += std::abs(qGray(got.pixel(x, y)) - qGray(reference.pixel(x, y)));
    EXPECT_LT(difference / (114 * 156), 6.0);

    // Cancel leaves the file as it is.
    const QByteArray before = [&] {
        QFile f(path("FullImg.JPG"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    dialogs.onNextDialog([](QWidget* dialog) {
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
    });
    EXPECT_EQ(ope.ManualCut(), QStringLiteral("用户放弃了手工剪切"));
    QFile after(path("FullImg.JPG"));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}

} // namespace
} // namespace kel::test
