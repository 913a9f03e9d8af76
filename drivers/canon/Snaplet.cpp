// libSnaplet.so: the Canon driver's exports, with undecorated C names.

#include "drivers/canon/CanonDriver.h"

#include <cstdint>

#define SNAPLET_EXPORT extern "C" __attribute__((visibility("default")))

SNAPLET_EXPORT std::uint8_t DCCanonOpen() {
    return canon::DCCanonOpen() ? 1 : 0;
}
SNAPLET_EXPORT std::uint8_t DCCanonCap() {
    return canon::DCCanonCap() ? 1 : 0;
}
SNAPLET_EXPORT std::uint8_t DCCanonClose() {
    return canon::DCCanonClose() ? 1 : 0;
}
SNAPLET_EXPORT std::uint8_t DCCanonSave() {
    return canon::DCCanonSave() ? 1 : 0;
}
SNAPLET_EXPORT const char* DCCanonErr() {
    return canon::DCCanonErr();
}
SNAPLET_EXPORT std::uint8_t DCCanonView(void* window, std::int32_t flag) {
    return canon::DCCanonView(window, flag) ? 1 : 0;
}
