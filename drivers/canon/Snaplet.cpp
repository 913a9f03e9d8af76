// libSnaplet.so: the Canon driver's exports, with undecorated C names. Nothing thrown inside
// crosses into the host: a failure becomes a false result with its text.

#include "drivers/canon/CanonDriver.h"

#include <cstdint>
#include <exception>
#include <new>

#define SNAPLET_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
template <typename F> std::uint8_t guarded(F&& call) {
    try {
        return call() ? 1 : 0;
    } catch (const std::bad_alloc&) {
        canon::setLastError(QStringLiteral("内存不足!"));
    } catch (const std::exception& e) {
        canon::setLastError(QStringLiteral("驱动程序内部错误：") +
                            QString::fromLocal8Bit(e.what()));
    } catch (...) {
        canon::setLastError(QStringLiteral("驱动程序内部错误!"));
    }
    return 0;
}
} // namespace

SNAPLET_EXPORT std::uint8_t DCCanonOpen() {
    return guarded(canon::DCCanonOpen);
}
SNAPLET_EXPORT std::uint8_t DCCanonCap() {
    return guarded(canon::DCCanonCap);
}
SNAPLET_EXPORT std::uint8_t DCCanonClose() {
    return guarded(canon::DCCanonClose);
}
SNAPLET_EXPORT std::uint8_t DCCanonSave() {
    return guarded(canon::DCCanonSave);
}
SNAPLET_EXPORT const char* DCCanonErr() {
    return canon::DCCanonErr();
}
SNAPLET_EXPORT std::uint8_t DCCanonView(void* window, std::int32_t flag) {
    // A preview bitmap that cannot be had fails the call with the last text left as it was.
    const QString before = canon::lastError();
    try {
        return canon::DCCanonView(window, flag) ? 1 : 0;
    } catch (...) {
        canon::setLastError(before);
    }
    return 0;
}
