// The DC4800 driver over the simulated camera server: open and close, the stored shooting
// settings and the fields every shot forces, the picture through the clipboard into
// "Fullimg.bmp", and the texts of its failures.

#include "CaptureTestSupport.h"

#include "drivers/common/DriverBitmap.h"
#include "drivers/dc4800/FotrixDriver.h"
#include "drivers/dc4800/SimulatedServer.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>

#include <functional>

namespace kel::test {
namespace {

using fotrix::server::SimulatedServer;

// As a number this is 0x80004005, which the texts for a refused list and a refused setting quote.
constexpr fotrix::server::HRESULT kFail = fotrix::server::E_FAIL;

class Dc4800DriverTest : public CaptureTest {
protected:
    void SetUp() override {
        CaptureTest::SetUp();
        server = std::make_shared<SimulatedServer>();
        fotrix::server::setRootForTesting(server);
        QDir::setCurrent(home()); // where the driver reads and writes its files
        // The clipboard is shared by the whole process, so a picture left by an earlier test could
        // otherwise pass for this one's.
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override {
        // The driver lets go of the server first, then the hook, then the fixture, so the
        // simulated server ends here and not in a later test. Closing is harmless when the test
        // never opened or has already closed.
        fotrix::DC4800Close();
        fotrix::server::setRootForTesting(nullptr);
        server.reset();
        CaptureTest::TearDown();
    }
    static QString err() { return QString::fromLatin1(fotrix::DC4800Err()); }
    // The file's 16 little-endian values.
    QList<qint32> values(const QString& file) const {
        QFile f(path(file));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QList<qint32> out;
        // A remainder of fewer than four bytes is ignored, so a test that cares about the exact
        // length checks the file size as well.
        for (qsizetype i = 0; i + 4 <= bytes.size(); i += 4)
            out << qint32(drivers::getLe32(bytes.constData() + i));
        return out;
    }
    void writeSettings(const QList<qint32>& v) const {
        QByteArray bytes(int(v.size()) * 4, '\0');
        // The cast keeps the bits of negative values: -1 is stored as FF FF FF FF and read back by
        // values() as -1.
        for (int i = 0; i < v.size(); ++i)
            drivers::putLe32(bytes.data() + 4 * i, quint32(v[i]));
        writeFile(QString::fromLatin1(fotrix::kSettingsFile), bytes);
    }
    // The log holds puts and shots together; without the shots it can be compared with the list of
    // settings alone.
    QStringList puts() const {
        QStringList out = server->calls();
        out.removeAll(QStringLiteral("TakePicture"));
        return out;
    }

    std::shared_ptr<SimulatedServer> server;
};

TEST_F(Dc4800DriverTest, CloseWithoutOpenOrTwiceSucceedsAndLeavesNothingHeld) {
    EXPECT_TRUE(fotrix::DC4800Close());
    ASSERT_TRUE(fotrix::DC4800Open());
    EXPECT_TRUE(fotrix::serverHeld());
    EXPECT_TRUE(fotrix::DC4800Close());
    EXPECT_TRUE(fotrix::DC4800Close());
    EXPECT_FALSE(fotrix::serverHeld());
    EXPECT_EQ(server.use_count(), 2); // this test and the testing hook: the driver holds none
    EXPECT_FALSE(fotrix::DC4800Cap());
    EXPECT_EQ(err(), "Please Open Camera First");
    EXPECT_FALSE(fotrix::DC4800Save());
    EXPECT_EQ(err(), "Please Open Camera First");
    // Opening only takes hold of the server. Neither it nor the refused capture and save call any
    // of its methods.
    EXPECT_TRUE(server->methods().isEmpty());
}

TEST_F(Dc4800DriverTest, AServerThatCannotBeCreatedFailsTheOpen) {
    // With no server in the hook, the Camera entry of CapCfg.ini decides: "none" gives no server
    // and "simulated" creates one.
    fotrix::server::setRootForTesting(nullptr);
    writeCapCfg(QStringLiteral("[DC4800]\nCamera=none\n"));
    EXPECT_FALSE(fotrix::DC4800Open());
    EXPECT_EQ(err(), "OpenErr");
    EXPECT_FALSE(fotrix::serverHeld());
    writeCapCfg(QStringLiteral("[DC4800]\nCamera=simulated\n"));
    EXPECT_TRUE(fotrix::DC4800Open());
    EXPECT_EQ(err(), "OpenErr"); // a success leaves the last text as it was
}

TEST_F(Dc4800DriverTest, SaveStoresTheCamerasCurrentValuesWithTheReservedFieldsZero) {
    ASSERT_TRUE(fotrix::DC4800Open());
    ASSERT_TRUE(fotrix::DC4800Save()) << err().toStdString();
    // Sixteen values of four bytes. There are only fifteen fields, but field 11 is a pair, so
    // fields 12 to 15 sit one place further on than their numbers suggest.
    EXPECT_EQ(QFileInfo(path("DCam4800.CFG")).size(), 64);
    // field:  1  2  3  4  5  6  7  8  9 10  11 (pair)   12    13 14 15
    EXPECT_EQ(values("DCam4800.CFG"),
              (QList<qint32>{0, 3, 2, 2, 4, 1, 1, 2, 3, 0, 1600, 1200, 1002, 7, 0, 70}));
    EXPECT_TRUE(server->calls().isEmpty()); // nothing is put on the camera
}

// The stored value is 100 plus the field number, so each put shows its source: "put 8 102" is
// field 2 and "put 24 113" is field 13. Fields 3, 4, 7, 11 and 12 appear as 1, 1, 0, 1080 by 720
// and 1001 instead of 103, 104, 107, 1600 by 1200 and 112. The negative values mark fields 1, 10
// and 14, which are not put at all.
TEST_F(Dc4800DriverTest, StoredValuesAreAppliedButFieldsThreeFourSevenElevenAndTwelveAreForced) {
    // A camera of another model: with a settings file the model does not matter.
    server->setModel(5);
    writeSettings(
        {-1, 102, 103, 104, 105, 106, 107, 108, 109, -10, 1600, 1200, 112, 113, -14, 115});
    ASSERT_TRUE(fotrix::DC4800Open());
    ASSERT_TRUE(fotrix::DC4800Cap()) << err().toStdString();
    EXPECT_EQ(server->calls(),
              (QStringList{"put 8 102", "put 108 1", "put 10 1", "put 112 105", "put 14 106",
                           "put 60 0", "put 20 108", "put 28 109", "putPair 74 1080 720",
                           "put 72 1001", "put 24 113", "put 48 115", "TakePicture"}));
    EXPECT_FALSE(server->methods().contains("get23")); // field 13 comes from the file
}

TEST_F(Dc4800DriverTest, WithoutAFileTheDefaultsAndTheCamerasField13AreUsed) {
    // The camera's value is read under 23 but put back under 24, so the 9 set here must turn up
    // below as "put 24 9".
    server->setValue(23, 9);
    ASSERT_TRUE(fotrix::DC4800Open());
    ASSERT_TRUE(fotrix::DC4800Cap()) << err().toStdString();
    EXPECT_EQ(puts(), (QStringList{"put 8 1", "put 108 1", "put 10 1", "put 112 1", "put 14 0",
                                   "put 60 0", "put 20 1", "put 28 1", "putPair 74 1080 720",
                                   "put 72 1001", "put 24 9", "put 48 50"}));
    EXPECT_FALSE(QFileInfo::exists(path("DCam4800.CFG"))); // a capture never writes it
}

TEST_F(Dc4800DriverTest, WithoutAFileACameraOfAnotherModelIsRefusedBeforeAnythingIsPut) {
    // Only the missing settings file makes the model matter. Capture and save both check it before
    // they put a setting, take a shot or create a file.
    server->setModel(5);
    ASSERT_TRUE(fotrix::DC4800Open());
    EXPECT_FALSE(fotrix::DC4800Cap());
    EXPECT_EQ(err(), "Please use Kodak DC4800 Camera");
    EXPECT_FALSE(fotrix::DC4800Save());
    EXPECT_EQ(err(), "Please use Kodak DC4800 Camera");
    EXPECT_TRUE(server->calls().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path("DCam4800.CFG")));
}

TEST_F(Dc4800DriverTest, TheLastCameraOfTheListIsTheOneUsed) {
    server->setCameraCount(3);
    ASSERT_TRUE(fotrix::DC4800Open());
    ASSERT_TRUE(fotrix::DC4800Cap()) << err().toStdString();
    // Every camera in the list is asked for its model, but settings are fetched for one only. The
    // count is read before each of the three passes and once more to end the loop, which makes
    // four.
    EXPECT_EQ(server->methods().count("GetModelNumber"), 3);
    EXPECT_EQ(server->methods().count("GetCount"), 4); // read again before every camera
    EXPECT_EQ(server->methods().count("GetSettings"), 1);
}

TEST_F(Dc4800DriverTest, TheBitmapGoesThroughTheClipboardIntoFullimgWithAHeaderIgnoringColours) {
    for (int bits : {24, 8}) {
        SCOPED_TRACE(bits);
        server->setBitsPerPixel(bits);
        // Without this, the file from the 24-bit pass could be mistaken for the result of the
        // 8-bit one.
        QFile::remove(path("Fullimg.bmp"));
        ASSERT_TRUE(fotrix::DC4800Open());
        ASSERT_TRUE(fotrix::DC4800Cap()) << err().toStdString();
        const QByteArray dib = server->bitmap();
        ASSERT_GT(dib.size(), 40);
        QFile f(path("Fullimg.bmp"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bmp = f.readAll();
        // The file is the delivered bitmap with a 14-byte file header in front. The bitmap already
        // starts with its own info header.
        ASSERT_EQ(bmp.size(), dib.size() + 14);
        EXPECT_EQ(bmp.mid(14), dib); // the bitmap exactly as delivered
        const qint64 width = drivers::getLe32(dib.constData() + 4);
        const qint64 height = drivers::getLe32(dib.constData() + 8);
        // Rows are padded to whole groups of four bytes. A width of 5 at 24 bits gives (120 + 31)
        // / 32 = 4 groups, so 16 bytes for 15 bytes of pixels; at 8 bits it gives 2 groups, so 8
        // bytes.
        const qint64 rowSize = ((bits * width + 31) / 32) * 4;
        EXPECT_EQ(bmp.left(2), QByteArray("BM"));
        EXPECT_EQ(drivers::getLe32(bmp.constData() + 2), quint32(54 + rowSize * height));
        EXPECT_EQ(drivers::getLe32(bmp.constData() + 6), 0u);
        EXPECT_EQ(drivers::getLe32(bmp.constData() + 10), 54u); // a colour table is not counted
        // The picture stays on the clipboard; the camera's picture file is gone.
        const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->data(fotrix::dibMimeType()), dib);
        ASSERT_FALSE(server->shots().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(server->shots().last()));
    }
}

// The failures are spread over the steps of a capture. Only the failed delete leaves a bitmap,
// because the delete comes after the file is written; each of the others stops before that.
TEST_F(Dc4800DriverTest, EachFailureOfACaptureHasItsText) {
    struct Case {
        const char* name;
        std::function<void(SimulatedServer&)> arrange;
        const char* text; // nullptr: "File <shot> Delete Error"
        bool bmpWritten;
    };
    const Case cases[] = {
        {"no camera", [](SimulatedServer& s) { s.setCameraCount(0); }, "Please Open Camera DC4800",
         false},
        {"shot refused", [](SimulatedServer& s) { s.failCall("TakePicture", kFail); },
         "Error taking picture", false},
        {"no picture object", [](SimulatedServer& s) { s.failCall("GetPicture", kFail); },
         "Error taking picture", false},
        {"no data object", [](SimulatedServer& s) { s.setNoDataObject(true); },
         "Error taking picture", false},
        {"no bitmap", [](SimulatedServer& s) { s.failCall("GetData", kFail); }, "Get Data Error",
         false},
        {"shot not deleted", [](SimulatedServer& s) { s.setShotVanishes(true); }, nullptr, true},
        {"list refused", [](SimulatedServer& s) { s.failCall("GetCameras", kFail); },
         "Camera List Error (0x80004005)", false},
        {"setting refused", [](SimulatedServer& s) { s.failCall("put108", kFail); },
         "Camera Settings Error (0x80004005)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, since the failures arranged on the last one would stay in
        // force.
        server = std::make_shared<SimulatedServer>();
        fotrix::server::setRootForTesting(server);
        c.arrange(*server);
        QFile::remove(path("Fullimg.bmp"));
        ASSERT_TRUE(fotrix::DC4800Open());
        EXPECT_FALSE(fotrix::DC4800Cap());
        // The delete text contains the shot's path, which is known only after the capture has run,
        // so it is put together here and not in the table.
        const QString expected =
            c.text ? QString::fromLatin1(c.text)
                   : QStringLiteral("File %1 Delete Error")
                         .arg(server->shots().isEmpty() ? QString() : server->shots().last());
        EXPECT_EQ(err(), expected);
        EXPECT_EQ(QFileInfo::exists(path("Fullimg.bmp")), c.bmpWritten);
        fotrix::DC4800Close();
        // The full-size picture of a shot the driver could not finish goes with the server:
        // nothing is left in the shared temporary folder.
        const QStringList shots = server->shots();
        // The shot paths were copied above because the server's own list ends with it. The driver
        // has already let go, so dropping the hook and then the fixture's pointer destroys the
        // server, and only then can its cleanup be checked.
        fotrix::server::setRootForTesting(nullptr);
        server.reset();
        for (const QString& shot : shots) {
            EXPECT_FALSE(QFileInfo::exists(shot)) << shot.toStdString();
            // The folder that held the shot must be gone too, not just the picture.
            EXPECT_FALSE(QFileInfo::exists(QFileInfo(shot).absolutePath())) << shot.toStdString();
        }
    }
}

TEST_F(Dc4800DriverTest, FilesThatCannotBeWrittenHaveTheirTexts) {
    // A folder in the way of each file.
    ASSERT_TRUE(QDir(home()).mkdir("DCam4800.CFG"));
    ASSERT_TRUE(QDir(home()).mkdir("Fullimg.bmp"));
    ASSERT_TRUE(fotrix::DC4800Open());
    EXPECT_FALSE(fotrix::DC4800Save());
    EXPECT_EQ(err(), "File DCamera.CFG can't opened!");
    // The folder standing in place of the settings file does not stop the capture, which gets as
    // far as writing the bitmap.
    EXPECT_FALSE(fotrix::DC4800Cap());
    EXPECT_EQ(err(), "File FullImg.BMP can't opened!");
}

} // namespace
} // namespace kel::test
