/*
 * Checks BatchExpired for batches whose dates are given as text, at moments that each case names
 * itself, so the machine's clock plays no part. The helpers batch and at build its two arguments.
 * A batch lasts through its end date, an empty begin or end date means it does not expire, and an
 * end date that cannot be read throws Error.
 */
#include "common/Error.h"
#include "data/Session.h"

#include <gtest/gtest.h>

namespace kel {
namespace {

GlobalValues batch(const char* begin, const char* end) {
    GlobalValues g;
    g.BatchValidBegin = QString::fromLatin1(begin);
    g.BatchValidEnd = QString::fromLatin1(end);
    return g;
}

// Text that does not fit the pattern gives an invalid QDateTime, so write date and time in full.
QDateTime at(const char* text) {
    return QDateTime::fromString(QLatin1String(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

TEST(BatchExpired, UsableThroughTheWholeEndDate) {
    // The limit is the midnight that closes the end date: for 2026-12-16 it is 2026-12-17
    // 00:00:00, and one second later the batch has expired. Slashes, single digits and a trailing
    // time in the end date are read as well.
    struct Case {
        const char* begin;
        const char* end;
        const char* now;
        bool expired;
    } cases[] = {
        {"2026-01-01", "2026-12-16", "2026-12-16 00:00:00", false},
        {"2026-01-01", "2026-12-16", "2026-12-16 23:59:59", false},
        {"2026-01-01", "2026-12-16", "2026-12-17 00:00:00", false}, // not later than the limit
        {"2026-01-01", "2026-12-16", "2026-12-17 00:00:01", true},
        {"2026-01-01", "2026-12-16", "2027-03-01 12:00:00", true},
        {"", "2026-12-16", "2030-01-01 00:00:00", false},          // begin empty: never
        {"2026-01-01", "", "2030-01-01 00:00:00", false},          // end empty: never
        {"2099-01-01", "2026-12-16", "2026-12-18 00:00:00", true}, // begin never compared
        {"2026-01-01", "2026/2/3", "2026-02-04 00:00:01", true},
        {"2026-01-01", "2026-02-03 00:00:00", "2026-02-03 18:00:00", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.end) + " at " + c.now);
        EXPECT_EQ(BatchExpired(batch(c.begin, c.end), at(c.now)), c.expired);
    }
}

TEST(BatchExpired, UnreadableEndDateIsAnError) {
    EXPECT_THROW(BatchExpired(batch("2026-01-01", "31.12.20xx"), at("2026-12-16 10:00:00")), Error);
}

} // namespace
} // namespace kel
