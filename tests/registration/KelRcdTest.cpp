/*
 * Pins down the rules for an applicant's data: tidying the name, judging ID and phone numbers,
 * reading birth date and sex, and finding what a record lacks. The plain functions run over tables
 * of input and expected result. edtSfzhExitRule and CheckRecord can also put a message to the
 * operator, so their cases use KelTest fixtures, whose msgs records what was shown and gives out
 * answers queued beforehand. An ID number takes two steps: the exit rule decides whether to
 * derive, then deriveBirthAndSex reads the number it handed back. completeRecord supplies the
 * passing record that the record tests then spoil.
 */
#include "registration/KelRcd.h"
#include "common/Error.h"
#include "support/TestHome.h"

namespace kel::test {
namespace {

TEST(NormalizeName, BlanksGoAndTheFirstOfEachSeparatorBecomesAMiddleDot) {
    // Each kind of separator is replaced once, at its first place: "A-B_C" has two kinds and gets
    // two dots, while the second dash of "a--b" stays. The double dash "——" counts as one
    // separator, so it leaves a single dot.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Mary.Ann.Smith"), QStringLiteral("Mary·Ann.Smith")},
        {QStringLiteral("王 小 明"), QStringLiteral("王小明")},
        {QStringLiteral("A-B_C"), QStringLiteral("A·B·C")},
        {QStringLiteral("  李——四\t"), QStringLiteral("李·四")},
        {QStringLiteral("a\\b/c、d。e`f"), QStringLiteral("a·b·c·d·e·f")},
        {QStringLiteral("a--b"), QStringLiteral("a·-b")},
        {QStringLiteral("买买提·吐尔逊"), QStringLiteral("买买提·吐尔逊")},
    };
    for (const auto& [typed, stored] : cases)
        EXPECT_EQ(normalizeName(typed), stored) << typed.toStdString();
}

TEST(IdNumber, CheckCharacterFollowsMod11) {
    // The weighted digits add up to 167, and 167 mod 11 is 2, which stands for "X". The next
    // number adds up to 195, remainder 8, which stands for "4".
    EXPECT_EQ(IdCheckChar(QStringLiteral("11010519491231002")), QStringLiteral("X"));
    EXPECT_EQ(IdCheckChar(QStringLiteral("44052418800101001")), QStringLiteral("4"));
    // A 15-character number is widened with "19" before its 7th character.
    EXPECT_EQ(widenIdNumber(QStringLiteral("110105491231002")),
              QStringLiteral("11010519491231002"));
    // The short number is widened first, so it gives the same "X" as its 17-digit form above.
    EXPECT_EQ(IdCheckChar(QStringLiteral("110105491231002")), QStringLiteral("X"));
    // A letter among the 17 characters, or a length that fits neither form, gives an empty string
    // and no exception.
    EXPECT_EQ(IdCheckChar(QStringLiteral("1101051949123100A")), QString());
    EXPECT_EQ(IdCheckChar(QStringLiteral("1101051949")), QString());
}

TEST(IdNumber, AcceptsOnlyWellFormedNumbers) {
    // An 18-character number must match its check character: 440524188001010014 passes and the
    // same number ending in 5 does not. A 15-character number has none, so only its characters and
    // the upper limits of month and day decide. Lengths 17 and 19 fail, and so does a blank
    // inside.
    const std::pair<const char*, bool> cases[] = {
        {"11010519491231002X", true},
        {"11010519491231002x", true}, // compared in capitals
        {"440524188001010014", true},
        {"440524188001010015", false},
        {"11010519491231002Y", false},
        {"1101051949123100 X", false},
        {"11010519491231002", false},
        {"1101051949123100211", false},
        {"110105491231002", true},
        {"110105491331002", false}, // month field above 12
        {"110105491232002", false},
        {"110105490000002", true}, // no lower bound
        {"11010549123100X", true}, // an old number may end in "X"
        {"11010549123100x", true},
        // A character of the date of birth that is no digit makes the number wrong.
        {"11010549X231002", false},
        {"110105491X31002", false},
        {"1101054912X1002", false},
        {"110105X91231002", false},
        {"1101059X1231002", false},
        {"", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(IsIdNumber(QString::fromLatin1(text)), valid) << text;
}

TEST(IdNumber, BirthDateAndSexFromEitherLength) {
    const struct {
        // Sex comes from the 17th character of a long number and from the last one of a short
        // number: odd gives "1", everything else "2". The two-digit year of a short number is read
        // as 19xx, so 850704 becomes 1985-07-04.
        const char* id;
        QDate birth;
        const char* sex;
    } cases[] = {
        {"11010519491231002X", {1949, 12, 31}, "2"}, {"440524188001010014", {1880, 1, 1}, "1"},
        {"110105491231002", {1949, 12, 31}, "2"},    {"110105850704111", {1985, 7, 4}, "1"},
        {"11010585070411X", {1985, 7, 4}, "2"}, // "X" is not an odd digit
        {"110105850704118", {1985, 7, 4}, "2"},
    };
    for (const auto& c : cases) {
        const auto d = deriveBirthAndSex(QString::fromLatin1(c.id));
        // Stops before d is dereferenced, since the result is empty for a text of the wrong
        // length.
        ASSERT_TRUE(d) << c.id;
        EXPECT_EQ(d->birthDate, c.birth) << c.id;
        EXPECT_EQ(d->sexCode, QString::fromLatin1(c.sex)) << c.id;
    }
    EXPECT_FALSE(deriveBirthAndSex(QStringLiteral("1234567")));
    // A date that is not in the calendar throws instead of giving an empty result: here month 00
    // and day 00, below the 30th of February. IsIdNumber accepts this first number, so passing it
    // does not promise that deriving succeeds.
    EXPECT_THROW(deriveBirthAndSex(QStringLiteral("110105490000002")), Error);
    EXPECT_THROW(deriveBirthAndSex(QStringLiteral("110105199902300011")), Error);
}

TEST(PhoneNumber, AreaCodeNeedsTheDash) {
    // With a dash, three or four digits must stand before it and seven or eight after it. Without
    // one, only seven or eight digits pass, so the eleven digits of "01012345678" fail.
    const std::pair<const char*, bool> cases[] = {
        {"010-12345678", true}, {"0531-1234567", true},   {"1234567", true},
        {"12345678", true},     {"01012345678", false},   {"123456", false},
        {"123456789", false},   {"01-12345678", false},   {"01234-1234567", false},
        {"010-123456", false},  {"010-123456789", false}, {"010-1234567a", false},
        {"12a4567", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(IsPhoneNumber(QString::fromLatin1(text)), valid) << text;
}

class IdExitTest : public KelTest {};

TEST_F(IdExitTest, OnlyResidentCardsAreChecked) {
    // For card type "2" even "abc" raises no question, and nothing is derived from it.
    const IdExitOutcome o = edtSfzhExitRule(QStringLiteral("2"), QStringLiteral("abc"));
    EXPECT_FALSE(o.derive);
    EXPECT_TRUE(msgs.recorded.isEmpty());
}

TEST_F(IdExitTest, GoodNumberDerivesWithoutQuestion) {
    const IdExitOutcome o =
        edtSfzhExitRule(QStringLiteral("1"), QStringLiteral(" 440524188001010014 "));
    EXPECT_TRUE(o.derive);
    EXPECT_FALSE(o.clearEdit);
    // The blanks around the typed number are gone in the result, so callers should go on with
    // idNumber and not with the text of the edit.
    EXPECT_EQ(o.idNumber, QStringLiteral("440524188001010014"));
    EXPECT_TRUE(msgs.recorded.isEmpty());
}

TEST_F(IdExitTest, WrongNumberAsksAndYesClearsButStillDerives) {
    for (bool yes : {false, true}) {
        // Drops the message of the round before, so that the size check below counts this round
        // only.
        msgs.clear();
        msgs.queueAnswer(yes);
        const IdExitOutcome o =
            edtSfzhExitRule(QStringLiteral("1"), QStringLiteral("440524188001010015"));
        ASSERT_EQ(msgs.recorded.size(), 1);
        EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("注意"));
        EXPECT_EQ(msgs.recorded[0].buttons, MsgButtons::YesNo);
        EXPECT_EQ(msgs.recorded[0].text,
                  QStringLiteral("您输入的身份证号有误，请仔细检查，是否重新输入？"));
        // Yes sets both flags and No sets neither: after No the wrong number stays in the edit and
        // nothing is derived from it.
        EXPECT_EQ(o.clearEdit, yes);
        EXPECT_EQ(o.derive, yes);
    }
}

// The Excel check relies on this: an old number with a letter among its date characters is a
// wrong number (the re-entry question), and one ending in "X" derives without a question.
TEST_F(IdExitTest, OldNumbersWithAnXAreReadNotFailed) {
    msgs.queueAnswer(false);
    // The "X" stands in the day (85, 11, X0), so this is answered like any wrong number and does
    // not throw.
    IdExitOutcome o = edtSfzhExitRule(QStringLiteral("1"), QStringLiteral("1101018511X0451"));
    EXPECT_EQ(msgs.texts(),
              QStringList{QStringLiteral("您输入的身份证号有误，请仔细检查，是否重新输入？")});
    EXPECT_FALSE(o.derive);
    msgs.clear();
    o = edtSfzhExitRule(QStringLiteral("1"), QStringLiteral("11010185112045X"));
    EXPECT_TRUE(msgs.recorded.isEmpty());
    ASSERT_TRUE(o.derive);
    // Reads 851120 as 1985-11-20. The closing "X" is no odd digit, hence sex "2" below.
    const auto d = deriveBirthAndSex(o.idNumber);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->birthDate, QDate(1985, 11, 20));
    EXPECT_EQ(d->sexCode, QStringLiteral("2"));
}

// A record that passes every completeness and format rule.
KelRcd completeRecord() {
    // "1" is enough for the required items because they are only tested for being filled. Even
    // sfzh passes with it: the form of the ID number is judged by the exit rule, not here.
    KelRcd r;
    for (QString* m :
         {&r.xm, &r.sfzh, &r.zgzl, &r.rjxk, &r.zylb, &r.zjlx, &r.gzdw, &r.hj, &r.xb, &r.mz, &r.csrq,
          &r.byxx, &r.sxzy, &r.zgxw, &r.zgxl, &r.cszy, &r.jszw, &r.graduateid})
        *m = QStringLiteral("1");
    // The four optional items get values of the right form, so a case that spoils one of them sees
    // the problem of that item alone.
    r.yb = QStringLiteral("250001");
    r.dzyx = QStringLiteral("a@b.cn");
    r.mobile = QStringLiteral("13912345678");
    r.lxdh = QStringLiteral("0531-1234567");
    return r;
}

TEST(RecordProblems, FormatRulesOfTheOptionalItems) {
    const struct {
        // A pointer to member lets one loop set a different field of the record in each row.
        QString KelRcd::*member;
        const char* value;
        const char* problem; // nullptr: passes
    } cases[] = {
        {&KelRcd::yb, "25001", "邮编错误"},
        {&KelRcd::yb, "2500a1", "邮编错误"},
        {&KelRcd::yb, "2500011", "邮编错误"},
        {&KelRcd::yb, "", nullptr},
        {&KelRcd::dzyx, "a@bcn", "电子邮箱错误"},
        {&KelRcd::dzyx, "a.b.cn", "电子邮箱错误"},
        {&KelRcd::dzyx, "", nullptr},
        {&KelRcd::mobile, "23912345678", "手机号错误"},
        {&KelRcd::mobile, "1391234567", "手机号错误"},
        {&KelRcd::mobile, "1391234567x", "手机号错误"},
        {&KelRcd::mobile, "", nullptr},
        {&KelRcd::lxdh, "05311234567", "联系电话错误"},
        {&KelRcd::lxdh, "123456", "联系电话错误"},
        {&KelRcd::lxdh, "1234567", nullptr},
    };
    for (const auto& c : cases) {
        // A fresh record for each row keeps a spoilt value from reaching the next one.
        KelRcd r = completeRecord();
        r.*(c.member) = QString::fromUtf8(c.value);
        const QStringList expected =
            c.problem ? QStringList{QString::fromUtf8(c.problem)} : QStringList{};
        // Compares the whole list, so an additional problem fails the case just as a missing one
        // does.
        EXPECT_EQ(recordProblems(r), expected) << c.value;
    }
}

TEST(RecordProblems, EveryRequiredItemInItsOrder) {
    // In an empty record the optional items add nothing, which leaves exactly the required ones.
    // Their order is the order of the lines the operator reads.
    const QStringList all = recordProblems(KelRcd{});
    const QStringList expected = {"姓名不能为空",         "证件号码不能为空",
                                  "申请资格种类不能为空", "申请任教学学科(课程)不能为空",
                                  "专业类别不能为空",     "证书种类不能为空",
                                  "工作单位不能为空",     "户籍所在地不能为空",
                                  "性别不能为空",         "民族不能为空",
                                  "出生日期不能为空",     "毕业学校不能为空",
                                  "所学专业不能为空",     "最高学位不能为空",
                                  "最高学历不能为空",     "现从事职业不能为空",
                                  "专业技术资格不能为空", "是否应届毕业生不能为空"};
    EXPECT_EQ(all, expected);
}

class CheckRecordTest : public KelTest {};

TEST_F(CheckRecordTest, OneMessageRequiredItemsFirst) {
    KelRcd r = completeRecord();
    r.xm.clear();
    r.yb = QStringLiteral("25001");
    // Wrong in two ways, ten digits and no leading 1, yet it yields one line in the message.
    r.mobile = QStringLiteral("2391234567");
    r.lxdh = QStringLiteral("0101234567");
    EXPECT_FALSE(CheckRecord(r));
    // Guards the index below: all four problems must arrive in one message, joined by line breaks.
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("注意"));
    EXPECT_EQ(msgs.recorded[0].text,
              QStringLiteral("姓名不能为空\n邮编错误\n手机号错误\n联系电话错误"));
}

TEST_F(CheckRecordTest, CompleteRecordPassesSilently) {
    EXPECT_TRUE(CheckRecord(completeRecord()));
    EXPECT_TRUE(msgs.recorded.isEmpty());
}

} // namespace
} // namespace kel::test
