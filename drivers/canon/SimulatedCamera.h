#pragma once
// The simulated camera: one Canon camera that is always there, shoots a bundled portrait
// (or the picture named in the settings) and shows it as a live preview. It can be told to
// fail any call with a given result, every time or only its n-th time, and it records every
// call it receives, so tests see what the driver asked for.
//
// Settings (CapCfg.ini, section Canon, read when the SDK starts):
//   Camera=simulated
//   Picture=<file>        the picture it shoots (relative to the program folder); default:
//                         the bundled portrait
//   Cameras=<n>           how many cameras the enumeration finds (default 1)
//   Fail=<call>[#n]:<code>;...   e.g. Fail=CDOpenSource:0x02000081 or
//                         Fail=CDSetImageFormatAttribute#1:7

#include "drivers/canon/CanonSdk.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace canon::sdk {

class SimulatedCamera : public Camera {
public:
    SimulatedCamera();
    ~SimulatedCamera() override;

    // Reads the settings above from CapCfg.ini at path.
    void configure(const QString& capCfgPath);
    // Makes the call fail with code: every time (nth 0) or only at its nth call.
    void failCall(const QString& call, cdError code, int nth = 0);
    void setPicture(const QByteArray& jpeg) { picture_ = jpeg; }
    void setCameraCount(int count) { cameras_ = count; }
    // Whether the preview sends frames by itself (tests may send their own).
    void setSendsFrames(bool on) { sendsFrames_ = on; }
    // What GetReleasedData reports of the picture (0x20 and 1: a JPEG picture).
    void setReleasedKind(std::uint32_t dataType, std::uint8_t format) {
        dataType_ = dataType;
        format_ = format;
    }

    // "CDSetImageFormatAttribute 5 1", one entry per call, in order.
    QStringList calls() const;
    std::int32_t zoom() const { return zoom_; }
    std::uint16_t exposure() const { return exposure_; }
    std::uint16_t flash() const { return flash_; }
    void setExposure(std::uint16_t code) { exposure_ = code; }
    bool isOpen() const { return open_; }
    bool viewfinderRunning() const { return viewfinder_.joinable(); }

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

    static constexpr std::int32_t kMaxOpticalZoom = 4;
    static constexpr std::int32_t kMaxDigitalZoom = 12;

private:
    // Records the call; returns the failure the test asked for, or cdOK.
    cdError enter(const QString& call, const QString& arguments = {});
    cdError needOpen(cdHSource source) const;
    void stopViewfinder();

    mutable std::mutex callsMutex_;
    QStringList calls_;
    std::map<QString, int> counts_;
    struct Failure {
        int nth;
        cdError code;
    };
    std::map<QString, std::vector<Failure>> failures_;

    QByteArray picture_;
    int cameras_ = 1;
    bool sendsFrames_ = true;
    bool started_ = false;
    bool enumerating_ = false;
    std::uint32_t enumNext_ = 0;
    bool open_ = false;
    bool released_ = false;
    std::uint32_t dataType_ = cdDATA_TYPE_PICTURE;
    std::uint8_t format_ = cdFORMAT_JPEG;
    std::int32_t zoom_ = 0;
    std::uint16_t exposure_ = 24;
    std::uint16_t flashMode_ = 1;
    std::uint16_t flash_ = 24;

    std::thread viewfinder_;
    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
    bool stopping_ = false;
};

} // namespace canon::sdk
