#pragma once
// The DC290 camera library the driver is written against: the SC_ calls, their records and
// result codes, as a small layer of our own. Behind it sits one camera at a time, chosen when
// the camera is opened by CapCfg.ini [DC290] Camera: "simulated" for the simulated camera
// (tests and demonstrations); anything else looks for a real camera, and libgphoto2, the only
// camera library at hand, does not drive the DC290, so the open answers that no camera is
// connected. Tests can put their own camera in place with setCameraForTesting.

#include <cstdint>
#include <memory>

namespace pictal::sc {

using SC_Result = std::int16_t;

inline constexpr SC_Result SC_OK = 0;
inline constexpr std::int32_t SC_SDKVersion = 306;
inline constexpr SC_Result SC_BadArgErr = -1000;
inline constexpr SC_Result SC_CameraNotConnected = -1002;
inline constexpr SC_Result SC_CameraFunctionNotSupported = -1003;
inline constexpr SC_Result SC_CallbackTerminated = -1004;
inline constexpr SC_Result SC_CommunicationErr = -1006;
inline constexpr SC_Result SC_ImageProcessingErr = -1009;
inline constexpr SC_Result SC_MallocErr = -1011;
inline constexpr SC_Result SC_NotOpenErr = -1013;
inline constexpr SC_Result SC_ReOpenErr = -1016;
inline constexpr SC_Result SC_SystemErr = -1020;
inline constexpr SC_Result SC_MemoryFullErr = -1022;
inline constexpr SC_Result SC_CardNotInserted = -1027;
inline constexpr SC_Result SC_NotNativeImage = -1028;

// The records, laid out as the library has them; the driver touches only a few fields.
struct SC_CameraHandle {
    std::uint8_t bytes[20];
};
struct SC_ShotSettings {
    std::uint8_t bytes[312];
};
struct SC_ShotOptions {
    std::uint8_t bytes[44];
};
// Filled by SC_TakePicture: width at 264, height at 268, native size at 272, processed size
// at 276 (32-bit little-endian).
struct SC_PictureInfo {
    std::uint8_t bytes[280];
};
inline constexpr int kInfoWidth = 264;
inline constexpr int kInfoHeight = 268;
inline constexpr int kInfoNativeSize = 272;
inline constexpr int kInfoProcessedSize = 276;
// The second record SC_TakePicture fills (the driver does not read it).
struct SC_PictureExtra {
    std::uint8_t bytes[256];
};
struct SC_Buffer {
    void* address;
    std::uint32_t size;
};
// The progress callback: three arguments; returns 1 to go on, 0 to stop.
using SC_ProgressFn = std::int32_t (*)(std::int32_t, std::int32_t, std::int32_t);
struct SC_Progress {
    SC_ProgressFn function;
    void* context;
};

// The modes of SC_ControlTakePicture.
inline constexpr std::int32_t SC_Write = 0;
inline constexpr std::int32_t SC_Read = 1;

class Camera {
public:
    virtual ~Camera() = default;
    virtual SC_Result OpenCamera(std::int32_t* version, SC_CameraHandle* camera) = 0;
    virtual SC_Result ControlTakePicture(SC_CameraHandle* camera, std::int32_t mode,
                                         SC_ShotSettings* settings, SC_ShotOptions* options) = 0;
    virtual SC_Result TakePicture(SC_CameraHandle* camera, std::int32_t reserved,
                                  SC_PictureInfo* info, SC_PictureExtra* extra) = 0;
    virtual SC_Result GetNativePicture(SC_CameraHandle* camera, SC_PictureInfo* info,
                                       SC_Buffer* native, SC_Progress* progress) = 0;
    virtual SC_Result ProcNativePicture(SC_Buffer* native, SC_Buffer* processed,
                                        SC_Progress* progress) = 0;
    virtual SC_Result DeletePicture(SC_CameraHandle* camera, SC_PictureInfo* info) = 0;
    virtual SC_Result CloseCamera(SC_CameraHandle* camera) = 0;
};

std::unique_ptr<Camera> chooseCamera();
// Puts a camera in place for the following calls (nullptr: back to chooseCamera at the next
// open). Not owned.
void setCameraForTesting(Camera* camera);

SC_Result SC_OpenCamera(std::int32_t* version, SC_CameraHandle* camera);
SC_Result SC_ControlTakePicture(SC_CameraHandle* camera, std::int32_t mode,
                                SC_ShotSettings* settings, SC_ShotOptions* options);
SC_Result SC_TakePicture(SC_CameraHandle* camera, std::int32_t reserved, SC_PictureInfo* info,
                         SC_PictureExtra* extra);
SC_Result SC_GetNativePicture(SC_CameraHandle* camera, SC_PictureInfo* info, SC_Buffer* native,
                              SC_Progress* progress);
SC_Result SC_ProcNativePicture(SC_Buffer* native, SC_Buffer* processed, SC_Progress* progress);
SC_Result SC_DeletePicture(SC_CameraHandle* camera, SC_PictureInfo* info);
SC_Result SC_CloseCamera(SC_CameraHandle* camera);

} // namespace pictal::sc
