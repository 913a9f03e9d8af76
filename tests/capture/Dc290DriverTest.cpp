// The DC290 driver over the simulated camera: open and close, the raw settings file and the
// fields every shot forces, "fullimg.bmp" and the texts of the library's results, the known
// ones and the ones no table lists.

#include "CaptureTestSupport.h"

#include "drivers/common/DriverBitmap.h"
#include "drivers/dc290/PictalDriver.h"
#include "drivers/dc290/SimulatedDc290.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace kel::test {
namespace {

using pictal::sc::SimulatedDc290;

class Dc290DriverTest : public CaptureTest {
protected:
    void SetUp() override {
        CaptureTest::SetUp();
        camera = std::make_unique<SimulatedDc290>();
        // The hook takes a plain pointer. The fixture keeps ownership, so the camera must outlive
        // every driver call of the test.
        pictal::sc::setCameraForTesting(camera.get());
        QDir::setCurrent(home()); // where the driver reads and writes its files
    }
    void TearDown() override {
        // The hook is cleared before the camera is destroyed, so it is never left pointing at a
        // dead object.
        pictal::sc::setCameraForTesting(nullptr);
        camera.reset();
        CaptureTest::TearDown();
    }
    static QString err() { return QString::fromLatin1(pictal::DC290Err()); }
    QByteArray settingsBytes() const {
        // The 312 bytes of settings and the 44 of options below are the two parts of the 356-byte
        // settings file, in that order.
        return QByteArray(reinterpret_cast<const char*>(camera->settings().bytes), 312);
    }
    QByteArray optionsBytes() const {
        return QByteArray(reinterpret_cast<const char*>(camera->options().bytes), 44);
    }
    // The offset counts bytes, not fields, and the four bytes from it on must lie inside the
    // array. The value 8 at offset 4 becomes 08 00 00 00 in bytes 4 to 7.
    static void set32(QByteArray& b, int offset, quint32 v) {
        drivers::putLe32(b.data() + offset, v);
    }
    // What a shot writes over the camera's settings whatever the file holds.
    static void forceAlways(QByteArray& settings, QByteArray& options) {
        // Offsets 4 and 12 of the settings are left out on purpose: what they hold after a shot
        // depends on whether a settings file exists, so each test sets them itself before calling
        // this.
        set32(settings, 0, 0);
        set32(settings, 8, 0);
        set32(settings, 24, 0);
        set32(settings, 32, 1);
        set32(settings, 40, 0);
        set32(options, 0, 0);
        set32(options, 4, 8);
        set32(options, 8, 1);
    }

    std::unique_ptr<SimulatedDc290> camera;
};

TEST_F(Dc290DriverTest, OpenAndCloseAnswerWhatTheCameraSays) {
    EXPECT_FALSE(pictal::DC290Close()); // close without open: the library objects
    EXPECT_EQ(err(), "SC_NoOpenErr");
    ASSERT_TRUE(pictal::DC290Open()) << err().toStdString();
    EXPECT_EQ(err(), "");
    EXPECT_TRUE(pictal::DC290Close());
    EXPECT_EQ(err(), "");
    EXPECT_FALSE(pictal::DC290Close());
    EXPECT_EQ(err(), "SC_NoOpenErr");
    // The refused closes are in the log too. The driver passes a close on to the library even when
    // nothing is open, which is where SC_NoOpenErr comes from.
    EXPECT_EQ(camera->calls(), (QStringList{"SC_CloseCamera", "SC_OpenCamera 306", "SC_CloseCamera",
                                            "SC_CloseCamera"}));
}

// A result's text depends on the step that returned it. For example, -1006 is CommunicationErr at
// the second SC_ControlTakePicture of a capture, but has no entry at open or close, which give
// numbered texts. In those texts the number in brackets tells the step, 1 to 9, and the result
// follows a dash: -1006 ends in "--1006" and 7 in "-7". Positive results fail as well, as the
// cases for 306 and 7 show.
TEST_F(Dc290DriverTest, EveryStepGivesItsTextAndAnUnlistedResultItsNumberedText) {
    enum Export { Open, Cap, Save, Close };
    struct Case {
        const char* call;
        // Tells apart calls of the same name: a capture calls SC_ControlTakePicture twice, and 1
        // and 2 select the first or the second.
        int nth;
        int result;
        Export exported;
        const char* text;
    };
    const Case cases[] = {
        {"SC_OpenCamera", 0, 306, Open, "SDKVersion"},
        {"SC_OpenCamera", 0, -1016, Open, "ReOpenErr"},
        {"SC_OpenCamera", 0, -1006, Open, "Not Defined Return NO!!(1)--1006"},
        {"SC_ControlTakePicture", 1, -1013, Cap, "NotOpenErr"},
        {"SC_ControlTakePicture", 1, -1003, Cap, "Not Defined Return NO!!(2)--1003"},
        {"SC_ControlTakePicture", 2, -1006, Cap, "CommunicationErr"},
        {"SC_ControlTakePicture", 2, 7, Cap, "Not Defined Return NO!!(3)-7"},
        {"SC_TakePicture", 0, -1027, Cap, "CardNotInserted"},
        {"SC_TakePicture", 0, -1005, Cap, "Not Defined Return NO!!(4)--1005"},
        {"SC_GetNativePicture", 0, -1004, Cap, "Operation terminated by callback function."},
        {"SC_GetNativePicture", 0, -1009, Cap, "Not Defined Return NO!!(5)--1009"},
        {"SC_ProcNativePicture", 0, -1028, Cap,
         "Native image is not created by a DC220/DC260/DC265/DC290 camera."},
        {"SC_ProcNativePicture", 0, -1002, Cap, "Not Defined Return NO!!(6)--1002"},
        {"SC_DeletePicture", 0, -1000, Cap, "Invalid calling parameter found."},
        {"SC_DeletePicture", 0, -1004, Cap, "Not Defined Return NO!!(7)--1004"},
        {"SC_CloseCamera", 0, -1000, Close, "SC_BadArgErr"},
        {"SC_CloseCamera", 0, -1006, Close, "Not Defined Return NO!!(8)--1006"},
        {"SC_ControlTakePicture", 0, -1002, Save, "CameraNotConnected"},
        {"SC_ControlTakePicture", 0, -1020, Save, "Not Defined Return NO!!(9)--1020"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.result));
        // Each case gets a new camera, so a failure set for one case cannot reach the next. The
        // assignment destroys the previous camera, so the hook must be moved to the new one before
        // the driver is called again.
        camera = std::make_unique<SimulatedDc290>();
        pictal::sc::setCameraForTesting(camera.get());
        // The other exports need an open camera. For the Open cases the call under test must
        // itself be the open, so none is made here.
        if (c.exported != Open) {
            ASSERT_TRUE(pictal::DC290Open());
        }
        camera->failCall(QString::fromLatin1(c.call), pictal::sc::SC_Result(c.result), c.nth);
        const bool ok = c.exported == Open   ? pictal::DC290Open()
                        : c.exported == Cap  ? pictal::DC290Cap()
                        : c.exported == Save ? pictal::DC290Save()
                                             : pictal::DC290Close();
        EXPECT_FALSE(ok);
        EXPECT_EQ(err(), QString::fromLatin1(c.text));
        // The raw number stays available next to the text, for listed and unlisted results alike.
        EXPECT_EQ(pictal::lastResult(), c.result);
    }
}

TEST_F(Dc290DriverTest, WithoutASettingsFileTheCamerasSettingsAreUsedWithTheShotFieldsSet) {
    // Both blocks are copied before the capture, because the shot changes them inside the camera.
    // The copies are then edited into the expected result.
    QByteArray settings = settingsBytes();
    QByteArray options = optionsBytes();
    ASSERT_TRUE(pictal::DC290Open());
    ASSERT_TRUE(pictal::DC290Cap()) << err().toStdString();
    // Without a file the shot also sets offset 4 to 2 and clears bytes 12 and 13. With a file that
    // covers them, these keep the file's values.
    set32(settings, 4, 2);
    settings[12] = settings[13] = '\0';
    forceAlways(settings, options);
    EXPECT_EQ(settingsBytes().toHex(), settings.toHex());
    EXPECT_EQ(optionsBytes().toHex(), options.toHex());
    EXPECT_EQ(camera->calls(),
              (QStringList{"SC_OpenCamera 306", "SC_ControlTakePicture 1",
                           "SC_ControlTakePicture 0", "SC_TakePicture 0", "SC_GetNativePicture",
                           "SC_ProcNativePicture", "SC_DeletePicture"}));
    // The delete is the last step of a capture, so a complete one leaves no picture behind on the
    // card.
    EXPECT_EQ(camera->picturesOnCard(), 0);
    EXPECT_FALSE(QFileInfo::exists(path("DCam290.CFG"))); // a capture never writes it
}

TEST_F(Dc290DriverTest, FullimgHasTheTwoHeadersOfTheParts) {
    ASSERT_TRUE(pictal::DC290Open());
    ASSERT_TRUE(pictal::DC290Cap()) << err().toStdString();
    const QByteArray pixels = camera->processedPicture();
    ASSERT_FALSE(pixels.isEmpty());
    // A 14-byte file header and a 40-byte info header make 54 bytes, which is also where the
    // pixels start. The fields not set below, such as compression and image size, are expected to
    // be zero.
    QByteArray header(54, '\0');
    header[0] = 'B';
    header[1] = 'M';
    set32(header, 2, quint32(pixels.size() + 54));
    set32(header, 10, 54);
    set32(header, 14, 40);
    set32(header, 18, quint32(camera->pictureWidth()));
    set32(header, 22, quint32(camera->pictureHeight()));
    // One colour plane, and below it 24 bits per pixel. Both are 16-bit fields whose high byte
    // stays zero.
    header[26] = 1;
    header[28] = 24;
    QFile f(path("fullimg.bmp"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bmp = f.readAll();
    EXPECT_EQ(bmp.left(54).toHex(), header.toHex());
    EXPECT_TRUE(bmp.mid(54) == pixels);
}

TEST_F(Dc290DriverTest, SaveStoresThe356BytesTheCameraGaveAndACaptureUsesThem) {
    ASSERT_TRUE(pictal::DC290Open());
    const QByteArray settings = settingsBytes();
    const QByteArray options = optionsBytes();
    ASSERT_TRUE(pictal::DC290Save()) << err().toStdString();
    QFile f(path("DCam290.CFG"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The settings come first and the options follow at offset 312, with nothing before, between
    // or after them.
    EXPECT_EQ(f.readAll().toHex(), (settings + options).toHex());
}

TEST_F(Dc290DriverTest, AHundredByteFileReplacesOnlyTheFirstHundredBytesOfTheSettings) {
    // The file is shorter than the 312 bytes of settings, so everything from offset 100 on, and
    // all the options, must still come from the camera.
    writeFile("DCam290.CFG", QByteArray(100, '\x11'));
    QByteArray settings = settingsBytes();
    QByteArray options = optionsBytes();
    ASSERT_TRUE(pictal::DC290Open());
    ASSERT_TRUE(pictal::DC290Cap()) << err().toStdString();
    settings.replace(0, 100, QByteArray(100, '\x11')); // offsets 4 and 12 from the file too
    // This has to follow the replacement: the forced offsets 0, 8, 24, 32 and 40 all lie within
    // the first hundred bytes and win over the file. Offset 4, for instance, keeps 0x11111111,
    // while offset 32 becomes 1.
    forceAlways(settings, options);
    EXPECT_EQ(settingsBytes().toHex(), settings.toHex());
    EXPECT_EQ(optionsBytes().toHex(), options.toHex()); // the camera's own, forced fields aside
}

// The bitmap is written before the delete, so a capture that returns false can still have produced
// a complete picture file. A caller cannot take the file's existence as success.
TEST_F(Dc290DriverTest, AFailedDeleteAfterAGoodShotFailsWithTheBitmapWritten) {
    camera->failCall("SC_DeletePicture", -1006);
    ASSERT_TRUE(pictal::DC290Open());
    EXPECT_FALSE(pictal::DC290Cap());
    EXPECT_EQ(err(), "Error communicating with the camera.");
    EXPECT_TRUE(QFileInfo::exists(path("fullimg.bmp")));
    EXPECT_EQ(camera->picturesOnCard(), 1);
}

// A camera whose picture information asks for more memory than any picture needs.
class OversizedDc290 : public SimulatedDc290 {
public:
    explicit OversizedDc290(int offset) : offset_(offset) {}
    pictal::sc::SC_Result TakePicture(pictal::sc::SC_CameraHandle* camera, std::int32_t reserved,
                                      pictal::sc::SC_PictureInfo* info,
                                      pictal::sc::SC_PictureExtra* extra) override {
        // The base call fills the picture information first; changing the size before it would be
        // overwritten. Its result is passed on unchanged, so the shot itself counts as good and
        // only the memory request that follows can fail.
        const auto r = SimulatedDc290::TakePicture(camera, reserved, info, extra);
        drivers::putLe32(reinterpret_cast<char*>(info->bytes) + offset_, 0xFFFFFFF0u);
        return r;
    }

private:
    int offset_;
};

// The two sizes are needed at different steps, and the last logged call shows where the capture
// stopped. An oversized native picture ends it after SC_TakePicture, an oversized processed one
// after SC_GetNativePicture.
TEST_F(Dc290DriverTest, ABufferThatCannotBeHadFailsWithoutCallingTheLibraryWithoutIt) {
    struct Case {
        int offset;
        const char* lastCall;
    };
    const Case cases[] = {{pictal::sc::kInfoNativeSize, "SC_TakePicture 0"},
                          {pictal::sc::kInfoProcessedSize, "SC_GetNativePicture"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        camera = std::make_unique<OversizedDc290>(c.offset);
        pictal::sc::setCameraForTesting(camera.get());
        ASSERT_TRUE(pictal::DC290Open());
        EXPECT_FALSE(pictal::DC290Cap());
        EXPECT_EQ(err(), "MallocErr");
        EXPECT_EQ(camera->calls().last(), c.lastCall);
        EXPECT_FALSE(QFileInfo::exists(path("fullimg.bmp")));
    }
}

TEST_F(Dc290DriverTest, FilesThatCannotBeWrittenHaveTheirTexts) {
    // A folder that already has the file's name makes opening it for writing fail.
    ASSERT_TRUE(QDir(home()).mkdir("fullimg.bmp"));
    ASSERT_TRUE(pictal::DC290Open());
    EXPECT_FALSE(pictal::DC290Cap());
    EXPECT_EQ(err(), "File FullImg.BMP can't opened!");
    EXPECT_FALSE(camera->calls().contains("SC_DeletePicture")); // the shot stays on the card
    ASSERT_TRUE(QDir(home()).mkdir("DCam290.CFG"));
    EXPECT_FALSE(pictal::DC290Save());
    EXPECT_EQ(err(), "File DCamera.CFG can't opened!");
}

} // namespace
} // namespace kel::test
