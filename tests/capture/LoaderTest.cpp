// The driver loader over stand-in libraries: which library CapCfg.ini selects, what each
// operation calls and reports, and what it does when a library or an entry is missing.

#include "CaptureTestSupport.h"

#include "capture/CapOpe.h"
#include "common/TextCodec.h"

#include <QDir>

namespace kel::test {
namespace {

class LoaderTest : public CaptureTest {
protected:
    void SetUp() override {
        CaptureTest::SetUp();
        install(FAKE_SNAPLET);
        install(FAKE_PICTAL);
        install(FAKE_FOTRIX);
        install(FAKE_PORTRAIT);
    }
    QString portraitCalls() const { return fakeCalls("libPortrait.so"); }
};

TEST_F(LoaderTest, WithoutCapCfgNoDriverIsLoadedOrCalledAndCaptureGoesStraightToTheCrop) {
    // The round without a file has to come first, because the second round leaves its CapCfg.ini
    // in the folder.
    for (const QString& cfg : {QString(), QStringLiteral("[CaptureCfg]\nCapIndex=0\n")}) {
        if (!cfg.isEmpty())
            writeCapCfg(cfg);
        capState().CutFile = path("temp.jpg");
        {
            TCapOpe ope;
            EXPECT_EQ(ope.OpenCamera(), kCapSuccess);
            EXPECT_EQ(ope.AdjustSettings(), kCapSuccess);
            EXPECT_EQ(ope.TogglePreview(nullptr), kCapSuccess);
            EXPECT_EQ(ope.Capture(), kCapSuccess);
            EXPECT_EQ(ope.CloseCamera(), kCapSuccess);
            EXPECT_FALSE(isLoaded("libSnaplet.so"));
            EXPECT_FALSE(isLoaded("libPictal.so"));
            EXPECT_FALSE(isLoaded("libFotrix.so"));
            // The crop ran in the program folder, on the certificate size, into CutFile.
            const QString home = QDir(path("")).absolutePath();
            // The record lists the height 156 before the width 114. Both rounds expect exactly one
            // call, so nothing recorded under the previous loader may carry over.
            EXPECT_EQ(portraitCalls().toStdString(),
                      QStringLiteral("GetPortrait(%1,156,114,200) in %2;")
                          .arg(path("temp.jpg"), home)
                          .toStdString());
        }
        EXPECT_FALSE(isLoaded("libPortrait.so")); // freed with the loader
    }
    EXPECT_TRUE(msgs.recorded.isEmpty());
}

TEST_F(LoaderTest, CapIndexIsAnEightBitValueThatLoadsOnlyItsOwnLibrary) {
    struct Case {
        const char* value;
        const char* loaded; // nullptr: none
    };
    // Only the low eight bits count: 257 = 256 + 1 selects library 1, 259 selects 3, and 256
    // becomes 0, which selects none. Text that is no number selects none either.
    const Case cases[] = {{"1", "libSnaplet.so"}, {"257", "libSnaplet.so"}, {"2", "libPictal.so"},
                          {"3", "libFotrix.so"},  {"259", "libFotrix.so"},  {"4", nullptr},
                          {"256", nullptr},       {"abc", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        writeCapCfg(QStringLiteral("[CaptureCfg]\nCapIndex=%1\nCapCfgFile=cam.cfg\n")
                        .arg(QLatin1String(c.value)));
        TCapOpe ope;
        // Construction alone fills CapCfgFile, also for an index that loads no driver.
        EXPECT_EQ(capState().CapCfgFile, QStringLiteral("cam.cfg"));
        for (const char* lib : {"libSnaplet.so", "libPictal.so", "libFotrix.so"})
            EXPECT_EQ(isLoaded(lib), c.loaded && QByteArray(lib) == c.loaded) << lib;
        // Without a driver the open still succeeds; with one, the record below must hold its open
        // function and nothing else.
        EXPECT_EQ(ope.OpenCamera(), kCapSuccess);
        if (c.loaded) {
            const QByteArray lib(c.loaded);
            const char* open = lib == "libSnaplet.so"  ? "DCCanonOpen;"
                               : lib == "libPictal.so" ? "DC290Open;"
                                                       : "DC4800Open;";
            EXPECT_EQ(fakeCalls(c.loaded), QString::fromLatin1(open));
        }
    }
}

TEST_F(LoaderTest, AFailingDriverCallGivesTheDriversTextEvenWhenEmpty) {
    writeCapCfg(QStringLiteral("[CaptureCfg]\nCapIndex=2\n"));
    TCapOpe ope;
    // Driver texts cross the library boundary in GBK, and the loader decodes them before it
    // returns them.
    fakeSet("libPictal.so", "DC290Open", false, codec::toGbk(QStringLiteral("相机没有连接")));
    capState().CamOpened = true;
    EXPECT_EQ(ope.OpenCamera(), QStringLiteral("相机没有连接"));
    EXPECT_FALSE(capState().CamOpened);

    // A failure without a text must stay distinguishable from success, so callers have to compare
    // with kCapSuccess and not test for an empty result.
    fakeSet("libPictal.so", "DC290Open", false, "");
    const QString result = ope.OpenCamera();
    EXPECT_TRUE(result.isEmpty());
    EXPECT_NE(result, kCapSuccess);

    // A failed settings call leaves CamOpened; a failed close clears it and the preview flag.
    capState().CamOpened = true;
    fakeSet("libPictal.so", "DC290Save", false, "save failed");
    EXPECT_EQ(ope.AdjustSettings(), QStringLiteral("save failed"));
    EXPECT_TRUE(capState().CamOpened);
    capState().PreviewOn = true;
    fakeSet("libPictal.so", "DC290Close", false, "close failed");
    EXPECT_EQ(ope.CloseCamera(), QStringLiteral("close failed"));
    EXPECT_FALSE(capState().CamOpened);
    EXPECT_FALSE(capState().PreviewOn);
}

TEST_F(LoaderTest, AFailedCaptureGivesTheDriversTextAndNeverCrops) {
    writeCapCfg(QStringLiteral("[CaptureCfg]\nCapIndex=3\n"));
    TCapOpe ope;
    capState().CamOpened = true;
    capState().CutFile = path("temp.jpg");
    fakeSet("libFotrix.so", "DC4800Cap", false, "no card");
    EXPECT_EQ(ope.Capture(), QStringLiteral("no card"));
    EXPECT_FALSE(capState().CamOpened);
    // Checked before the next capture, which does reach the crop and would fill this record.
    EXPECT_TRUE(portraitCalls().isEmpty());

    // A capture that works goes on to the crop, whose failure gives the crop's text.
    fakeSet("libFotrix.so", "DC4800Cap", true);
    fakeSet("libPortrait.so", "GetPortrait", false, codec::toGbk(QStringLiteral("没有找到人脸")));
    EXPECT_EQ(ope.Capture(), QStringLiteral("没有找到人脸"));
    // Two entries: the driver ran in both captures, and the second one failed only afterwards, in
    // the crop.
    EXPECT_EQ(fakeCalls("libFotrix.so"), QStringLiteral("DC4800Cap;DC4800Cap;"));
    capState().CutFile = path("FullImg.jpg");
    fakeSet("libPortrait.so", "ManualSelect", false, "cancelled");
    EXPECT_EQ(ope.ManualCut(), QStringLiteral("cancelled"));
    // Only the end is compared, because the GetPortrait call of the capture above is in the same
    // record.
    EXPECT_TRUE(
        portraitCalls().endsWith(QStringLiteral("ManualSelect(%1);").arg(path("FullImg.jpg"))));
}

TEST_F(LoaderTest, PreviewRequestsAlternateStartAndStopWhateverTheDriverAnswers) {
    writeCapCfg(QStringLiteral("[CaptureCfg]\nCapIndex=1\n"));
    {
        TCapOpe ope;
        capState().CamOpened = true;
        EXPECT_EQ(ope.TogglePreview(nullptr), kCapSuccess);
        EXPECT_TRUE(capState().PreviewOn);
        fakeSet("libSnaplet.so", "DCCanonView", false, "view failed");
        // The preview is on, so this request is a stop. It fails, yet PreviewOn goes off, and the
        // next request is therefore a start again.
        EXPECT_EQ(ope.TogglePreview(nullptr), QStringLiteral("view failed"));
        EXPECT_FALSE(capState().PreviewOn); // the flag follows the request
        EXPECT_FALSE(capState().CamOpened);
        fakeSet("libSnaplet.so", "DCCanonView", true);
        EXPECT_EQ(ope.TogglePreview(nullptr), kCapSuccess);
        // A start is recorded as 0 and a stop as -1, so the three requests give 0, -1, 0.
        EXPECT_EQ(fakeCalls("libSnaplet.so"),
                  QStringLiteral("DCCanonView(0);DCCanonView(-1);DCCanonView(0);"));
        // A successful close ends the preview that the third request had started, so its flag goes
        // off as well.
        EXPECT_EQ(ope.CloseCamera(), kCapSuccess);
        EXPECT_FALSE(capState().PreviewOn);
    }
    // Destroying the loader closed the camera and freed the driver.
    EXPECT_FALSE(isLoaded("libSnaplet.so"));
}

TEST_F(LoaderTest, PreviewWithAKodakDriverCallsNothingAndReportsItHasNone) {
    writeCapCfg(QStringLiteral("[CaptureCfg]\nCapIndex=2\n"));
    TCapOpe ope;
    EXPECT_EQ(ope.TogglePreview(nullptr), QStringLiteral("该相机不提供预览"));
    EXPECT_FALSE(capState().PreviewOn);
    // The refusal comes from the loader itself: the driver library is loaded but sees no call.
    EXPECT_TRUE(fakeCalls("libPictal.so").isEmpty());
}

TEST_F(LoaderTest, AMissingPortraitLibraryIsReportedOnceAndTheCameraStillWorks) {
    // SetUp has installed the library, so it must be removed before the loader is constructed and
    // looks for it.
    QFile::remove(path("libPortrait.so"));
    writeCapCfg(QStringLiteral("[CaptureCfg]\nCapIndex=2\n"));
    TCapOpe ope;
    // The message appears during construction. Later crops return the same text as their result
    // without another message, so the count is still 1 at the end.
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("错误"));
    EXPECT_TRUE(
        msgs.recorded[0].text.startsWith(QStringLiteral("无法加载照片剪切库libPortrait.so：")));
    EXPECT_TRUE(msgs.recorded[0].text.contains(QStringLiteral("libPortrait.so")));
    EXPECT_EQ(ope.OpenCamera(), kCapSuccess);
    capState().CamOpened = true;
    // The driver's shot succeeds here, and the result is the failure of the crop that follows it.
    const QString crop = ope.Capture();
    EXPECT_TRUE(crop.startsWith(QStringLiteral("无法加载照片剪切库libPortrait.so：")));
    EXPECT_TRUE(ope.ManualCut().startsWith(QStringLiteral("无法加载照片剪切库")));
    EXPECT_EQ(msgs.recorded.size(), 1);
}

TEST_F(LoaderTest, AMissingLibraryOrEntryIsNeverCalledAndSaysWhatIsMissing) {
    QFile::remove(path("libPictal.so"));
    writeCapCfg(QStringLiteral("[CaptureCfg]\nCapIndex=2\n"));
    {
        TCapOpe ope;
        capState().CamOpened = true;
        // With the library missing, construction goes through and the first operation reports the
        // failure. Only the start of the text is compared, which leaves the reason after the colon
        // open.
        EXPECT_TRUE(
            ope.OpenCamera().startsWith(QStringLiteral("无法加载相机驱动库libPictal.so：")));
        EXPECT_FALSE(capState().CamOpened);
    }
    // This build of the library lacks DC290Cap. It is installed once the first loader is gone, and
    // it shows that one missing entry fails its own operation while the open still works.
    install(FAKE_PICTAL_NOCAP);
    TCapOpe ope;
    capState().CamOpened = true;
    EXPECT_EQ(ope.OpenCamera(), kCapSuccess);
    EXPECT_EQ(ope.Capture(), QStringLiteral("相机驱动库libPictal.so中没有函数DC290Cap"));
    EXPECT_FALSE(capState().CamOpened);
    EXPECT_TRUE(portraitCalls().isEmpty());
}

} // namespace
} // namespace kel::test
