// The capture window driven through its buttons, over the real Canon driver with its simulated
// camera and a stand-in portrait library: opening, capture, the crops and the save question,
// the preview, and what the registration window gets back.

#include "CaptureTestSupport.h"
#include "DialogDriver.h"

#include "capture/CapOpe.h"
#include "capture/TFrm_CapPic.h"

#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace kel::test {
namespace {

// Clicks through the capture window as a user would and checks the button states, the messages and
// temp.jpg, the photo that goes back to the caller. A test first writes the configuration, then
// creates the window and opens the simulated camera. The driver's dialogs are answered through
// DialogDriver, the window's own questions through answers queued in msgs. Both have to be set up
// before the click that raises them. The portrait library is a fake that logs its calls and can be
// told to fail.
class CapPicWindowTest : public CaptureTest {
protected:
    void SetUp() override {
        CaptureTest::SetUp();
        install(SNAPLET_LIBRARY);
        install(FAKE_PORTRAIT);
    }
    // The extra text is appended behind the [Canon] section, so lines such as Fail=... belong to
    // that section without a heading of their own.
    void useSimulatedCamera(const QString& more = {}) {
        writeCapCfg(QStringLiteral("[CaptureCfg]\nCapIndex=1\n[Canon]\nCamera=simulated\n") + more);
    }
    void click(QPushButton* button) {
        // A simulated click on a disabled button does nothing, so without this check a test could
        // go on as if the click had worked. The assertion leaves only this helper; the test itself
        // continues.
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Opens the camera with the first camera of the driver's list.
    void openCamera(TFrm_CapPic& w) {
        dialogs.onNextDialog([](QWidget* dialog) {
            QTest::mouseClick(dialog->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
        });
        click(w.Btn_CapOpen);
    }
    QByteArray temp() const {
        QFile f(path("temp.jpg"));
        // The marker tells a missing photo from one that exists but is empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    // The order of this list is the key to the states below: open, close camera, capture,
    // settings, manual crop, preview, close window.
    static QList<bool> states(const TFrm_CapPic& w) {
        return {w.Btn_CapOpen->isEnabled(), w.Btn_CloseCap->isEnabled(), w.Btn_CapPic->isEnabled(),
                w.Btn_SaveCfg->isEnabled(), w.Btn_CutCap->isEnabled(),   w.Btn_View->isEnabled(),
                w.Btn_Close->isEnabled()};
    }
    // Before the camera is open, only opening it and closing the window are possible. Once it is
    // open, everything but opening it again is.
    const QList<bool> closedState{true, false, false, false, false, false, true};
    const QList<bool> openedState{false, true, true, true, true, true, true};

    DialogDriver dialogs;
};

TEST_F(CapPicWindowTest, AFailedOpenEnablesCaptureWhichAsksToOpenTheCameraFirst) {
    useSimulatedCamera(QStringLiteral("Fail=CDOpenSource:0x02000080\n"));
    // A photo left by an earlier session must not be taken for the new one, so the window has to
    // remove it before the user does anything.
    writeFile("temp.jpg", "left from before");
    TFrm_CapPic w;
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("数码相机采集照片"));
    EXPECT_FALSE(QFile::exists(path("temp.jpg"))); // no photo goes back unless taken now
    EXPECT_EQ(states(w), closedState);

    openCamera(w);
    EXPECT_TRUE(msgs.recorded.isEmpty()); // a failed open says nothing
    EXPECT_FALSE(capState().CamOpened);
    // A failed open differs from the closed state: capture and manual crop are enabled, while
    // closing the camera, the settings and the preview are not. Capture therefore has to check for
    // itself that a camera is open, as the next click shows.
    EXPECT_EQ(states(w), (QList<bool>{true, false, true, false, true, false, true}));

    click(w.Btn_CapPic);
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("错误"));
    EXPECT_EQ(msgs.recorded[0].text, QStringLiteral("先打开相机"));
    EXPECT_FALSE(QFile::exists(path("temp.jpg")));
}

TEST_F(CapPicWindowTest, CaptureCropsAndKeepsThePortraitOnlyWhenTheSaveIsConfirmed) {
    useSimulatedCamera();
    TFrm_CapPic w;
    w.show();
    openCamera(w);
    ASSERT_TRUE(capState().CamOpened);
    EXPECT_EQ(states(w), openedState);

    // The question comes up during the click, so its answer has to be queued beforehand. The first
    // round declines and the second confirms, both with the same open camera.
    msgs.queueAnswer(false);
    click(w.Btn_CapPic);
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("保存相片"));
    EXPECT_EQ(msgs.recorded[0].text, QStringLiteral("确认保存相片吗？"));
    EXPECT_EQ(msgs.recorded[0].buttons, MsgButtons::OkCancel);
    EXPECT_FALSE(QFile::exists(path("temp.jpg"))); // declined: no photo goes back
    // The driver left its full picture in the program folder.
    EXPECT_TRUE(QFile::exists(path("FullImg.JPG")));
    EXPECT_TRUE(QFile::exists(path("FullImg.BMP")));

    msgs.queueAnswer(true);
    click(w.Btn_CapPic);
    EXPECT_EQ(temp(), QByteArray("portrait found automatically"));
    // The automatic crop is given temp.jpg itself, the same file that then holds the portrait.
    // That is why declining has to delete it.
    EXPECT_TRUE(fakeCalls("libPortrait.so")
                    .contains(QStringLiteral("GetPortrait(%1,156,114,200)").arg(path("temp.jpg"))));
}

TEST_F(CapPicWindowTest, AManualCropIsSavedAsTempJpgOnlyOnOk) {
    useSimulatedCamera();
    // The picture is put in the folder by hand: the manual crop works on the file it finds, and no
    // capture is needed first.
    writeFile("FullImg.JPG", "full picture");
    TFrm_CapPic w;
    w.show();
    openCamera(w);

    msgs.queueAnswer(false);
    click(w.Btn_CutCap);
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].text, QStringLiteral("确认保存相片吗？"));
    EXPECT_FALSE(QFile::exists(path("temp.jpg")));

    msgs.queueAnswer(true);
    click(w.Btn_CutCap);
    EXPECT_EQ(temp(), QByteArray("portrait chosen by hand"));
    EXPECT_TRUE(fakeCalls("libPortrait.so")
                    .contains(QStringLiteral("ManualSelect(%1)").arg(path("FullImg.JPG"))));

    // From here on the fake refuses the crop. The last check shows that a failed crop leaves the
    // photo saved before it untouched.
    fakeSet("libPortrait.so", "ManualSelect", false, "cancelled");
    msgs.clear();
    click(w.Btn_CutCap);
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].text, QStringLiteral("手工剪切没有成功"));
    EXPECT_EQ(temp(), QByteArray("portrait chosen by hand"));
}

// After a Kodak shot (a bitmap) an earlier Canon picture may still lie in the folder: the
// manual crop frames the newest, as the automatic crop does; with none it says so.
TEST_F(CapPicWindowTest, AManualCropFramesTheNewestShotOfAnyCamera) {
    useSimulatedCamera();
    TFrm_CapPic w;
    w.show();
    openCamera(w);
    // No shot lies in the folder yet, so the window must say so and must not call the library at
    // all.
    click(w.Btn_CutCap);
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("没有相机拍摄的照片，请先采集照片")});
    EXPECT_FALSE(fakeCalls("libPortrait.so").contains(QStringLiteral("ManualSelect")));

    writeFile("FullImg.JPG", "the previous applicant");
    QFile old(path("FullImg.JPG"));
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    // The older picture is set back 600 seconds because two files written one right after the
    // other could carry the same time, and the choice of the newest would be left to chance. The
    // file has to be open for setFileTime to work.
    ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addSecs(-600),
                                QFileDevice::FileModificationTime));
    old.close();
    writeFile("fullimg.bmp", "this applicant");
    msgs.clear();
    msgs.queueAnswer(true);
    click(w.Btn_CutCap);
    EXPECT_TRUE(fakeCalls("libPortrait.so")
                    .contains(QStringLiteral("ManualSelect(%1)").arg(path("fullimg.bmp"))));
    EXPECT_EQ(temp(), QByteArray("portrait chosen by hand"));
}

TEST_F(CapPicWindowTest, AFailedCaptureOrCropAsksForTheManualCrop) {
    useSimulatedCamera(QStringLiteral("Fail=CDRelease#1:0x02000084\n"));
    TFrm_CapPic w;
    w.show();
    openCamera(w);
    click(w.Btn_CapPic);
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].text, QStringLiteral("自动剪切没有成功，请手工剪切"));
    // A failed capture also marks the camera as no longer open, and the portrait library is not
    // called because there is nothing to crop.
    EXPECT_FALSE(capState().CamOpened);
    EXPECT_TRUE(fakeCalls("libPortrait.so").isEmpty());

    // The flag is set by hand so that the second click gets past the check for an open camera. The
    // user sees the same message whether the capture or the crop failed.
    capState().CamOpened = true;
    fakeSet("libPortrait.so", "GetPortrait", false, "no face");
    msgs.clear();
    click(w.Btn_CapPic);
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].text, QStringLiteral("自动剪切没有成功，请手工剪切"));
}

TEST_F(CapPicWindowTest, ThePreviewRunsInItsPanelAndClosingTheWindowStopsIt) {
    useSimulatedCamera();
    TFrm_CapPic w;
    w.show();
    openCamera(w);
    EXPECT_EQ(w.Btn_View->text(), QStringLiteral("开始预览"));
    click(w.Btn_View);
    EXPECT_EQ(w.Btn_View->text(), QStringLiteral("停止预览"));
    EXPECT_TRUE(capState().PreviewOn);
    // The driver places its surface inside the panel as a child widget, so finding it by name, or
    // not finding it, shows whether the preview is running.
    EXPECT_NE(w.Panel1->findChild<QWidget*>("CanonPreviewSurface"), nullptr);
    click(w.Btn_View);
    EXPECT_EQ(w.Btn_View->text(), QStringLiteral("开始预览"));
    EXPECT_EQ(w.Panel1->findChild<QWidget*>("CanonPreviewSurface"), nullptr);

    // The preview is started once more so that the window is closed while it runs. Closing has to
    // reset the flag and remove the surface without a click on the stop button.
    click(w.Btn_View);
    ASSERT_NE(w.Panel1->findChild<QWidget*>("CanonPreviewSurface"), nullptr);
    click(w.Btn_Close);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(capState().PreviewOn);
    EXPECT_EQ(w.Panel1->findChild<QWidget*>("CanonPreviewSurface"), nullptr);
}

TEST_F(CapPicWindowTest, TheCameraSettingsAreKeptInTheProgramFolderWhereverKelStarted) {
    useSimulatedCamera();
    QTemporaryDir elsewhere;
    // The driver writes its settings to the current folder, so the window has to see to it that
    // this is the program folder during the call. Starting from another folder shows whether it
    // does.
    QDir::setCurrent(elsewhere.path());
    TFrm_CapPic w;
    w.show();
    openCamera(w);
    dialogs.onNextDialog([](QWidget* settings) {
        EXPECT_EQ(settings->windowTitle(), QStringLiteral("数码相机设置"));
        QTest::mouseClick(settings->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    });
    click(w.Btn_SaveCfg);
    EXPECT_TRUE(msgs.recorded.isEmpty()); // the result is not shown
    // Eight bytes are a complete settings file, the smallest size the driver applies at the next
    // open.
    EXPECT_EQ(QFileInfo(path("DCamCanon.CFG")).size(), 8);
    EXPECT_FALSE(QFile::exists(elsewhere.filePath("DCamCanon.CFG")));
}

TEST_F(CapPicWindowTest, ClosingTheCameraPutsTheButtonsBack) {
    useSimulatedCamera();
    TFrm_CapPic w;
    w.show();
    openCamera(w);
    // The camera is closed with the preview still on, so one click has to end both and put the
    // preview button's text back.
    click(w.Btn_View);
    click(w.Btn_CloseCap);
    EXPECT_EQ(states(w), closedState);
    EXPECT_FALSE(capState().PreviewOn);
    EXPECT_EQ(w.Btn_View->text(), QStringLiteral("开始预览"));
    EXPECT_EQ(w.Panel1->findChild<QWidget*>("CanonPreviewSurface"), nullptr);
}

} // namespace
} // namespace kel::test
