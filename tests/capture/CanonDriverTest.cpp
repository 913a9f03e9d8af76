// The Canon driver over the simulated camera: the open sequence and its undo, the stored
// settings, the camera selection and settings dialogs, capture into FullImg.JPG/FullImg.BMP,
// the live preview, and the texts of the SDK's results.

#include "CaptureTestSupport.h"
#include "DialogDriver.h"

#include "drivers/canon/CanonDialogs.h"
#include "drivers/canon/CanonDriver.h"
#include "drivers/canon/SimulatedCamera.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QStringDecoder>
#include <QTest>
#include <QtEndian>

#include <cstring>

namespace kel::test {
namespace {

using canon::sdk::SimulatedCamera;

// Runs the camera driver against a simulated camera and compares what a caller sees (return
// values, the last error text, files in the current folder) with the camera's log of SDK calls.
// SetUp puts a fresh camera behind the driver, open() answers the selection dialog, and newCalls()
// cuts the log so that a test can look at one step alone. The driver's state lies outside the
// fixture, in free functions such as openStage() and lastError(). TearDown therefore closes the
// driver while the camera still exists, and only then takes the camera away.
class CanonDriverTest : public CaptureTest {
protected:
    void SetUp() override {
        CaptureTest::SetUp();
        camera = std::make_unique<SimulatedCamera>();
        // Frames stay off so that a preview test can feed previewFrame() by hand and compare the
        // bitmap without another frame painting over it. The test that needs live frames turns
        // them on itself.
        camera->setSendsFrames(false);
        // The driver gets a plain pointer and the fixture keeps the ownership, so the pointer has
        // to be changed or cleared whenever the camera is.
        canon::sdk::setCameraForTesting(camera.get());
        QDir::setCurrent(home()); // where the driver reads and writes its files
    }
    void TearDown() override {
        // The order matters: closing sends undo calls to the camera, so it comes before the
        // pointer is cleared and the object destroyed. A test that has already closed the driver
        // may reach this too, so the result is ignored.
        canon::DCCanonClose();
        canon::sdk::setCameraForTesting(nullptr);
        camera.reset();
        CaptureTest::TearDown();
    }

    // Opens the camera, choosing the first camera of the list with OK.
    bool open() {
        // The answer is registered before the open because the dialog comes up inside DCCanonOpen,
        // which returns only after the choice is made.
        dialogs.onNextDialog([](QWidget* dialog) {
            QTest::mouseClick(dialog->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
        });
        return canon::DCCanonOpen();
    }
    // The calls the camera received since the last look.
    QStringList newCalls() {
        // With 10 entries already seen and 14 in the log, this returns the last 4 and moves the
        // mark to 14. Calling it and dropping the result sets a starting point. The mark is not
        // reset when a test replaces the camera, so tests that do so read camera->calls()
        // directly.
        const QStringList all = camera->calls();
        const QStringList fresh = all.mid(seen_);
        seen_ = all.size();
        return fresh;
    }

    std::unique_ptr<SimulatedCamera> camera;
    DialogDriver dialogs;

private:
    qsizetype seen_ = 0;
};

// The module name comes from the high byte without bit 31 and the error name from the low part:
// 0x02000081 gives module 2, LLSDK, and error 0x81, DEVICE_BUSY. Each half falls back on its own
// to the whole code in hex when it has no name, so the last cases cover an unknown module, an
// unknown error and both at once.
TEST(CanonErrorTextTest, NamesTheModuleAndTheError) {
    struct Case {
        quint32 code;
        const char* text;
    };
    const Case cases[] = {
        {0x00000000, "成功完成指定操作!"},
        {0x02000081, "模块：LLSDK    错误：DEVICE_BUSY!"},
        {0x0C000061, "模块：CDSDK    错误：INVALID_HANDLE!"},
        {0x010000F5, "模块：CLIENT    错误：LAST_GENERIC_ERROR_PLUS_ONE!"},
        {0x82000080, "模块：LLSDK    错误：DEVICE_NOT_FOUND!"}, // bit 31 is not the module's
        {0x00000007, "错误代码：0x00000007    错误：NOT_SUPPORTED!"},
        {0x0D0000A2, "错误代码：0x0D0000A2    错误：STREAM_ALREADY_OPEN!"},
        {0x03000052, "模块：HLSDK    错误代码：0x03000052!"},
        {0x000100F4, "错误代码：0x000100F4    错误代码：0x000100F4!"},
    };
    // toStdString() yields UTF-8, so the expected literals match only while this source is stored
    // and compiled as UTF-8.
    for (const Case& c : cases)
        EXPECT_EQ(canon::CanonErrorText(c.code).toStdString(), std::string(c.text)) << c.code;
}

// One stream is taken through its whole life, and each step relies on the file, the mode and the
// position left by the one before. Inserting or moving a call changes the numbers expected further
// down.
TEST_F(CanonDriverTest, ThePictureStreamOpensReadsWritesSeeksAndRefusesWithItsCodes) {
    canon::PictureFile file;
    // strncpy fills the rest of the copied range with zeros, so the short name is terminated. The
    // name is relative and lands in the test's home because SetUp made that the current folder.
    std::strncpy(file.path, "FullImg.JPG", sizeof file.path - 1);
    const canon::sdk::cdStream s = canon::pictureStream(file);
    void* c = s.contextH;
    std::int32_t at = -1;
    EXPECT_EQ(s.Tell(c, &at), 0xA6u); // no file
    EXPECT_EQ(s.Close(c), 0xA4u);     // nothing to close
    EXPECT_EQ(s.Open(c, 1), 0xA3u);   // reading a file that is not there
    EXPECT_EQ(s.Open(c, 5), 0xABu);   // no such mode
    ASSERT_EQ(s.Open(c, 2), 0u);      // write, created
    EXPECT_EQ(s.Open(c, 2), 0xA2u);   // already open
    // The count goes both ways: the bytes wanted on entry, the bytes moved on return. Later a read
    // asking for 16 comes back with 5, and a refused write asking for 3 comes back with 0.
    std::uint32_t n = 5;
    EXPECT_EQ(s.Write(c, "hello", &n), 0u);
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(s.Tell(c, &at), 0u);
    EXPECT_EQ(at, 5);
    // The file holds 5 bytes. Seeking to 1 from the start and then 2 further gives 3, and one back
    // from the end gives 5 - 1 = 4.
    EXPECT_EQ(s.Seek(c, 1, 1), 0u); // from the start
    EXPECT_EQ(s.Seek(c, 2, 2), 0u); // from here
    EXPECT_EQ(s.Tell(c, &at), 0u);
    EXPECT_EQ(at, 3);
    EXPECT_EQ(s.Seek(c, -1, 3), 0u); // from the end
    EXPECT_EQ(s.Tell(c, &at), 0u);
    EXPECT_EQ(at, 4);
    EXPECT_EQ(s.Seek(c, 0, 4), 0xABu);   // no such origin
    EXPECT_EQ(s.Seek(c, -10, 1), 0xA5u); // before the start
    EXPECT_EQ(s.Close(c), 0u);
    ASSERT_EQ(s.Open(c, 1), 0u);
    char buffer[16] = {};
    n = sizeof buffer;
    EXPECT_EQ(s.Read(c, buffer, &n), 0u);
    EXPECT_EQ(QByteArray(buffer, int(n)), QByteArray("hello"));
    n = 3;
    EXPECT_EQ(s.Write(c, "abc", &n), 0xA8u); // opened for reading
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(s.Close(c), 0u);
    // Mode 4 keeps the contents and starts at position 0, so writing two bytes replaces only the
    // first two of "hello".
    ASSERT_EQ(s.Open(c, 4), 0u); // read and write, kept
    n = 2;
    EXPECT_EQ(s.Write(c, "HE", &n), 0u);
    EXPECT_EQ(s.Close(c), 0u);
    // The contents are read through a separate QFile after Close, so the check sees what reached
    // the disk and not what the stream still buffers.
    QFile f(path("FullImg.JPG"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("HEllo"));
    // Opening in mode 3 is enough to empty the file: nothing is written before Close, and the size
    // is still 0.
    ASSERT_EQ(s.Open(c, 3), 0u); // read and write, emptied
    EXPECT_EQ(s.Close(c), 0u);
    EXPECT_EQ(QFileInfo(path("FullImg.JPG")).size(), 0);
}

// The same open runs with no settings file, a short one, an exact one and one that is too long.
// The log has to match call for call, so an extra, missing or reordered SDK call fails the test.
TEST_F(CanonDriverTest, OpensStepByStepAndAppliesOnlyAWholeSettingsFile) {
    struct Case {
        QByteArray file; // empty: no file
        bool applied;
    };
    // zoom 3, exposure 16, flash 32, and two bytes more that are not read
    const QByteArray eight = QByteArray::fromHex("0300000010002000");
    // The fields are little-endian: 03000000 is zoom 3, 1000 is 0x0010 = 16 and 2000 is 0x0020 =
    // 32. Seven bytes still hold a complete zoom and exposure, yet neither is sent, because a file
    // is applied as a whole or not at all.
    const Case cases[] = {{{}, false},
                          {eight.left(7), false},
                          {eight, true},
                          {eight + QByteArray::fromHex("ffff"), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toHex().toStdString());
        // The file of the previous round has to go, or a case without a file would be tested with
        // old settings.
        QFile::remove(path("DCamCanon.CFG"));
        if (!c.file.isEmpty())
            writeFile("DCamCanon.CFG", c.file);
        newCalls();
        ASSERT_TRUE(open()) << canon::lastError().toStdString();
        EXPECT_EQ(canon::openStage(), 4);
        // Four of these steps need an undo: starting the SDK, opening the source, locking the UI
        // and entering release control. The close below reverses exactly these four, last one
        // first.
        QStringList expected{"CDStartSDK",
                             "CDEnumDeviceReset 1",
                             "CDGetDeviceCount",
                             "CDEnumDeviceNext",
                             "CDEnumDeviceRelease",
                             "CDOpenSource Canon PowerShot G5 (simulated)",
                             "CDLockUI",
                             "CDEnterReleaseControl",
                             "CDSelectReleaseDataKind 2",
                             "CDSetShootingMode 1"};
        // The stored settings go out after the shooting mode and before the image format, so the
        // position of this block in the list is part of the check.
        if (c.applied)
            expected << "CDSetZoomPos 3"
                     << "CDSetExposureComp 16"
                     << "CDSetFlashSetting 1 32";
        expected << "CDSetImageFormatAttribute 5 1";
        EXPECT_EQ(newCalls(), expected);
        ASSERT_TRUE(canon::DCCanonClose());
        EXPECT_EQ(newCalls(), (QStringList{"CDExitReleaseControl", "CDUnlockUI", "CDCloseSource",
                                           "CDFinishSDK"}));
        EXPECT_EQ(canon::openStage(), 0);
    }
}

// A refused stored setting is skipped, unlike a refused shooting mode, which makes the open fail
// and undo itself. The open still gets to its last stage here.
TEST_F(CanonDriverTest, ASettingTheCameraRefusesDoesNotStopTheOpen) {
    writeFile("DCamCanon.CFG", QByteArray::fromHex("0300000010002000"));
    camera->failCall("CDSetExposureComp", 0x02000086);
    ASSERT_TRUE(open());
    EXPECT_EQ(canon::openStage(), 4);
}

// The first image format request asks for size 1. Only certain refusals lead to a second request
// with size 6; others end the open with the text of that refusal.
TEST_F(CanonDriverTest, ImageSizeOneRefusedAsUnsupportedOrInvalidIsRetriedWithSix) {
    struct Case {
        quint32 refusal;
        bool retried;
    };
    // The module part does not matter for the decision: 0x00000060 and 0x0C000060 carry the same
    // error 0x60 and are both retried. The neighbouring 0x61 is not.
    const Case cases[] = {{0x00000007, true},
                          {0x00000060, true},
                          {0x0C000060, true},
                          {0x02000081, false},
                          {0x00000061, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        // Each round gets its own camera, so its log starts empty and no failure set in an earlier
        // round is left over.
        camera = std::make_unique<SimulatedCamera>();
        canon::sdk::setCameraForTesting(camera.get());
        // The last argument limits the failure to one call, so the retry with size 6 can succeed.
        camera->failCall("CDSetImageFormatAttribute", c.refusal, 1);
        const bool opened = open();
        EXPECT_EQ(opened, c.retried);
        const QStringList calls = camera->calls();
        EXPECT_EQ(calls.contains("CDSetImageFormatAttribute 5 6"), c.retried);
        if (!c.retried) {
            EXPECT_EQ(canon::lastError(), canon::CanonErrorText(c.refusal));
            EXPECT_EQ(calls.mid(calls.size() - 4),
                      (QStringList{"CDExitReleaseControl", "CDUnlockUI", "CDCloseSource",
                                   "CDFinishSDK"}));
            EXPECT_EQ(canon::openStage(), 0);
        }
        // The retried cases are still open here and must be closed before the next round replaces
        // the camera.
        canon::DCCanonClose();
    }
}

// Each case fails one step later than the one before, and the undo list grows by one call at the
// front. This catches both a step left open and an undo for a step that never succeeded.
TEST_F(CanonDriverTest, AFailedOpenUndoesExactlyWhatItDid) {
    struct Case {
        const char* call;
        QStringList undo;
    };
    // The failing step is not undone itself: when CDLockUI is refused, CDCloseSource and
    // CDFinishSDK follow, but no CDUnlockUI.
    const Case cases[] = {
        {"CDOpenSource", {"CDFinishSDK"}},
        {"CDLockUI", {"CDCloseSource", "CDFinishSDK"}},
        {"CDEnterReleaseControl", {"CDUnlockUI", "CDCloseSource", "CDFinishSDK"}},
        {"CDSetShootingMode",
         {"CDExitReleaseControl", "CDUnlockUI", "CDCloseSource", "CDFinishSDK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        camera = std::make_unique<SimulatedCamera>();
        canon::sdk::setCameraForTesting(camera.get());
        camera->failCall(c.call, 0x02000081);
        EXPECT_FALSE(open());
        EXPECT_EQ(canon::lastError(), QStringLiteral("模块：LLSDK    错误：DEVICE_BUSY!"));
        const QStringList calls = camera->calls();
        // Some log entries carry arguments after the name, as CDOpenSource does with the camera's
        // name. The pattern has to match the whole entry, so it accepts the bare name or the name,
        // a space and anything after it.
        const int at =
            int(calls.indexOf(QRegularExpression(QStringLiteral("%1( .*)?").arg(c.call))));
        ASSERT_GE(at, 0);
        // Everything after the failed call is compared, so the driver may not go on with another
        // step before it undoes.
        EXPECT_EQ(calls.mid(at + 1), c.undo);
        EXPECT_EQ(canon::openStage(), 0);
        // The text reaches the host in GBK.
        EXPECT_EQ(QStringDecoder("GBK").decode(QByteArray(canon::DCCanonErr())),
                  canon::lastError());
    }
}

// With nothing to choose, OK has the same outcome as Cancel: the open fails with the text for a
// selection given up. The SDK was started to list the cameras, so it still has to be finished, and
// no source may be opened.
TEST_F(CanonDriverTest, WithNoCameraTheListShowsNoneAndBothButtonsGiveUp) {
    camera->setCameraCount(0);
    for (const char* button : {"btnOk", "btnCancel"}) {
        QStringList listed;
        dialogs.onNextDialog([&](QWidget* dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("选择数码相机"));
            auto* list = dialog->findChild<QComboBox*>("cbbCamera");
            for (int i = 0; i < list->count(); ++i)
                listed << list->itemText(i);
            QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
        });
        EXPECT_FALSE(canon::DCCanonOpen());
        EXPECT_EQ(listed, QStringList{"(None)"});
        EXPECT_EQ(canon::lastError(), QStringLiteral("用户放弃相机选择!"));
        EXPECT_FALSE(camera->calls().contains("CDOpenSource"));
        EXPECT_EQ(camera->calls().last(), QStringLiteral("CDFinishSDK"));
    }
}

// The handler exists to prove that it is not called. Should the dialog appear after all, the
// handler notes it and closes it, so the test fails and does not wait for a user.
TEST_F(CanonDriverTest, AnEnumerationErrorClosesTheSelectionByItselfWithThatErrorsText) {
    camera->failCall("CDEnumDeviceNext", 0x0C000002);
    bool shown = false;
    dialogs.onNextDialog([&](QWidget* dialog) {
        shown = true;
        dialog->close();
    });
    EXPECT_FALSE(canon::DCCanonOpen());
    EXPECT_FALSE(shown);
    EXPECT_EQ(canon::lastError(), QStringLiteral("模块：CDSDK    错误：INTERNAL_ERROR!"));
    // An enumeration that was begun is released even though fetching a device failed.
    EXPECT_TRUE(camera->calls().contains("CDEnumDeviceRelease"));
}

TEST_F(CanonDriverTest, CaptureLeavesTheJpegAndA24BitBitmapInTheCurrentFolder) {
    EXPECT_FALSE(canon::DCCanonCap());
    EXPECT_EQ(canon::lastError(), QStringLiteral("数码相机尚未启动!"));

    ASSERT_TRUE(open());
    ASSERT_TRUE(canon::DCCanonCap()) << canon::lastError().toStdString();
    const QImage jpeg(path("FullImg.JPG"), "JPEG");
    ASSERT_FALSE(jpeg.isNull());
    QFile bmp(path("FullImg.BMP"));
    ASSERT_TRUE(bmp.open(QIODevice::ReadOnly));
    // A bitmap starts with a 14-byte file header and a 40-byte info header, 54 bytes together.
    // Hence the info header's own size, 40, is at offset 14, the width at 18, the height at 22,
    // the bit depth at 28 and the compression at 30.
    const QByteArray header = bmp.read(54);
    auto u32 = [&](int at) { return qFromLittleEndian<quint32>(header.constData() + at); };
    auto u16 = [&](int at) { return qFromLittleEndian<quint16>(header.constData() + at); };
    EXPECT_EQ(header.left(2), "BM");
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(int(u32(18)), jpeg.width());
    EXPECT_EQ(int(u32(22)), jpeg.height()); // positive: bottom-up
    EXPECT_EQ(u16(28), 24);
    EXPECT_EQ(u32(30), 0u); // uncompressed
    EXPECT_EQ(QImage(path("FullImg.BMP")).size(), jpeg.size());
}

TEST_F(CanonDriverTest, ACaptureFailsWithTheCamerasTextOrOnAPictureThatIsNoJpeg) {
    ASSERT_TRUE(open());
    // The refusal is set for a single call, so the next capture gets past the release and fails on
    // the picture's kind instead.
    camera->failCall("CDRelease", 0x02000084, 1);
    EXPECT_FALSE(canon::DCCanonCap());
    EXPECT_EQ(canon::lastError(), QStringLiteral("模块：LLSDK    错误：DEVICE_MEMORY_FULL!"));

    camera->setReleasedKind(0x20, 2);
    EXPECT_FALSE(canon::DCCanonCap());
    EXPECT_EQ(canon::lastError(), QStringLiteral("错误的图像类型!"));
    // The kind is checked before anything stays on disk: a rejected picture leaves no JPEG behind.
    EXPECT_FALSE(QFile::exists(path("FullImg.JPG")));

    // An accepted kind is set again so that the capture gets as far as the picture data, which
    // then fails to decode.
    camera->setReleasedKind(0x20, 1);
    camera->setPicture("not a jpeg at all");
    EXPECT_FALSE(canon::DCCanonCap());
    EXPECT_EQ(canon::lastError(), QStringLiteral("图像文件创建失败!"));
}

TEST_F(CanonDriverTest, SettingsDialogMapsSpinPositionsThroughTheCodeTableAndStoresEightBytes) {
    ASSERT_TRUE(open());
    // A code without a spin position must survive the dialog. The spin box stays at 0, and since
    // the user does not touch it, 12 and not the code of position 0 is what gets stored.
    camera->setExposure(12); // not in the table
    newCalls();
    dialogs.onNextDialog([&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("数码相机设置"));
        auto* exposure = dialog->findChild<QSpinBox*>("spinExposure");
        auto* flash = dialog->findChild<QSpinBox*>("spinFlash");
        auto* zoom = dialog->findChild<QSlider*>("sliderZoom");
        EXPECT_EQ(exposure->value(), 0); // left where it was
        EXPECT_EQ(flash->value(), 0);    // code 24
        EXPECT_EQ(exposure->minimum(), -6);
        EXPECT_EQ(exposure->maximum(), 6);
        EXPECT_EQ(zoom->maximum(), SimulatedCamera::kMaxDigitalZoom);
        flash->setFocus();
        QTest::keyClick(flash, Qt::Key_Up);
        QTest::keyClick(flash, Qt::Key_Up); // +2: code 19
        zoom->setFocus();
        QTest::keyClick(zoom, Qt::Key_Right); // the zoom moves at once
        EXPECT_TRUE(camera->calls().contains("CDSetZoomPos 1"));
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    });
    EXPECT_TRUE(canon::DCCanonSave()) << canon::lastError().toStdString();
    QFile file(path("DCamCanon.CFG"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The bytes are 01000000 for zoom 1, 0c00 for exposure 12 and 1300 for flash 0x13 = 19, in the
    // layout the open reads back.
    EXPECT_EQ(file.readAll().toHex(), QByteArray("010000000c001300"));
    EXPECT_EQ(camera->exposure(), 12);
    EXPECT_EQ(camera->flash(), 19);

    // Cancel puts the zoom and the exposure back as they were when the dialog opened.
    dialogs.onNextDialog([&](QWidget* dialog) {
        auto* zoom = dialog->findChild<QSlider*>("sliderZoom");
        auto* exposure = dialog->findChild<QSpinBox*>("spinExposure");
        zoom->setFocus();
        QTest::keyClick(zoom, Qt::Key_Right);
        exposure->setFocus();
        QTest::keyClick(exposure, Qt::Key_Down);
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
    });
    newCalls();
    EXPECT_TRUE(canon::DCCanonSave());
    const QStringList calls = newCalls();
    // Moving the controls may log calls of its own, so only the last two are compared. The
    // exposure goes back as the raw code 12, which no spin position could have produced.
    EXPECT_EQ(calls.mid(calls.size() - 2), (QStringList{"CDSetZoomPos 1", "CDSetExposureComp 12"}));
    EXPECT_EQ(camera->zoom(), 1);
}

TEST_F(CanonDriverTest, TheSettingsFileThatCannotBeWrittenIsReported) {
    ASSERT_TRUE(open());
    // A folder of that name makes opening the file for writing fail whatever rights the test's
    // user has.
    QDir().mkdir(path("DCamCanon.CFG")); // a folder in the file's place
    dialogs.onNextDialog([](QWidget* dialog) {
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    });
    EXPECT_FALSE(canon::DCCanonSave());
    EXPECT_EQ(canon::lastError(), QStringLiteral("File DCamCanon.CFG can't opened!"));
}

TEST_F(CanonDriverTest, PreviewPaintsIntoTheWindowAndCutsAnOversizedFrame) {
    ASSERT_TRUE(open());
    QWidget window;
    window.resize(297, 242);
    window.show();
    // Only the lowest 8 bits of the flag count: 0x100 asks to start.
    ASSERT_TRUE(canon::DCCanonView(&window, 0x100));
    ASSERT_TRUE(canon::previewRunning());
    QWidget* surface = canon::previewSurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->parentWidget(), &window);
    // The surface has a fixed size of 320 x 240 and does not follow the window, which is 297 x 242
    // here.
    EXPECT_EQ(surface->geometry(), QRect(0, 0, 320, 240));

    // A frame that claims more pixels than the bitmap holds: only 320 x 240 x 3 are taken.
    const quint32 pixels = 400 * 300 * 3;
    // The frame is a 54-byte bitmap header followed by 400 * 300 * 3 = 360000 bytes. The header
    // field at offset 10 says where the pixels start and the one at 34 how many bytes they take.
    QByteArray frame(54 + pixels, '\0');
    qToLittleEndian<quint32>(54, frame.data() + 10);
    qToLittleEndian<quint32>(pixels, frame.data() + 34);
    // The pattern repeats every 251 bytes, which does not divide the 960 bytes of a row, so data
    // shifted by a few bytes or by a row would not compare equal.
    for (quint32 i = 0; i < pixels; ++i)
        frame[54 + i] = char(i * 7 % 251);
    canon::previewFrame(frame.constData(), quint32(frame.size()), 1, &window);
    // The first 320 * 240 * 3 = 230400 bytes are taken as they come. The cut is made by length,
    // not by picking 320 pixels out of each 400-pixel row.
    EXPECT_EQ(canon::previewBitmap(), frame.mid(54, 320 * 240 * 3));
    // A frame whose header points past its end changes nothing.
    QByteArray bad(60, '\0');
    // The pixels are said to start at 1000 in a frame of 60 bytes. The earlier picture must stay,
    // which the next comparison shows.
    qToLittleEndian<quint32>(1000, bad.data() + 10);
    canon::previewFrame(bad.constData(), quint32(bad.size()), 1, &window);
    EXPECT_EQ(canon::previewBitmap(), frame.mid(54, 320 * 240 * 3));

    // The low 8 bits of -1 are 0xFF, not zero, so this call stops the preview where 0 and 0x100
    // start it.
    ASSERT_TRUE(canon::DCCanonView(&window, -1));
    EXPECT_FALSE(canon::previewRunning());
    EXPECT_EQ(canon::previewSurface(), nullptr);
    const QStringList calls = camera->calls();
    EXPECT_TRUE(calls.contains("CDStartViewfinder 1"));
    EXPECT_TRUE(calls.contains("CDTermViewfinder"));
}

// A refused viewfinder is reported in a message box by the driver itself. The caller gets true and
// an empty last error, so it cannot learn of the refusal from the result.
TEST_F(CanonDriverTest, APreviewTheCameraRefusesShowsTheDriversOwnBoxAndStillSucceeds) {
    ASSERT_TRUE(open());
    QWidget window;
    window.show();
    camera->failCall("CDStartViewfinder", 0x0C000081, 1);
    QString shown;
    dialogs.onNextDialog([&](QWidget* box) {
        auto* message = qobject_cast<QMessageBox*>(box);
        // ASSERT_NE leaves only this handler, not the test, so a wrong kind of dialog also shows
        // up below as an empty text.
        ASSERT_NE(message, nullptr);
        shown = message->text();
        QTest::mouseClick(message->button(QMessageBox::Ok), Qt::LeftButton);
    });
    newCalls();
    EXPECT_TRUE(canon::DCCanonView(&window, 0));
    EXPECT_EQ(shown, QStringLiteral("ErrorCode = 0x0C000081"));
    // The UI is locked before the viewfinder starts, and a refused start has to release that lock
    // again.
    EXPECT_EQ(newCalls(), (QStringList{"CDLockUI", "CDStartViewfinder 1", "CDUnlockUI"}));
    EXPECT_EQ(canon::previewSurface(), nullptr);
    EXPECT_TRUE(canon::lastError().isEmpty());
}

TEST_F(CanonDriverTest, ClosingWithThePreviewRunningEndsItBeforeTheCameraIsReleased) {
    ASSERT_TRUE(open());
    camera->setSendsFrames(true);
    QWidget window;
    window.resize(297, 242);
    window.show();
    ASSERT_TRUE(canon::DCCanonView(&window, 0));
    // qWait runs the event loop, so frames can arrive and be painted before the driver is closed
    // under a live preview.
    QTest::qWait(150); // some frames come and are painted
    EXPECT_TRUE(camera->viewfinderRunning());
    newCalls();
    ASSERT_TRUE(canon::DCCanonClose());
    EXPECT_FALSE(canon::previewRunning());
    EXPECT_FALSE(camera->viewfinderRunning());
    // The viewfinder has to end first, while release control is still held; the usual four undo
    // calls follow.
    EXPECT_EQ(newCalls(), (QStringList{"CDTermViewfinder", "CDExitReleaseControl", "CDUnlockUI",
                                       "CDCloseSource", "CDFinishSDK"}));
}

} // namespace
} // namespace kel::test
