// The two Kodak driver libraries loaded by TCapOpe as CapCfg.ini selects them, over their
// simulated cameras: the whole round of open, settings, capture and close, and a driver's
// failure text reaching the loader's caller.

#include "CaptureTestSupport.h"

#include "capture/CapOpe.h"

#include <QDir>
#include <QFileInfo>

namespace kel::test {
namespace {

class KodakLoaderTest : public CaptureTest {
protected:
    void SetUp() override {
        CaptureTest::SetUp();
        install(FOTRIX_LIBRARY);
        install(PICTAL_LIBRARY);
        install(FAKE_PORTRAIT);
        capState().CutFile = path("temp.jpg");
    }
};

TEST_F(KodakLoaderTest, CapIndexLoadsItsKodakDriverWhichShootsIntoTheProgramFolder) {
    struct Case {
        int capIndex;
        const char* section;
        const char* loaded;
        const char* other;
        const char* settingsFile;
        qint64 settingsSize;
        const char* picture;
    };
    const Case cases[] = {
        {2, "DC290", "libPictal.so", "libFotrix.so", "DCam290.CFG", 356, "fullimg.bmp"},
        {3, "DC4800", "libFotrix.so", "libPictal.so", "DCam4800.CFG", 64, "Fullimg.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loaded);
        writeCapCfg(QStringLiteral("[CaptureCfg]\nCapIndex=%1\n[%2]\nCamera=simulated\n")
                        .arg(c.capIndex)
                        .arg(QLatin1String(c.section)));
        QDir::setCurrent(QDir::tempPath()); // the loader makes the program folder current
        {
            // The loader lives only in this block: its destruction unloads the driver, which the
            // check after the block relies on.
            TCapOpe ope;
            EXPECT_TRUE(isLoaded(c.loaded));
            EXPECT_FALSE(isLoaded(c.other));
            EXPECT_EQ(ope.OpenCamera(), kCapSuccess);
            EXPECT_EQ(ope.AdjustSettings(), kCapSuccess);
            EXPECT_EQ(QFileInfo(path(c.settingsFile)).size(), c.settingsSize);
            EXPECT_EQ(ope.Capture(), kCapSuccess);
            // A BMP starts with 14 bytes of file header and 40 of info header, so more than 54
            // bytes means that pixel data follows.
            EXPECT_GT(QFileInfo(path(c.picture)).size(), 54);
            EXPECT_EQ(ope.CloseCamera(), kCapSuccess);
        }
        EXPECT_FALSE(isLoaded(c.loaded));
    }
    EXPECT_TRUE(msgs.recorded.isEmpty());
}

TEST_F(KodakLoaderTest, ADriversFailureTextIsTheResultAndClearsCamOpened) {
    struct Case {
        QString capCfg;
        QString openResult;
        QString captureResult;
        // Used by the two DC4800 cases, which give no fourth value: closing succeeds there
        // although the shot failed.
        QString closeResult = kCapSuccess;
    };
    // The failure text ends in a hyphen followed by the signed code, so SC_TakePicture:-1005 gives
    // "(4)--1005". With Cameras=0 the open still succeeds and only the shot fails.
    const Case cases[] = {
        {"[CaptureCfg]\nCapIndex=2\n[DC290]\nCamera=simulated\n"
         "Fail=SC_TakePicture:-1005,SC_CloseCamera:-1006\n",
         kCapSuccess, "Not Defined Return NO!!(4)--1005", "Not Defined Return NO!!(8)--1006"},
        {"[CaptureCfg]\nCapIndex=2\n", "CameraNotConnected", "NotOpenErr", "SC_NoOpenErr"},
        {"[CaptureCfg]\nCapIndex=3\n[DC4800]\nCamera=simulated\nCameras=0\n", kCapSuccess,
         "Please Open Camera DC4800"},
        {"[CaptureCfg]\nCapIndex=3\n[DC4800]\nCamera=none\n", "OpenErr",
         "Please Open Camera First"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capCfg.toStdString());
        writeCapCfg(c.capCfg);
        TCapOpe ope;
        EXPECT_EQ(ope.OpenCamera(), c.openResult);
        // Set by hand even where the open failed, so that the check below shows the failed shot
        // clearing it.
        capState().CamOpened = true; // as the capture window sets it
        EXPECT_EQ(ope.Capture(), c.captureResult);
        EXPECT_FALSE(capState().CamOpened);
        EXPECT_EQ(fakeCalls("libPortrait.so"), QString()); // no crop after a failed shot
        EXPECT_EQ(ope.CloseCamera(), c.closeResult);
    }
}

} // namespace
} // namespace kel::test
