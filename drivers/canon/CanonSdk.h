#pragma once
// The camera interface the Canon driver is written against: the calls, records and result
// codes of the vendor's digital-camera SDK, as a small layer of our own. Behind it sit two
// cameras: real ones through libgphoto2 and a simulated one for tests and demonstrations.
// Which one serves a start of the SDK is chosen by CapCfg.ini [Canon] Camera (see
// chooseCamera); tests can put their own in place with setCameraForTesting.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace canon::sdk {

// A result: 0 success; the low 16 bits name the error, bits 24 to 30 the module that failed.
using cdError = std::uint32_t;
using cdHSource = std::uintptr_t;
using cdHEnum = std::uintptr_t;

inline constexpr cdError cdOK = 0;
inline constexpr cdError moduleLLSDK = 2u << 24;
inline constexpr cdError moduleHLSDK = 3u << 24;
inline constexpr cdError moduleCDSDK = 12u << 24;

inline constexpr cdError cdINTERNAL_ERROR = 0x02;
inline constexpr cdError cdOPERATION_CANCELLED = 0x05;
inline constexpr cdError cdNOT_SUPPORTED = 0x07;
inline constexpr cdError cdFILE_IO_ERROR = 0x20;
inline constexpr cdError cdINVALID_PARAMETER = 0x60;
inline constexpr cdError cdINVALID_HANDLE = 0x61;
inline constexpr cdError cdINVALID_POINTER = 0x62;
inline constexpr cdError cdINVALID_INDEX = 0x63;
inline constexpr cdError cdINVALID_FN_POINTER = 0x65;
inline constexpr cdError cdDEVICE_NOT_FOUND = 0x80;
inline constexpr cdError cdDEVICE_BUSY = 0x81;
inline constexpr cdError cdDEVICE_INTERNAL_ERROR = 0x85;
inline constexpr cdError cdDEVICE_NOT_RELEASED = 0x8D;
inline constexpr cdError cdSTREAM_IO_ERROR = 0xA0;
inline constexpr cdError cdCOMM_DISCONNECTED = 0xC1;
inline constexpr cdError cdINVALID_FN_CALL = 0xF1;

// True when a result counts as a failure: its low 16 bits are not zero.
inline bool failed(cdError e) {
    return (e & 0xFFFF) != 0;
}

// The version record given to CDStartSDK: 40 bytes.
struct cdVersionInfo {
    std::uint8_t bytes[40];
};

// One camera of the enumeration: 400 bytes.
struct cdSourceInfo {
    std::uint32_t SurceType; // nonzero for a real device
    std::uint32_t reserved;
    char Name[192];  // display name, NUL-terminated (offset 8)
    char Model[100]; // what the backend needs to open it again
    char Port[100];
};
static_assert(sizeof(cdSourceInfo) == 400);

// What CDGetReleasedData reports of the picture taken.
struct cdReleaseImageInfo {
    std::uint32_t SequenceID;
    std::uint32_t DataType; // 0x20: a picture (offset 4)
    std::uint8_t Format;    // 1: JPEG (offset 8)
    std::uint8_t reserved[3];
    std::uint32_t ImageWidth;
    std::uint32_t ImageHeight;
};
inline constexpr std::uint32_t cdDATA_TYPE_PICTURE = 0x20;
inline constexpr std::uint8_t cdFORMAT_JPEG = 1;

// A stream the SDK writes the picture through: a context and six operations.
struct cdStream {
    void* contextH;
    cdError (*Open)(void* context, std::uint32_t mode); // 1 read, 2 write, 3 rw new, 4 rw
    cdError (*Close)(void* context);
    cdError (*Read)(void* context, void* buffer, std::uint32_t* count);
    cdError (*Write)(void* context, const void* buffer, std::uint32_t* count);
    cdError (*Seek)(void* context, std::int32_t offset, std::uint32_t origin); // 1 2 3
    cdError (*Tell)(void* context, std::int32_t* position);
};
inline constexpr std::uint32_t cdMEMTYPE_STREAM = 1;
struct cdStgMedium {
    std::uint32_t Type;
    cdStream* pStream;
};

inline constexpr std::uint32_t cdREL_KIND_PICT_TO_PC = 2;
inline constexpr std::uint32_t cdVF_FORMAT_BMP = 1; // frames are BMP file images

using cdProgressCallback = cdError (*)(std::uint32_t progress, std::uint32_t status,
                                       std::uintptr_t context);
using cdReleaseEventCallback = cdError (*)(std::uint32_t event, std::uintptr_t context);
// Called on the camera's own thread with each preview frame.
using cdViewfinderCallback = cdError (*)(const void* buffer, std::uint32_t size,
                                         std::uint32_t format, void* context);

// The SDK's calls, served by one camera backend at a time.
class Camera {
public:
    virtual ~Camera() = default;
    virtual cdError StartSDK(const cdVersionInfo* version, std::uint32_t option) = 0;
    virtual cdError FinishSDK() = 0;
    virtual cdError EnumDeviceReset(std::uint32_t kind, cdHEnum* handle) = 0;
    virtual cdError GetDeviceCount(cdHEnum handle, std::uint32_t* count) = 0;
    virtual cdError EnumDeviceNext(cdHEnum handle, cdSourceInfo* info) = 0;
    virtual cdError EnumDeviceRelease(cdHEnum handle) = 0;
    virtual cdError OpenSource(const cdSourceInfo* info, cdHSource* source) = 0;
    virtual cdError CloseSource(cdHSource source) = 0;
    virtual cdError LockUI(cdHSource source) = 0;
    virtual cdError UnlockUI(cdHSource source) = 0;
    virtual cdError EnterReleaseControl(cdHSource source, cdReleaseEventCallback callback,
                                        std::uintptr_t context) = 0;
    virtual cdError ExitReleaseControl(cdHSource source) = 0;
    virtual cdError SelectReleaseDataKind(cdHSource source, std::uint32_t kind) = 0;
    virtual cdError SetShootingMode(cdHSource source, std::uint32_t mode) = 0;
    virtual cdError SetImageFormatAttribute(cdHSource source, std::uint32_t quality,
                                            std::uint32_t size) = 0;
    virtual cdError SetZoomPos(cdHSource source, std::int32_t position) = 0;
    virtual cdError GetZoomPos(cdHSource source, std::int32_t* position) = 0;
    virtual cdError GetMaximumZoomPos(cdHSource source, std::int32_t* optical,
                                      std::int32_t* digital) = 0;
    virtual cdError SetExposureComp(cdHSource source, std::uint16_t code) = 0;
    virtual cdError GetExposureComp(cdHSource source, std::uint16_t* code) = 0;
    virtual cdError SetFlashSetting(cdHSource source, std::uint16_t mode, std::uint16_t code) = 0;
    virtual cdError GetFlashSetting(cdHSource source, std::uint16_t* mode, std::uint16_t* code) = 0;
    virtual cdError Release(cdHSource source, bool sync, cdProgressCallback callback,
                            std::uintptr_t context, std::uint32_t progressOption,
                            std::uint32_t* count) = 0;
    virtual cdError GetReleasedData(cdHSource source, cdProgressCallback callback,
                                    std::uintptr_t context, std::uint32_t option,
                                    cdReleaseImageInfo* info, cdStgMedium* medium) = 0;
    virtual cdError StartViewfinder(cdHSource source, std::uint32_t format,
                                    cdViewfinderCallback callback, void* context) = 0;
    virtual cdError TermViewfinder(cdHSource source) = 0;
};

// The camera of the next CDStartSDK from the program folder's CapCfg.ini: [Canon]
// Camera=simulated for the simulated camera, anything else for libgphoto2.
std::unique_ptr<Camera> chooseCamera();
// Puts a camera in place for the following calls (nullptr: back to chooseCamera at the next
// start). Not owned.
void setCameraForTesting(Camera* camera);

cdError CDStartSDK(const cdVersionInfo* version, std::uint32_t option);
cdError CDFinishSDK();
cdError CDEnumDeviceReset(std::uint32_t kind, cdHEnum* handle);
cdError CDGetDeviceCount(cdHEnum handle, std::uint32_t* count);
cdError CDEnumDeviceNext(cdHEnum handle, cdSourceInfo* info);
cdError CDEnumDeviceRelease(cdHEnum handle);
cdError CDOpenSource(const cdSourceInfo* info, cdHSource* source);
cdError CDCloseSource(cdHSource source);
cdError CDLockUI(cdHSource source);
cdError CDUnlockUI(cdHSource source);
cdError CDEnterReleaseControl(cdHSource source, cdReleaseEventCallback callback,
                              std::uintptr_t context);
cdError CDExitReleaseControl(cdHSource source);
cdError CDSelectReleaseDataKind(cdHSource source, std::uint32_t kind);
cdError CDSetShootingMode(cdHSource source, std::uint32_t mode);
cdError CDSetImageFormatAttribute(cdHSource source, std::uint32_t quality, std::uint32_t size);
cdError CDSetZoomPos(cdHSource source, std::int32_t position);
cdError CDGetZoomPos(cdHSource source, std::int32_t* position);
cdError CDGetMaximumZoomPos(cdHSource source, std::int32_t* optical, std::int32_t* digital);
cdError CDSetExposureComp(cdHSource source, std::uint16_t code);
cdError CDGetExposureComp(cdHSource source, std::uint16_t* code);
cdError CDSetFlashSetting(cdHSource source, std::uint16_t mode, std::uint16_t code);
cdError CDGetFlashSetting(cdHSource source, std::uint16_t* mode, std::uint16_t* code);
cdError CDRelease(cdHSource source, bool sync, cdProgressCallback callback, std::uintptr_t context,
                  std::uint32_t progressOption, std::uint32_t* count);
cdError CDGetReleasedData(cdHSource source, cdProgressCallback callback, std::uintptr_t context,
                          std::uint32_t option, cdReleaseImageInfo* info, cdStgMedium* medium);
cdError CDStartViewfinder(cdHSource source, std::uint32_t format, cdViewfinderCallback callback,
                          void* context);
cdError CDTermViewfinder(cdHSource source);

} // namespace canon::sdk
