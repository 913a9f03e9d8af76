/*
 * Forwards the SC_ calls to one current camera held in a static Current. SC_OpenCamera may replace
 * that camera, the other calls use whichever is in place, and a successful open or close updates
 * the flag that decides whether the next open may choose again. Handles and results pass through
 * unchanged, so checking them is the camera's own job.
 */
#include "drivers/dc290/Dc290Sdk.h"
#include "drivers/common/DriverSettings.h"

#include "drivers/dc290/SimulatedDc290.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pictal::sc {

namespace {

// No DC290 on this computer: the open finds no camera, everything else finds it not open.
class AbsentCamera : public Camera {
public:
    SC_Result OpenCamera(std::int32_t* version, SC_CameraHandle* camera) override {
        // Bad arguments are reported ahead of the missing camera.
        if (!version || !camera)
            return SC_BadArgErr;
        return SC_CameraNotConnected;
    }
    SC_Result ControlTakePicture(SC_CameraHandle*, std::int32_t, SC_ShotSettings*,
                                 SC_ShotOptions*) override {
        return SC_NotOpenErr;
    }
    SC_Result TakePicture(SC_CameraHandle*, std::int32_t, SC_PictureInfo*,
                          SC_PictureExtra*) override {
        return SC_NotOpenErr;
    }
    SC_Result GetNativePicture(SC_CameraHandle*, SC_PictureInfo*, SC_Buffer*,
                               SC_Progress*) override {
        return SC_NotOpenErr;
    }
    SC_Result ProcNativePicture(SC_Buffer*, SC_Buffer*, SC_Progress*) override {
        // This call takes no handle, so it rejects the data instead of reporting a camera that is
        // not open.
        return SC_NotNativeImage;
    }
    SC_Result DeletePicture(SC_CameraHandle*, SC_PictureInfo*) override { return SC_NotOpenErr; }
    SC_Result CloseCamera(SC_CameraHandle*) override { return SC_NotOpenErr; }
};

// camera is the one that answers: it points either into owned or to the test's camera, which is
// never deleted here. forTesting stays set across opens and keeps the settings from replacing it.
struct Current {
    std::unique_ptr<Camera> owned;
    Camera* camera = nullptr;
    Camera* forTesting = nullptr;
    bool open = false; // the camera answered an open and no close yet
};

Current& current() {
    static Current c;
    return c;
}

// Never returns null: a call made before the first open, or after a test camera is removed, gets
// an AbsentCamera.
Camera* camera() {
    Current& c = current();
    if (!c.camera) {
        c.owned = std::make_unique<AbsentCamera>();
        c.camera = c.owned.get();
    }
    return c.camera;
}

} // namespace

std::unique_ptr<Camera> chooseCamera() {
    const QString capCfg = drivers::capCfgPath();
    // Lowercasing makes "Simulated" match too; an empty or unknown value falls through to the
    // absent camera.
    const QString kind =
        drivers::cameraSetting(capCfg, QStringLiteral("DC290"), QStringLiteral("Camera")).toLower();
    if (kind == QLatin1String("simulated")) {
        auto sim = std::make_unique<SimulatedDc290>();
        sim->configure(capCfg);
        return sim;
    }
    return std::make_unique<AbsentCamera>();
}

// Clears the open flag so that a null argument lets the next open choose from the settings. A
// camera chosen earlier is destroyed here without a CloseCamera call.
void setCameraForTesting(Camera* camera) {
    Current& c = current();
    c.forTesting = camera;
    c.open = false;
    c.owned.reset();
    c.camera = camera;
}

SC_Result SC_OpenCamera(std::int32_t* version, SC_CameraHandle* handle) {
    Current& c = current();
    // A camera that is open stays the one that answers; otherwise the settings choose anew.
    if (!c.forTesting && !c.open) {
        // The assignment destroys the previous camera, so the raw pointer must be refreshed
        // straight after it.
        c.owned = chooseCamera();
        c.camera = c.owned.get();
    }
    const SC_Result r = camera()->OpenCamera(version, handle);
    // After a failed open the flag stays false, so a retry reads the settings again and can pick
    // up a changed Camera value.
    if (r == SC_OK)
        c.open = true;
    return r;
}
SC_Result SC_ControlTakePicture(SC_CameraHandle* handle, std::int32_t mode,
                                SC_ShotSettings* settings, SC_ShotOptions* options) {
    return camera()->ControlTakePicture(handle, mode, settings, options);
}
SC_Result SC_TakePicture(SC_CameraHandle* handle, std::int32_t reserved, SC_PictureInfo* info,
                         SC_PictureExtra* extra) {
    return camera()->TakePicture(handle, reserved, info, extra);
}
SC_Result SC_GetNativePicture(SC_CameraHandle* handle, SC_PictureInfo* info, SC_Buffer* native,
                              SC_Progress* progress) {
    return camera()->GetNativePicture(handle, info, native, progress);
}
SC_Result SC_ProcNativePicture(SC_Buffer* native, SC_Buffer* processed, SC_Progress* progress) {
    return camera()->ProcNativePicture(native, processed, progress);
}
SC_Result SC_DeletePicture(SC_CameraHandle* handle, SC_PictureInfo* info) {
    return camera()->DeletePicture(handle, info);
}
SC_Result SC_CloseCamera(SC_CameraHandle* handle) {
    const SC_Result r = camera()->CloseCamera(handle);
    // A failed close leaves the flag set, so the next SC_OpenCamera reaches the same camera
    // object, with its state, instead of a new one.
    if (r == SC_OK)
        current().open = false;
    return r;
}

} // namespace pictal::sc
