#pragma once
// Real cameras through libgphoto2: every camera gphoto2 detects on USB or serial ports is
// listed; zoom, exposure and flash compensation are set through the camera's own configuration
// where it offers them ("zoom", "exposurecompensation", "flashcompensation"); a capture is
// taken and downloaded; the live preview comes from the camera's preview pictures, scaled to
// 320 x 240. Settings a camera does not offer are left alone without failing.

#include "drivers/canon/CanonSdk.h"

#include <QByteArray>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct _GPContext;
struct _Camera;
struct _CameraList;

namespace canon::sdk {

class GphotoCamera : public Camera {
public:
    GphotoCamera();
    ~GphotoCamera() override;

    cdError StartSDK(const cdVersionInfo* version, std::uint32_t option) override;
    cdError FinishSDK() override;
    cdError EnumDeviceReset(std::uint32_t kind, cdHEnum* handle) override;
    cdError GetDeviceCount(cdHEnum handle, std::uint32_t* count) override;
    cdError EnumDeviceNext(cdHEnum handle, cdSourceInfo* info) override;
    cdError EnumDeviceRelease(cdHEnum handle) override;
    cdError OpenSource(const cdSourceInfo* info, cdHSource* source) override;
    cdError CloseSource(cdHSource source) override;
    cdError LockUI(cdHSource source) override;
    cdError UnlockUI(cdHSource source) override;
    cdError EnterReleaseControl(cdHSource source, cdReleaseEventCallback callback,
                                std::uintptr_t context) override;
    cdError ExitReleaseControl(cdHSource source) override;
    cdError SelectReleaseDataKind(cdHSource source, std::uint32_t kind) override;
    cdError SetShootingMode(cdHSource source, std::uint32_t mode) override;
    cdError SetImageFormatAttribute(cdHSource source, std::uint32_t quality,
                                    std::uint32_t size) override;
    cdError SetZoomPos(cdHSource source, std::int32_t position) override;
    cdError GetZoomPos(cdHSource source, std::int32_t* position) override;
    cdError GetMaximumZoomPos(cdHSource source, std::int32_t* optical,
                              std::int32_t* digital) override;
    cdError SetExposureComp(cdHSource source, std::uint16_t code) override;
    cdError GetExposureComp(cdHSource source, std::uint16_t* code) override;
    cdError SetFlashSetting(cdHSource source, std::uint16_t mode, std::uint16_t code) override;
    cdError GetFlashSetting(cdHSource source, std::uint16_t* mode, std::uint16_t* code) override;
    cdError Release(cdHSource source, bool sync, cdProgressCallback callback,
                    std::uintptr_t context, std::uint32_t progressOption,
                    std::uint32_t* count) override;
    cdError GetReleasedData(cdHSource source, cdProgressCallback callback, std::uintptr_t context,
                            std::uint32_t option, cdReleaseImageInfo* info,
                            cdStgMedium* medium) override;
    cdError StartViewfinder(cdHSource source, std::uint32_t format, cdViewfinderCallback callback,
                            void* context) override;
    cdError TermViewfinder(cdHSource source) override;

private:
    cdError needOpen(cdHSource source) const;
    // The camera's "capture" setting: on while the computer takes the pictures.
    cdError setRemoteCapture(cdHSource source, int on);
    cdError setCompensation(const char* const* names, std::uint16_t code);
    cdError getCompensation(const char* const* names, std::uint16_t* code);
    void stopViewfinder();

    _GPContext* context_ = nullptr;
    _CameraList* detected_ = nullptr;
    int enumNext_ = 0;
    _Camera* camera_ = nullptr;
    std::mutex cameraMutex_; // the preview thread and the UI thread share the camera
    std::string shotFolder_, shotName_;
    bool haveShot_ = false;

    std::thread viewfinder_;
    std::atomic<bool> stopping_{false};
    std::vector<char> frame_; // one BMP file image, reused for every frame
};

} // namespace canon::sdk
