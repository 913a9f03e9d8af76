// The web camera window "摄像头采集照片" over GStreamer's test picture: its two states, the live
// picture, photos as "temp.jpg" of 114 x 156, failures that leave the buttons as they were,
// and the registration window's "摄像头采集照片" taking the photo back.

#include "../registration/RegistrationWindowSupport.h"
#include "DialogDriver.h"

#include "app/MenuWindows.h"
#include "capture/TForm1.h"
#include "capture/Twebcam.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

namespace kel::test {
namespace {

class WebcamTest : public RegistrationTest {
protected:
    void SetUp() override {
        RegistrationTest::SetUp();
        writeFile("CapCfg.ini", "[CaptureCfg]\nCapIndex=1\n[Webcam]\nSource=test\n");
    }
    static void click(QPushButton* button) {
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static QList<bool> states(const TForm1& w) {
        return {w.btnOpen->isEnabled(), w.btnTake->isEnabled(), w.btnClose->isEnabled(),
                w.btnExit->isEnabled()};
    }
    const QList<bool> stopped{true, false, false, true};
    const QList<bool> running{false, true, true, true};
    QImage temp() const { return QImage(path("temp.jpg"), "JPG"); }

    DialogDriver dialogs;
};

TEST_F(WebcamTest, OpenTakeTwoPhotosAndClose) {
    TForm1 w;
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("摄像头采集照片"));
    EXPECT_EQ(w.size(), QSize(454, 293));
    EXPECT_EQ(states(w), stopped);

    click(w.btnOpen);
    EXPECT_TRUE(msgs.recorded.isEmpty());
    EXPECT_EQ(states(w), running);
    EXPECT_TRUE(w.webcam().running());
    EXPECT_EQ(w.webcam().picSize(), QSize(114, 156));
    // The live picture comes from the camera while it runs.
    QTRY_VERIFY(!w.imgLive->pixmap().isNull());

    click(w.btnTake);
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, QString());
    EXPECT_EQ(msgs.recorded[0].text, QStringLiteral("照片已保存!"));
    EXPECT_EQ(temp().size(), QSize(114, 156));
    EXPECT_EQ(states(w), running);

    // The second photo replaces the first.
    writeFile("temp.jpg", "the first photo");
    click(w.btnTake);
    EXPECT_EQ(msgs.texts(), (QStringList{"照片已保存!", "照片已保存!"}));
    EXPECT_EQ(temp().size(), QSize(114, 156));
    EXPECT_FALSE(QDir(home()).exists("temp")); // the file name gets ".jpg", nothing else

    click(w.btnClose);
    EXPECT_EQ(states(w), stopped);
    EXPECT_FALSE(w.webcam().running());
    // Open again after a close.
    click(w.btnOpen);
    EXPECT_EQ(states(w), running);
    click(w.btnExit);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.webcam().running()); // released with the window
}

TEST_F(WebcamTest, ExitWithTheCameraRunningLeavesNoPhoto) {
    TForm1 w;
    w.show();
    click(w.btnOpen);
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.webcam().running());
    EXPECT_FALSE(QFile::exists(path("temp.jpg")));
    EXPECT_TRUE(msgs.recorded.isEmpty());
}

TEST_F(WebcamTest, FailuresAreShownAndTheButtonsKeepTheirState) {
    // A camera that is not there: the open fails, the window stays stopped.
    writeFile("CapCfg.ini", "[Webcam]\nDevice=/dev/kel-no-such-camera\n");
    TForm1 w;
    w.show();
    click(w.btnOpen);
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("错误"));
    // In the operator's words, not GStreamer's.
    writeFile("notacamera", "x");
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("/dev/kel-no-such-camera"), QStringLiteral("找不到该设备，请检查摄像头是否已连接")},
        {path("notacamera"), QStringLiteral("找不到该设备，请检查摄像头是否已连接")},
        {QStringLiteral("/dev/null"), QStringLiteral("该设备不是可用的摄像头，或不支持所需的图像格式")},
    };
    for (const auto& [device, cause] : cases) {
        writeFile("CapCfg.ini", ("[Webcam]\nDevice=" + device + "\n").toUtf8());
        msgs.clear();
        click(w.btnOpen);
        ASSERT_EQ(msgs.recorded.size(), 1);
        EXPECT_EQ(msgs.recorded[0].text, QStringLiteral("无法打开摄像头 %1：%2").arg(device, cause));
        EXPECT_EQ(states(w), stopped);
    }
    EXPECT_FALSE(w.webcam().running());

    // A photo that cannot be written: no "照片已保存!", the window stays running.
    writeFile("CapCfg.ini", "[Webcam]\nSource=test\n");
    msgs.clear();
    click(w.btnOpen);
    ASSERT_TRUE(QDir(home()).mkdir("temp.jpg"));
    click(w.btnTake);
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("错误"));
    EXPECT_TRUE(msgs.recorded[0].text.contains(QStringLiteral("temp.jpg")));
    EXPECT_EQ(states(w), running);
}

TEST_F(WebcamTest, TheRegistrationWindowTakesThePhotoBack) {
    installMenuWindows();
    auto w = openWindow();
    const QByteArray before = w->photo();
    struct Case {
        const char* name;
        bool take;
    };
    for (const Case c : {Case{"exit without a photo", false}, Case{"one photo", true}}) {
        SCOPED_TRACE(c.name);
        dialogs.onNextDialog([&](QWidget* modal) {
            auto* window = dynamic_cast<TForm1*>(modal);
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(window->parentWidget(), nullptr); // no owner
            click(window->btnOpen);
            if (c.take)
                click(window->btnTake);
            click(window->btnExit);
        });
        click(w->Button16);
        if (!c.take) {
            EXPECT_FALSE(QFile::exists(path("temp.jpg")));
            EXPECT_EQ(w->photo(), before);
            continue;
        }
        QFile file(path("temp.jpg"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(w->photo(), file.readAll());
        EXPECT_EQ(QImage::fromData(w->photo()).size(), QSize(114, 156));
    }
}

} // namespace
} // namespace kel::test
