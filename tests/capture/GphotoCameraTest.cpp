// The Canon driver over libgphoto2 on a machine with no camera on its ports: the selection
// lists "(None)" and the open is given up.

#include "CaptureTestSupport.h"
#include "DialogDriver.h"

#include "drivers/canon/CanonDriver.h"
#include "drivers/canon/GphotoCamera.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTest>

// libgphoto2 keeps what its camera drivers allocate while it lists the cameras, and unloads
// the drivers: only a full unwind names libgphoto2 in those stacks, so that the suppression
// of scripts/sanitizers/lsan.supp applies under the leak checker.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_options() {
    return "fast_unwind_on_malloc=0";
}

namespace kel::test {
namespace {

class GphotoCameraTest : public CaptureTest {};

TEST_F(GphotoCameraTest, WithNoCameraAttachedTheListShowsNoneAndTheOpenIsGivenUp) {
    QDir::setCurrent(home());
    canon::sdk::GphotoCamera gphoto;
    canon::sdk::setCameraForTesting(&gphoto);
    DialogDriver dialogs;
    QStringList listed;
    dialogs.onNextDialog([&](QWidget* dialog) {
        auto* list = dialog->findChild<QComboBox*>("cbbCamera");
        for (int i = 0; i < list->count(); ++i)
            listed << list->itemText(i);
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    });
    EXPECT_FALSE(canon::DCCanonOpen());
    EXPECT_EQ(listed, QStringList{"(None)"});
    EXPECT_EQ(canon::lastError(), QStringLiteral("用户放弃相机选择!"));
    EXPECT_EQ(canon::openStage(), 0);
    canon::sdk::setCameraForTesting(nullptr);
}

} // namespace
} // namespace kel::test
