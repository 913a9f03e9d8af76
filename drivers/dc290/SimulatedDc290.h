#pragma once
// The simulated DC290: a camera with a memory card that shoots the bundled portrait (or the
// picture named in the settings). It answers any call with the result a test asks of it, every
// time or only at its n-th call, and it records the calls and the settings written to it.
//
// Settings (CapCfg.ini, section DC290, read when the camera is opened):
//   Camera=simulated
//   Picture=<file>     the picture it shoots (relative to the program folder)
//   Fail=<call>[#n]:<result>;...   e.g. Fail=SC_TakePicture:-1005 or Fail=SC_DeletePicture#1:-1006

#include "drivers/dc290/Dc290Sdk.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace pictal::sc {

class SimulatedDc290 : public Camera {
public:
    SimulatedDc290();

    void configure(const QString& capCfgPath);
    void failCall(const QString& call, SC_Result result, int nth = 0);
    void setPicture(const QByteArray& jpeg) { picture_ = jpeg; }

    // "SC_ControlTakePicture 1", one entry per call, in order.
    QStringList calls() const { return calls_; }
    // The camera's current take-picture settings (what a read gives, what a write replaces).
    const SC_ShotSettings& settings() const { return settings_; }
    const SC_ShotOptions& options() const { return options_; }
    int picturesOnCard() const { return card_; }
    bool isOpen() const { return open_; }
    // The processed picture of the bundled portrait: 24-bit rows, bottom-up, padded.
    QByteArray processedPicture() const;
    int pictureWidth() const;
    int pictureHeight() const;

    SC_Result OpenCamera(std::int32_t* version, SC_CameraHandle* camera) override;
    SC_Result ControlTakePicture(SC_CameraHandle* camera, std::int32_t mode,
                                 SC_ShotSettings* settings, SC_ShotOptions* options) override;
    SC_Result TakePicture(SC_CameraHandle* camera, std::int32_t reserved, SC_PictureInfo* info,
                          SC_PictureExtra* extra) override;
    SC_Result GetNativePicture(SC_CameraHandle* camera, SC_PictureInfo* info, SC_Buffer* native,
                               SC_Progress* progress) override;
    SC_Result ProcNativePicture(SC_Buffer* native, SC_Buffer* processed,
                                SC_Progress* progress) override;
    SC_Result DeletePicture(SC_CameraHandle* camera, SC_PictureInfo* info) override;
    SC_Result CloseCamera(SC_CameraHandle* camera) override;

private:
    SC_Result enter(const QString& call, const QString& arguments = {});
    SC_Result needOpen(const SC_CameraHandle* camera) const;

    QStringList calls_;
    std::map<QString, int> counts_;
    struct Failure {
        int nth;
        SC_Result result;
    };
    std::map<QString, std::vector<Failure>> failures_;
    QByteArray picture_;
    SC_ShotSettings settings_{};
    SC_ShotOptions options_{};
    bool open_ = false;
    int card_ = 0;
};

} // namespace pictal::sc
