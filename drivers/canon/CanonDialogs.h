#pragma once
// The Canon driver's own dialogs: choosing the camera when it opens, and its settings
// (exposure and flash compensation, zoom) that persist in "DCamCanon.CFG".

#include "drivers/canon/CanonSdk.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QSlider;
class QSpinBox;

namespace canon {

// "选择数码相机": the cameras the SDK finds. An enumeration failure sets the driver's last
// error and ends the dialog before it is shown.
class SelectCameraDialog : public QDialog {
public:
    explicit SelectCameraDialog(QWidget* parent = nullptr);
    // Shows the dialog unless the enumeration failed; the chosen camera's record, all zero
    // when nothing was chosen.
    sdk::cdSourceInfo choose();

private:
    bool enumerate();
    QComboBox* list_;
    std::vector<sdk::cdSourceInfo> records_; // one per listed camera
};

// "数码相机设置".
class SettingsDialog : public QDialog {
public:
    explicit SettingsDialog(QWidget* parent = nullptr);

    void accept() override;
    void reject() override;

private:
    QSpinBox* exposure_;
    QSpinBox* flash_;
    QSlider* zoom_;
    std::int32_t zoomAtOpen_ = 0;
    std::uint16_t exposureAtOpen_ = 0;
    std::uint16_t flashAtOpen_ = 0;
    int exposurePositionAtOpen_ = 0;
    int flashPositionAtOpen_ = 0;
};

} // namespace canon
