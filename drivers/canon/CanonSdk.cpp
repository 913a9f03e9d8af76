/*
 * Routes the SDK-style calls to one camera backend held in a process-wide record. CDStartSDK picks
 * the backend, either from the CapCfg.ini setting or a test camera already in place, and
 * CDFinishSDK lets a chosen one go. In between, the remaining calls pass their arguments and the
 * backend's result through unchanged. With no backend in place they return one fixed error, so a
 * start has to come first unless a test camera is set.
 */
#include "drivers/canon/CanonSdk.h"
#include "drivers/common/DriverSettings.h"

#include "drivers/canon/GphotoCamera.h"
#include "drivers/canon/SimulatedCamera.h"

#include <QDir>
#include <QFileInfo>

namespace canon::sdk {

namespace {

// camera is the pointer the calls go through: it equals owned.get() for a chosen backend,
// forTesting for a test one, or null. Only owned controls a lifetime; a test camera must outlive
// its use here.
struct Current {
    std::unique_ptr<Camera> owned;
    Camera* camera = nullptr;
    Camera* forTesting = nullptr;
};

Current& current() {
    static Current c;
    return c;
}

// Works out as 0x0C0000F1: module 12 in the high byte, error 0xF1 in the low 16 bits, so failed()
// reports it as a failure.
constexpr cdError kNotStarted = moduleCDSDK | cdINVALID_FN_CALL;

} // namespace

// The setting is lowercased before the comparison, so "Simulated" also selects the simulated
// camera; any other text gives GphotoCamera.
std::unique_ptr<Camera> chooseCamera() {
    const QString capCfg = drivers::capCfgPath();
    const QString camera =
        drivers::cameraSetting(capCfg, QStringLiteral("Canon"), QStringLiteral("Camera")).toLower();
    if (camera == QLatin1String("simulated")) {
        auto sim = std::make_unique<SimulatedCamera>();
        sim->configure(capCfg);
        return sim;
    }
    return std::make_unique<GphotoCamera>();
}

// Setting a test camera destroys the owned one. Passing nullptr clears camera only if nothing is
// owned, so a chosen backend already running stays in use.
void setCameraForTesting(Camera* camera) {
    Current& c = current();
    c.forTesting = camera;
    if (camera) {
        c.owned.reset();
        c.camera = camera;
    } else if (!c.owned) {
        c.camera = nullptr;
    }
}

// The backend stays in place even if its StartSDK fails, until CDFinishSDK or another start
// replaces it.
cdError CDStartSDK(const cdVersionInfo* version, std::uint32_t option) {
    Current& c = current();
    if (!c.forTesting) {
        c.owned = chooseCamera();
        c.camera = c.owned.get();
    }
    return c.camera->StartSDK(version, option);
}

cdError CDFinishSDK() {
    Current& c = current();
    if (!c.camera)
        return kNotStarted;
    // The result is kept first because the reset below destroys the backend, whether or not it
    // finished successfully. A test camera stays in place and can be started again.
    const cdError e = c.camera->FinishSDK();
    if (!c.forTesting) {
        c.owned.reset();
        c.camera = nullptr;
    }
    return e;
}

// Expands to a declaration and a return, so it must be the whole body of a function, and no
// parameter there may be named camera.
#define CD_FORWARD(call, ...)                                                                      \
    Camera* camera = current().camera;                                                             \
    return camera ? camera->call(__VA_ARGS__) : kNotStarted

// Without a backend the output arguments here and below are left unwritten, so check the result
// before reading them.
cdError CDEnumDeviceReset(std::uint32_t kind, cdHEnum* handle) {
    CD_FORWARD(EnumDeviceReset, kind, handle);
}
cdError CDGetDeviceCount(cdHEnum handle, std::uint32_t* count) {
    CD_FORWARD(GetDeviceCount, handle, count);
}
cdError CDEnumDeviceNext(cdHEnum handle, cdSourceInfo* info) {
    CD_FORWARD(EnumDeviceNext, handle, info);
}
cdError CDEnumDeviceRelease(cdHEnum handle) {
    CD_FORWARD(EnumDeviceRelease, handle);
}
cdError CDOpenSource(const cdSourceInfo* info, cdHSource* source) {
    CD_FORWARD(OpenSource, info, source);
}
cdError CDCloseSource(cdHSource source) {
    CD_FORWARD(CloseSource, source);
}
cdError CDLockUI(cdHSource source) {
    CD_FORWARD(LockUI, source);
}
cdError CDUnlockUI(cdHSource source) {
    CD_FORWARD(UnlockUI, source);
}
cdError CDEnterReleaseControl(cdHSource source, cdReleaseEventCallback callback,
                              std::uintptr_t context) {
    CD_FORWARD(EnterReleaseControl, source, callback, context);
}
cdError CDExitReleaseControl(cdHSource source) {
    CD_FORWARD(ExitReleaseControl, source);
}
cdError CDSelectReleaseDataKind(cdHSource source, std::uint32_t kind) {
    CD_FORWARD(SelectReleaseDataKind, source, kind);
}
cdError CDSetShootingMode(cdHSource source, std::uint32_t mode) {
    CD_FORWARD(SetShootingMode, source, mode);
}
cdError CDSetImageFormatAttribute(cdHSource source, std::uint32_t quality, std::uint32_t size) {
    CD_FORWARD(SetImageFormatAttribute, source, quality, size);
}
cdError CDSetZoomPos(cdHSource source, std::int32_t position) {
    CD_FORWARD(SetZoomPos, source, position);
}
cdError CDGetZoomPos(cdHSource source, std::int32_t* position) {
    CD_FORWARD(GetZoomPos, source, position);
}
cdError CDGetMaximumZoomPos(cdHSource source, std::int32_t* optical, std::int32_t* digital) {
    CD_FORWARD(GetMaximumZoomPos, source, optical, digital);
}
cdError CDSetExposureComp(cdHSource source, std::uint16_t code) {
    CD_FORWARD(SetExposureComp, source, code);
}
cdError CDGetExposureComp(cdHSource source, std::uint16_t* code) {
    CD_FORWARD(GetExposureComp, source, code);
}
cdError CDSetFlashSetting(cdHSource source, std::uint16_t mode, std::uint16_t code) {
    CD_FORWARD(SetFlashSetting, source, mode, code);
}
cdError CDGetFlashSetting(cdHSource source, std::uint16_t* mode, std::uint16_t* code) {
    CD_FORWARD(GetFlashSetting, source, mode, code);
}
cdError CDRelease(cdHSource source, bool sync, cdProgressCallback callback, std::uintptr_t context,
                  std::uint32_t progressOption, std::uint32_t* count) {
    CD_FORWARD(Release, source, sync, callback, context, progressOption, count);
}
cdError CDGetReleasedData(cdHSource source, cdProgressCallback callback, std::uintptr_t context,
                          std::uint32_t option, cdReleaseImageInfo* info, cdStgMedium* medium) {
    CD_FORWARD(GetReleasedData, source, callback, context, option, info, medium);
}
cdError CDStartViewfinder(cdHSource source, std::uint32_t format, cdViewfinderCallback callback,
                          void* context) {
    CD_FORWARD(StartViewfinder, source, format, callback, context);
}
// Has to come before CDFinishSDK to reach a chosen backend; afterwards it only returns
// kNotStarted.
cdError CDTermViewfinder(cdHSource source) {
    CD_FORWARD(TermViewfinder, source);
}

} // namespace canon::sdk
