#pragma once
// The DC4800 driver: the driver contract (open, capture, close, settings, last error) over
// the camera server of FotrixServer.h. The shooting settings taken from the camera are kept
// in "DCam4800.CFG" and put back before every shot, a few of them forced; the picture passes
// through the clipboard as a device-independent bitmap into "Fullimg.bmp". One server per
// process; every export is called on the host's user-interface thread.

#include <QString>

#include <cstdint>

namespace fotrix {

bool DC4800Open();
bool DC4800Cap();
bool DC4800Close();
bool DC4800Save();
// The last failure text in GBK; valid until the next call into the driver.
const char* DC4800Err();

QString lastError();
void setLastError(const QString& text);
bool serverHeld();

// The clipboard format the picture is handed over in: the device-independent bitmap.
QString dibMimeType();

inline constexpr const char* kSettingsFile = "DCam4800.CFG";
inline constexpr const char* kBmpFile = "Fullimg.bmp";
inline constexpr int kSettingsFileSize = 64;

} // namespace fotrix
