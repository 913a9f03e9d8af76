#pragma once
// The program's one clock, so that expiry and edit-lock rules can be tested at their edges.

#include <QDateTime>

#include <functional>

namespace kel::clock {

QDateTime now();
QDate today();
// Replaces the clock (tests); an empty function restores the system clock.
void set(std::function<QDateTime()> source);

} // namespace kel::clock
