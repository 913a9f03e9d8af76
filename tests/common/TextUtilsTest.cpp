/*
 * Pins down the small helpers for splitting, judging, searching and replacing text, for record
 * ids, for GBK and UTF-8 decoding, for the home path and for the clock. Most tests walk a table of
 * inputs and expected results, with literals held as UTF-8 and turned into QString just before the
 * call. The AppPaths and Clock tests change state that outlives them, an environment variable and
 * the installed time source, so each puts it back at its end.
 */
#include "common/TextUtils.h"
#include "common/AppPaths.h"
#include "common/Clock.h"
#include "common/RecordId.h"
#include "common/TextCodec.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace kel {
namespace {

// before and after are the results of TextBefore and TextAfter for the same text. When the
// separator is absent both return the whole text, so a caller cannot tell from one result alone
// that nothing was split.
struct SplitCase {
    const char* separator;
    const char* text;
    const char* before;
    const char* after;
};

TEST(TextUtils, TextBeforeAndAfterSplitAtTheFirstSeparator) {
    const SplitCase cases[] = {
        {"-", "1-身份证", "1", "身份证"},
        {"-", "身份证", "身份证", "身份证"},
        {"-", "11-a-b", "11", "a-b"},
        {"-", "-x", "", "x"},
        {"-", "x-", "x", ""},
        {"--", "a--b--c", "a", "b--c"},
        {"-", "", "", ""},
    };
    for (const SplitCase& c : cases) {
        const QString sep = QString::fromUtf8(c.separator), text = QString::fromUtf8(c.text);
        EXPECT_EQ(TextBefore(sep, text), QString::fromUtf8(c.before)) << c.text;
        EXPECT_EQ(TextAfter(sep, text), QString::fromUtf8(c.after)) << c.text;
    }
}

TEST(TextUtils, IsTrueText) {
    // The false words must match as a whole: "0" and "no" are false, but "00" and "no." are true.
    // Text of nothing but dots is false like empty text.
    const std::pair<const char*, bool> cases[] = {
        {"no", false}, {"NO", false},  {"False", false}, {"FALSE", false}, {"0", false},
        {"", false},   {"...", false}, {".", false},     {"1", true},      {"yes", true},
        {"x", true},   {"00", true},   {"true", true},   {"no.", true},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(IsTrueText(QString::fromUtf8(text)), expected) << '"' << text << '"';
}

TEST(TextUtils, IsDigits) {
    // Empty text passes because no character in it fails, so a caller that needs at least one
    // digit must check for emptiness itself.
    const std::pair<const char*, bool> cases[] = {
        {"", true},    {"0123456789", true}, {"12a", false},  {" 1", false},
        {"-1", false}, {"1.5", false},       {"１２", false}, // full-width digits are not digits
        {"٣", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(IsDigits(QString::fromUtf8(text)), expected) << '"' << text << '"';
}

TEST(TextUtils, LastPosIsOneBasedAndZeroWhenAbsent) {
    // The backslashes stand at indexes 2 and 4 counted from zero, so the last one is position 5.
    // Counting from one leaves 0 free to mean absent.
    EXPECT_EQ(LastPos("\\", "C:\\a\\b.txt"), 5);
    EXPECT_EQ(LastPos("ab", "abxab"), 4);
    EXPECT_EQ(LastPos("a", "abc"), 1);
    EXPECT_EQ(LastPos("z", "abc"), 0);
    EXPECT_EQ(LastPos("z", ""), 0);
}

struct ReplaceCase {
    const char* text;
    const char* pattern;
    const char* replacement;
    bool caseSensitive;
    const char* expected;
};

TEST(TextUtils, ReplaceAllScansLeftToRightWithoutOverlap) {
    // In "aaa" the first two letters become "b" and the scan goes on behind them, where a single
    // "a" is too short to match, giving "ba". The "%1" row shows that percent signs are plain text
    // and not placeholders.
    const ReplaceCase cases[] = {
        {"aaa", "aa", "b", true, "ba"},
        {"aaaa", "aa", "a", true, "aa"}, // replacements are not searched again
        {"AbcABCabc", "abc", "x", true, "AbcABCx"},
        {"AbcABCabc", "abc", "x", false, "xxx"},
        {"a,b,c", ",", "，", true, "a，b，c"},
        {"abc", "z", "y", false, "abc"},
        {"Pass%1", "%1", "%2", false, "Pass%2"},
        {"姓名：XM", "xm", "张三", false, "姓名：张三"},
    };
    for (const ReplaceCase& c : cases) {
        EXPECT_EQ(ReplaceAll(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern),
                             QString::fromUtf8(c.replacement), c.caseSensitive),
                  QString::fromUtf8(c.expected))
            << c.text << " / " << c.pattern;
    }
}

TEST(RecordId, ThirtyUpperCaseHexDigitsDifferentEachCall) {
    const QRegularExpression shape(QStringLiteral("^[0-9A-F]{30}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = NewRecordId();
        EXPECT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    // The set drops repeats, so a size of 200 means that no id came twice.
    EXPECT_EQ(seen.size(), 200);
}

TEST(TextCodec, GbkRoundTripAndLocalFilesAsUtf8OrGbk) {
    const QString text = QStringLiteral("应届毕业生 abc");
    const QByteArray gbk = codec::toGbk(text);
    // Each of the five Chinese characters takes two bytes in GBK, while the ASCII tail stays as it
    // is.
    EXPECT_EQ(gbk, QByteArray("\xD3\xA6\xBD\xEC\xB1\xCF\xD2\xB5\xC9\xFA abc"));
    EXPECT_EQ(codec::fromGbk(gbk), text);
    EXPECT_FALSE(codec::isValidUtf8(gbk));
    EXPECT_TRUE(codec::isValidUtf8(text.toUtf8()));
    // decodeLocal is not told the encoding: bytes that are not valid UTF-8 are read as GBK. A
    // leading byte order mark is removed, or the last comparison here would see one extra
    // character.
    EXPECT_EQ(codec::decodeLocal(gbk), text);
    EXPECT_EQ(codec::decodeLocal(text.toUtf8()), text);
    EXPECT_EQ(codec::decodeLocal("\xEF\xBB\xBF" + text.toUtf8()), text);
}

TEST(TextCodec, OnlyCompleteWellFormedUtf8CountsAsUtf8) {
    // D3 A6 fits the two-byte UTF-8 pattern, a lead byte and one continuation byte. In the
    // four-byte row BD follows, which is a continuation byte without a lead, so the whole text is
    // refused.
    const std::pair<QByteArray, bool> cases[] = {
        {"", true},
        {"plain", true},
        {"\xE5\xBA\x94", true},     // 应
        {"\xF0\x9F\x98\x80", true}, // outside the BMP
        {"\xE5\xBA", false},        // cut off at the end
        {"ab\xE5", false},
        {"\xC0\xAF", false},         // overlong
        {"\xED\xA0\x80", false},     // surrogate
        {"\xF4\x90\x80\x80", false}, // beyond U+10FFFF
        {"\xD3\xA6", true},          // a GBK pair that is also valid UTF-8
        {"\xD3\xA6\xBD\xEC", false},
    };
    for (const auto& [bytes, valid] : cases)
        EXPECT_EQ(codec::isValidUtf8(bytes), valid) << bytes.toHex().toStdString();
}

TEST(AppPaths, HomeFromEnvironmentWithTrailingSeparator) {
    // Kept so that the variable can be put back for the tests that follow.
    const QByteArray saved = qgetenv("VERIDAN_HOME");
    qputenv("VERIDAN_HOME", "/tmp/kel.home/x");
    EXPECT_EQ(AppPath(), QStringLiteral("/tmp/kel.home/x/"));
    EXPECT_EQ(AppFile(QStringLiteral("Data/bmk.db")),
              QStringLiteral("/tmp/kel.home/x/Data/bmk.db"));
    qputenv("VERIDAN_HOME", "/tmp/kel.home/y/");
    EXPECT_EQ(AppPath(), QStringLiteral("/tmp/kel.home/y/"));
    qunsetenv("VERIDAN_HOME");
    // Without the variable another folder is used, still ending in a separator. That it differs
    // from the last value shows the path is not held over from the earlier calls.
    EXPECT_TRUE(AppPath().endsWith(QLatin1Char('/')));
    EXPECT_NE(AppPath(), QStringLiteral("/tmp/kel.home/y/"));
    if (!saved.isEmpty())
        qputenv("VERIDAN_HOME", saved);
}

TEST(Clock, InstalledSourceUntilReset) {
    const QDateTime fixed(QDate(2009, 6, 30), QTime(23, 59, 59));
    // The lambda refers to the local variable fixed, so the source must be removed before this
    // test returns; the set({}) below does that.
    clock::set([&] { return fixed; });
    EXPECT_EQ(clock::now(), fixed);
    EXPECT_EQ(clock::today(), QDate(2009, 6, 30));
    clock::set({});
    // Back on the system clock: the program's time lies between two readings of it.
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime now = clock::now();
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

} // namespace
} // namespace kel
