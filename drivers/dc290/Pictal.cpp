// libPictal.so: the DC290 driver's exports, with undecorated C names. Nothing thrown inside
// crosses into the host: a failure becomes a false result with its text.

#include "drivers/dc290/PictalDriver.h"

#include <cstdint>
#include <exception>
#include <new>

#define PICTAL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
template <typename F> std::uint8_t guarded(F&& call) {
    try {
        return call() ? 1 : 0;
    } catch (const std::bad_alloc&) {
        pictal::setLastError(QStringLiteral("内存不足!"));
    } catch (const std::exception& e) {
        pictal::setLastError(QStringLiteral("驱动程序内部错误：") +
                             QString::fromLocal8Bit(e.what()));
    } catch (...) {
        pictal::setLastError(QStringLiteral("驱动程序内部错误!"));
    }
    return 0;
}
} // namespace

PICTAL_EXPORT std::uint8_t DC290Open() {
    return guarded(pictal::DC290Open);
}
PICTAL_EXPORT std::uint8_t DC290Cap() {
    return guarded(pictal::DC290Cap);
}
PICTAL_EXPORT std::uint8_t DC290Close() {
    return guarded(pictal::DC290Close);
}
PICTAL_EXPORT std::uint8_t DC290Save() {
    return guarded(pictal::DC290Save);
}
PICTAL_EXPORT const char* DC290Err() {
    return pictal::DC290Err();
}
