#pragma once
// The binary contract between Kel and the camera driver libraries and the portrait library.
// Every export has an undecorated C name and the platform's C calling convention; truth values
// are one byte (nonzero: success); texts are NUL-terminated GBK; the failure text of a library
// belongs to it and is copied by Kel at once. On this platform the "window" handed to
// DCCanonView is the address of the QWidget the preview is painted into (host and driver share
// one Qt).

#include <cstdint>

extern "C" {

using KelBool = std::uint8_t;

using DriverCallFn = KelBool (*)();
using DriverErrFn = const char* (*)();
using DriverViewFn = KelBool (*)(void* window, std::int32_t stopFlag);

// path, height (156), width (114), 200 (the largest portrait file in kilobytes)
using PortraitFn = KelBool (*)(const char* path, std::int32_t height, std::int32_t width,
                               std::int32_t maxKilobytes);
using PortraitErrFn = const char* (*)();
}

namespace kel::capture {

// The library file names, looked up in the program folder first, then the library path.
inline constexpr const char* kSnapletLibrary = "libSnaplet.so";
inline constexpr const char* kPictalLibrary = "libPictal.so";
inline constexpr const char* kFotrixLibrary = "libFotrix.so";
inline constexpr const char* kPortraitLibrary = "libPortrait.so";

// The certificate photo: 114 x 156 pixels.
inline constexpr std::int32_t kPortraitHeight = 156;
inline constexpr std::int32_t kPortraitWidth = 114;
inline constexpr std::int32_t kPortraitMaxKilobytes = 200;

} // namespace kel::capture
