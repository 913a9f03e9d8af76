/*
 * Two modal dialogs over the camera SDK. The first lists the cameras and returns the chosen one's
 * record. The second reads the camera's present values into its controls and into the driver's
 * shared settings, moves the zoom live, and on OK sends the values to the camera and stores them
 * in the settings file. Failures travel through the driver's last error text, which the driver's
 * exported functions check afterwards.
 */
#include "drivers/canon/CanonDialogs.h"

#include "drivers/canon/CanonDriver.h"

#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cstring>

namespace canon {

using namespace sdk;

namespace {
// However many cameras the SDK claims, the list holds no more than this.
constexpr std::uint32_t kMaxCameras = 64;

QPushButton* button(const QString& text, const QString& name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

// The range is narrower than the driver's code table, which runs from -10 to 10; setValue clamps a
// position outside it to 6 or -6.
QSpinBox* compensationSpin(const QString& name, QWidget* parent) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(-6, 6);
    spin->setDisplayIntegerBase(10);
    // The number is shown, not typed: the arrows change it.
    if (auto* edit = spin->findChild<QLineEdit*>())
        edit->setReadOnly(true);
    return spin;
}
} // namespace

SelectCameraDialog::SelectCameraDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("选择数码相机"));
    list_ = new QComboBox(this);
    list_->setObjectName(QStringLiteral("cbbCamera"));
    auto* ok = button(QStringLiteral("OK"), QStringLiteral("btnOk"), this);
    auto* cancel = button(QStringLiteral("Cancel"), QStringLiteral("btnCancel"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addLayout(buttons);
    resize(330, 110);
}

// Fills list_ and records_ in step, so that a combo box index is also a record index. It returns
// false with the last error set when an SDK call fails.
bool SelectCameraDialog::enumerate() {
    cdHEnum handle = 0;
    bool held = false;
    // Releases the enumeration if it is still held. A text already set is kept, which is why
    // choose() clears the last error first.
    auto fail = [&](cdError e) {
        if (held)
            CDEnumDeviceRelease(handle);
        if (lastError().isEmpty())
            setLastError(CanonErrorText(e));
        return false;
    };
    cdError e = CDEnumDeviceReset(1, &handle);
    if (e != cdOK)
        return fail(e);
    held = true;
    list_->clear();
    records_.clear();
    std::uint32_t count = 0;
    if ((e = CDGetDeviceCount(handle, &count)) != cdOK)
        return fail(e);
    if (count == 0) {
        list_->addItem(QStringLiteral("(None)"));
        // The placeholder line needs a record too, to keep the indexes in step. Its zero SurceType
        // makes DCCanonOpen treat OK on "(None)" as no choice.
        records_.push_back(cdSourceInfo{}); // carries no camera
    } else {
        count = std::min(count, kMaxCameras);
        for (std::uint32_t i = 0; i < count; ++i) {
            cdSourceInfo record{};
            if ((e = CDEnumDeviceNext(handle, &record)) != cdOK)
                return fail(e);
            // Guarantees a terminator for fromUtf8 even if the SDK filled the whole field.
            record.Name[sizeof record.Name - 1] = '\0';
            list_->addItem(QString::fromUtf8(record.Name));
            records_.push_back(record);
        }
    }
    list_->setCurrentIndex(0);
    // Cleared before the call, so that a failing release is not tried a second time by fail().
    held = false;
    if ((e = CDEnumDeviceRelease(handle)) != cdOK)
        return fail(e);
    return true;
}

cdSourceInfo SelectCameraDialog::choose() {
    setLastError(QString());
    if (!enumerate())
        return cdSourceInfo{}; // closed at once: the failure is the driver's last error
    if (exec() != QDialog::Accepted)
        return cdSourceInfo{};
    const int index = list_->currentIndex();
    // The index is -1 when the combo box has no current item.
    if (index < 0 || std::size_t(index) >= records_.size())
        return cdSourceInfo{};
    return records_[std::size_t(index)];
}

// Builds the controls, then loads them from the camera. The values and spin positions found now
// are remembered, so that accept() can tell what the operator changed and reject() can put the
// camera back.
SettingsDialog::SettingsDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("数码相机设置"));
    exposure_ = compensationSpin(QStringLiteral("spinExposure"), this);
    flash_ = compensationSpin(QStringLiteral("spinFlash"), this);
    zoom_ = new QSlider(Qt::Horizontal, this);
    zoom_->setObjectName(QStringLiteral("sliderZoom"));
    zoom_->setTickPosition(QSlider::TicksBelow);
    zoom_->setTickInterval(1);
    auto* ok = button(QStringLiteral("确定"), QStringLiteral("btnOk"), this);
    auto* cancel = button(QStringLiteral("取消"), QStringLiteral("btnCancel"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("曝光补偿："), this), 0, 0);
    grid->addWidget(exposure_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("闪光灯补偿："), this), 1, 0);
    grid->addWidget(flash_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("变焦设置："), this), 2, 0);
    grid->addWidget(zoom_, 2, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("广角"), this), 3, 1, Qt::AlignLeft);
    grid->setColumnStretch(2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    resize(330, 190);

    // What the camera is set to now.
    CanonSettings& s = settings();
    std::int32_t optical = 0, digital = 0;
    CDGetMaximumZoomPos(source(), &optical, &digital);
    // A negative maximum would give an inverted range, so the slider then stays at 0.
    zoom_->setRange(0, std::max<std::int32_t>(0, digital));
    if (CDGetZoomPos(source(), &zoomAtOpen_) == cdOK)
        s.zoom = zoomAtOpen_;
    // The slider is not connected to the camera yet, so setting it here sends no zoom command.
    zoom_->setValue(zoomAtOpen_);
    if (CDGetExposureComp(source(), &exposureAtOpen_) == cdOK)
        s.exposure = exposureAtOpen_;
    // When the camera could not be read, s.exposure still holds the earlier setting, and that
    // becomes the value to return to. The flash is treated the same way below.
    exposureAtOpen_ = s.exposure;
    std::uint16_t mode = 0;
    if (CDGetFlashSetting(source(), &mode, &flashAtOpen_) == cdOK)
        s.flash = flashAtOpen_;
    flashAtOpen_ = s.flash;
    int position = 0;
    if (positionOfCode(exposureAtOpen_, &position))
        exposure_->setValue(position);
    if (positionOfCode(flashAtOpen_, &position))
        flash_->setValue(position);
    // Read back from the spin and not taken from the table, because of the clamping. Code 0 is
    // position 10, shown as 6; remembering 6 means an untouched spin keeps code 0 and does not
    // turn it into the code for 6.
    exposurePositionAtOpen_ = exposure_->value();
    flashPositionAtOpen_ = flash_->value();

    // The zoom follows the slider at once.
    connect(zoom_, &QSlider::valueChanged, this, [](int value) { CDSetZoomPos(source(), value); });
}

void SettingsDialog::accept() {
    CanonSettings& s = settings();
    // The slider has already moved the camera, so the zoom to store is asked from the camera
    // itself.
    std::int32_t zoom = 0;
    if (CDGetZoomPos(source(), &zoom) == cdOK)
        s.zoom = zoom;
    // A code the table does not know stays as it was read unless the operator moved its spin.
    std::uint16_t code = 0;
    if (exposure_->value() != exposurePositionAtOpen_ && codeOfPosition(exposure_->value(), &code))
        s.exposure = code;
    if (flash_->value() != flashPositionAtOpen_ && codeOfPosition(flash_->value(), &code))
        s.flash = code;
    CDSetExposureComp(source(), s.exposure);
    CDSetFlashSetting(source(), 1, s.flash);

    QFile file(QString::fromLatin1(kSettingsFile));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        char bytes[8];
        const auto z = quint32(s.zoom);
        // Lowest byte first, whatever the machine's own order: zoom 5 is stored as 05 00 00 00.
        // Exposure and flash follow with two bytes each, and applyStoredSettings reads the same
        // eight bytes back.
        for (int i = 0; i < 4; ++i)
            bytes[i] = char((z >> (8 * i)) & 0xFF);
        bytes[4] = char(s.exposure & 0xFF);
        bytes[5] = char(s.exposure >> 8);
        bytes[6] = char(s.flash & 0xFF);
        bytes[7] = char(s.flash >> 8);
        if (file.write(bytes, 8) != 8)
            setLastError(QStringLiteral("File DCamCanon.CFG can't opened!"));
    } else {
        setLastError(QStringLiteral("File DCamCanon.CFG can't opened!"));
    }
    // The dialog closes as accepted even when the file could not be written; DCCanonSave learns of
    // that from the last error.
    QDialog::accept();
}

void SettingsDialog::reject() {
    // Moving the slider has already changed the camera, so cancelling must send the opening
    // position back.
    CDSetZoomPos(source(), zoomAtOpen_);
    CDSetExposureComp(source(), exposureAtOpen_);
    QDialog::reject();
}

} // namespace canon
