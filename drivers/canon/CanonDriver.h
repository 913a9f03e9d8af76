#pragma once
// The Canon driver: the driver contract (open, capture, close, settings, last error, live
// preview) over the camera interface of CanonSdk.h. One camera at a time, one state per
// process; every export is called on the host's user-interface thread.

#include "drivers/canon/CanonSdk.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class QWidget;

namespace canon {

// The text of an SDK result: its module, then its error name (or the code in hex).
QString CanonErrorText(sdk::cdError code);

bool DCCanonOpen();
bool DCCanonCap();
bool DCCanonClose();
bool DCCanonSave();
// The last failure text in GBK; valid until the next call into the driver.
const char* DCCanonErr();
// flag 0 starts the live preview painted into window (a QWidget), -1 stops it; only the
// lowest 8 bits of flag count.
bool DCCanonView(void* window, std::int32_t flag);

// The exposure and flash compensation codes of the SDK and the spin-control positions that
// show them (+10 .. -10).
bool positionOfCode(std::uint16_t code, int* position);
bool codeOfPosition(int position, std::uint16_t* code);

// The stream the camera writes the picture through: a file whose path is in a 260-byte buffer.
struct PictureFile {
    char path[260] = {};
    int fd = -1;
};
sdk::cdStream pictureStream(PictureFile& file);

// What the driver holds, for its dialogs and its tests.
struct CanonSettings {
    std::int32_t zoom = 0;
    std::uint16_t exposure = 0;
    std::uint16_t flash = 0;
};
QString lastError();
void setLastError(const QString& text); // only while it is still empty when keepFirst
std::uint8_t openStage();
sdk::cdHSource source();
CanonSettings& settings();
// A frame of the camera (the SDK's viewfinder callback).
sdk::cdError previewFrame(const void* buffer, std::uint32_t size, std::uint32_t format,
                          void* context);
// The 320 x 240 x 3 bytes of the preview bitmap as they stand.
QByteArray previewBitmap();
bool previewRunning();
// The widget the preview paints into, while it runs.
QWidget* previewSurface();

inline constexpr int kPreviewWidth = 320;
inline constexpr int kPreviewHeight = 240;
inline constexpr std::uint32_t kPreviewBytes = kPreviewWidth * kPreviewHeight * 3;

inline constexpr const char* kSettingsFile = "DCamCanon.CFG";
inline constexpr const char* kJpegFile = "FullImg.JPG";
inline constexpr const char* kBmpFile = "FullImg.BMP";

} // namespace canon
