// From the registration window's "佳能G5采集照片" to its photo: the capture window over the
// simulated Canon camera and the real portrait library, as the program wires them.

#include "../registration/RegistrationWindowSupport.h"
#include "DialogDriver.h"

#include "app/MenuWindows.h"
#include "capture/TFrm_CapPic.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QTest>

namespace kel::test {
namespace {

// Drives the capture window from the registration window's Button12 and checks what comes back as
// the photo. The fixture fills the test's program folder with the two built libraries and settings
// naming the simulated camera, then installs the menu windows. The dialogs are modal, so each test
// queues a handler before the click that opens one: the outer handler works the TFrm_CapPic window
// and queues an inner one for the selection dialog. The outcome is then read from temp.jpg and
// photo().
class RegistrationCaptureTest : public RegistrationTest {
protected:
    void SetUp() override {
        RegistrationTest::SetUp();
        savedCurrent_ = QDir::currentPath();
        for (const char* built : {SNAPLET_LIBRARY, PORTRAIT_LIBRARY}) {
            const QString source = QString::fromLocal8Bit(built);
            ASSERT_TRUE(QFile::copy(source, path(QFileInfo(source).fileName())));
        }
        writeFile("CapCfg.ini", "[CaptureCfg]\nCapIndex=1\n[Canon]\nCamera=simulated\n");
        installMenuWindows();
    }
    void TearDown() override {
        QDir::setCurrent(savedCurrent_);
        RegistrationTest::TearDown();
    }
    static void click(QPushButton* button) {
        // A mouse click on a disabled button does nothing, so the check names the button; the
        // ASSERT leaves this helper alone, and the caller goes on.
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    DialogDriver dialogs;

private:
    QString savedCurrent_;
};

TEST_F(RegistrationCaptureTest, TheCameraButtonTakesTheSavedPortraitBackAsThePhoto) {
    auto w = openWindow();
    bool captured = false;
    dialogs.onNextDialog([&](QWidget* modal) {
        auto* window = dynamic_cast<TFrm_CapPic*>(modal);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->parentWidget(), nullptr); // no owner
        dialogs.onNextDialog([](QWidget* select) {
            QTest::mouseClick(select->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
        });
        click(window->Btn_CapOpen);
        msgs.queueAnswer(true); // 确认保存相片吗？
        click(window->Btn_CapPic);
        captured = QFile::exists(path("temp.jpg"));
        click(window->Btn_Close);
    });
    QTest::mouseClick(w->Button12, Qt::LeftButton);
    // A failed ASSERT in the handler returns from the handler alone, so this flag is what shows
    // that the capture step was reached.
    ASSERT_TRUE(captured);
    QFile temp(path("temp.jpg"));
    ASSERT_TRUE(temp.open(QIODevice::ReadOnly));
    // The photo is the file's bytes unchanged, not a picture encoded again.
    EXPECT_EQ(w->photo(), temp.readAll());
    EXPECT_EQ(QImage::fromData(w->photo()).size(), QSize(114, 156));
    EXPECT_TRUE(w->isModified());
}

TEST_F(RegistrationCaptureTest, DecliningTheSaveHandsNoPhotoBack) {
    auto w = openWindow();
    const QByteArray before = w->photo();
    dialogs.onNextDialog([&](QWidget* modal) {
        auto* window = dynamic_cast<TFrm_CapPic*>(modal);
        ASSERT_NE(window, nullptr);
        dialogs.onNextDialog([](QWidget* select) {
            QTest::mouseClick(select->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
        });
        click(window->Btn_CapOpen);
        msgs.queueAnswer(false);
        click(window->Btn_CapPic);
        click(window->Btn_Close);
    });
    QTest::mouseClick(w->Button12, Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(path("temp.jpg")));
    EXPECT_EQ(w->photo(), before);
}

} // namespace
} // namespace kel::test
