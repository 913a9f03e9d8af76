/*
 * Supplies the time from an installed function, or from the system clock while that function is
 * empty; today() follows now().
 */
#include "common/Clock.h"

namespace kel::clock {
namespace {
std::function<QDateTime()>& source() {
    static std::function<QDateTime()> installed;
    return installed;
}
} // namespace

QDateTime now() {
    const auto& s = source();
    return s ? s() : QDateTime::currentDateTime();
}

QDate today() {
    return now().date();
}

void set(std::function<QDateTime()> newSource) {
    source() = std::move(newSource);
}

} // namespace kel::clock
