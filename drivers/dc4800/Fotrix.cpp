// libFotrix.so: the DC4800 driver's exports, with undecorated C names. Nothing thrown inside
// crosses into the host: a failure becomes a false result with its text.

#include "drivers/dc4800/FotrixDriver.h"

#include <cstdint>
#include <exception>
#include <new>

#define FOTRIX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
template <typename F> std::uint8_t guarded(F&& call) {
    try {
        return call() ? 1 : 0;
    } catch (const std::bad_alloc&) {
        fotrix::setLastError(QStringLiteral("内存不足!"));
    } catch (const std::exception& e) {
        fotrix::setLastError(QStringLiteral("驱动程序内部错误：") +
                             QString::fromLocal8Bit(e.what()));
    } catch (...) {
        fotrix::setLastError(QStringLiteral("驱动程序内部错误!"));
    }
    return 0;
}
} // namespace

FOTRIX_EXPORT std::uint8_t DC4800Open() {
    return guarded(fotrix::DC4800Open);
}
FOTRIX_EXPORT std::uint8_t DC4800Cap() {
    return guarded(fotrix::DC4800Cap);
}
FOTRIX_EXPORT std::uint8_t DC4800Close() {
    return guarded(fotrix::DC4800Close);
}
FOTRIX_EXPORT std::uint8_t DC4800Save() {
    return guarded(fotrix::DC4800Save);
}
FOTRIX_EXPORT const char* DC4800Err() {
    return fotrix::DC4800Err();
}
