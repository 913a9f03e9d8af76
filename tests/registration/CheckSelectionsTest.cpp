/*
 * Checks the rules CheckSelections applies to the list positions of an applicant's form, where -1
 * means nothing chosen. The rules are tried in a fixed order: a missing choice gives an error and
 * ends the check, a doubtful one asks whether to choose again. Yes empties that list and ends the
 * check with false; No goes on to the next rule. Each table row starts from the same valid set of
 * positions, and run() queues its answers, makes the call and compares result, messages and
 * positions.
 */
#include "registration/KelRcd.h"
#include "support/TestHome.h"

#include <functional>

namespace kel::test {
namespace {

using P = SelectionPositions;

// Every list chosen, a senior-school type with a university degree, nothing failed.
P allChosen() {
    P p;
    for (int P::*m : {&P::zylb, &P::xb, &P::mz, &P::zjlx, &P::zgxl, &P::zgxw, &P::graduateid,
                      &P::sxpdjd, &P::stzkjd, &P::xxkcjd, &P::pthjd, &P::jgyj})
        p.*m = 0;
    // Type 3 asks for a university education, which position 0 of zgxl meets without a question.
    p.zgzl = 3;
    return p;
}

// The expected texts are compared character by character, and their common ending is how run()
// tells a question from an error.
const QString q7 = QStringLiteral("您选择的最高学历是\"中师\"，是否重新选择？");
const QString q8 = QStringLiteral("您选择的最高学历是\"其他中专\"，是否重新选择？");
const QString q9 = QStringLiteral("申请小学教师资格需要中师及以上学历，是否重新选择？");
const QString q10 = QStringLiteral("申请初级中学教师资格需要大学专科及以上学历，是否重新选择？");
const QString q11 = QStringLiteral("申请本类教师资格需要大学本科及以上学历，是否重新选择？");
const QString q14 = QStringLiteral("您选择的思想品德鉴定意见是\"不合格\"，是否重新选择？");
const QString q15 = QStringLiteral("您选择的身体健康状况是\"不合格\"，是否重新选择？");
const QString q16 = QStringLiteral("您选择的两学休学情况是\"不合格\"，是否重新选择？");
const QString q17 = QStringLiteral("您选择的普通话水平是二级乙等以下，是否重新选择？");

struct Case {
    const char* name;
    std::function<void(P&)> set;
    std::vector<bool> answers;
    bool result;
    QStringList texts;       // every message in order
    int P::*reset = nullptr; // the list sent back to no selection
};

class CheckSelectionsTest : public KelTest {
protected:
    void run(const Case& c) {
        SCOPED_TRACE(c.name);
        // One fixture object serves all cases of a test, so the messages of the case before have
        // to go first.
        msgs.clear();
        for (bool a : c.answers)
            msgs.queueAnswer(a);
        P p = allChosen();
        c.set(p);
        // Taken after the case's own change and before the call, since CheckSelections can alter
        // p.
        const P before = p;
        EXPECT_EQ(CheckSelections(p), c.result);
        EXPECT_EQ(msgs.texts(), c.texts);
        // A reply left over means that a question was skipped, which the result alone might not
        // show.
        EXPECT_TRUE(msgs.answers.empty()) << "a queued answer was not asked for";
        for (const RecordedMessage& m : msgs.recorded) {
            EXPECT_EQ(m.title, QStringLiteral("注意"));
            EXPECT_EQ(m.buttons, m.text.endsWith(QStringLiteral("是否重新选择？"))
                                     ? MsgButtons::YesNo
                                     : MsgButtons::Ok);
        }
        if (c.reset) {
            EXPECT_EQ(p.*(c.reset), -1);
        } else {
            EXPECT_EQ(p.zgxl, before.zgxl);
            EXPECT_EQ(p.sxpdjd, before.sxpdjd);
        }
    }
};

TEST_F(CheckSelectionsTest, MissingChoicesAreErrorsInStepOrder) {
    // Where a case leaves two lists empty, only the earlier one may be reported, which pins the
    // order of the rules: without type and sex, the message is about the type.
    const Case cases[] = {
        {"all chosen", [](P&) {}, {}, true, {}},
        {"type",
         [](P& p) {
             p.zgzl = -1;
             p.xb = -1;
         },
         {},
         false,
         {"请选择资格种类"}},
        {"category",
         [](P& p) {
             p.zylb = -1;
             p.mz = -1;
         },
         {},
         false,
         {"请选择专业类别"}},
        {"sex", [](P& p) { p.xb = -1; }, {}, false, {"请选择性别"}},
        {"ethnic group", [](P& p) { p.mz = -1; }, {}, false, {"请选择民族"}},
        {"document type", [](P& p) { p.zjlx = -1; }, {}, false, {"请选择证件类型"}},
        {"education",
         [](P& p) {
             p.zgxl = -1;
             p.zgxw = -1;
         },
         {},
         false,
         {"请选择最高学历"}},
        {"degree",
         [](P& p) {
             p.zgxw = -1;
             p.jgyj = -1;
         },
         {},
         false,
         {"请选择最高学位"}},
        {"graduate", [](P& p) { p.graduateid = -1; }, {}, false, {"请选择是否应届毕业生"}},
        {"opinion", [](P& p) { p.jgyj = -1; }, {}, false, {"请选择认定机构意见"}},
        // The education question comes before the missing degree.
        {"education before degree",
         [](P& p) {
             p.zgxl = 2;
             p.zgxw = -1;
         },
         {false},
         false,
         {q11, "请选择最高学位"}},
    };
    for (const Case& c : cases)
        run(c);
}

TEST_F(CheckSelectionsTest, EducationMustFitTheQualificationType) {
    const auto at = [](int type, int education) {
        // Captures by value because the lambda runs later, in run(), when the parameters of at are
        // gone.
        return [=](P& p) {
            p.zgzl = type;
            p.zgxl = education;
        };
    };
    // Education positions are not a simple scale: for kindergarten, 4 (幼师) passes while 3 and 5
    // raise a question, so that rule cannot be one limit. For primary, 3 passes and 4 does not;
    // junior passes at 2 and senior at 1.
    const Case cases[] = {
        {"kindergarten 中师, yes", at(0, 3), {true}, false, {q7}, &P::zgxl},
        {"kindergarten 中师, no", at(0, 3), {false}, true, {q7}},
        {"kindergarten 其他中专, yes", at(0, 5), {true}, false, {q8}, &P::zgxl},
        {"kindergarten 幼师", at(0, 4), {}, true, {}},
        {"kindergarten 大学专科", at(0, 2), {}, true, {}},
        {"primary 幼师", at(1, 4), {true}, false, {q9}, &P::zgxl},
        {"primary 其他中专, no", at(1, 5), {false}, true, {q9}},
        {"primary 中师", at(1, 3), {}, true, {}},
        {"junior 中师", at(2, 3), {true}, false, {q10}, &P::zgxl},
        {"junior 大学专科", at(2, 2), {}, true, {}},
        {"senior 大学专科", at(3, 2), {true}, false, {q11}, &P::zgxl},
        {"higher 其他中专, no", at(6, 5), {false}, true, {q11}},
        {"senior 大学本科", at(3, 1), {}, true, {}},
    };
    for (const Case& c : cases)
        run(c);
}

TEST_F(CheckSelectionsTest, FailedAppraisalsAreQuestions) {
    // The limits sit between neighbouring positions: xxkcjd passes at 3 and is questioned at 4,
    // pthjd passes at 4 and is questioned at 5 and 6.
    const Case cases[] = {
        {"moral", [](P& p) { p.sxpdjd = 1; }, {true}, false, {q14}, &P::sxpdjd},
        {"health", [](P& p) { p.stzkjd = 1; }, {true}, false, {q15}, &P::stzkjd},
        {"pedagogy", [](P& p) { p.xxkcjd = 4; }, {true}, false, {q16}, &P::xxkcjd},
        {"pedagogy passed", [](P& p) { p.xxkcjd = 3; }, {}, true, {}},
        {"putonghua", [](P& p) { p.pthjd = 5; }, {true}, false, {q17}, &P::pthjd},
        {"putonghua 二级乙等", [](P& p) { p.pthjd = 4; }, {}, true, {}},
        {"no goes on to the next rule",
         [](P& p) {
             p.sxpdjd = 1;
             p.stzkjd = 1;
             p.pthjd = 6;
         },
         {false, false, true},
         false,
         {q14, q15, q17},
         &P::pthjd},
        {"all kept, opinion missing",
         [](P& p) {
             p.xxkcjd = 4;
             p.jgyj = -1;
         },
         {false},
         false,
         {q16, "请选择认定机构意见"}},
    };
    for (const Case& c : cases)
        run(c);
}

TEST_F(CheckSelectionsTest, YesEmptiesTheRecordMember) {
    P p = allChosen();
    // Type 1 with education 4 is the primary 幼师 question. Yes has to clear zgxl in the record as
    // well, and leave sxpdjd as it was.
    p.zgzl = 1;
    p.zgxl = 4;
    KelRcd r;
    r.zgxl = QStringLiteral("4");
    r.sxpdjd = QStringLiteral("01");
    msgs.queueAnswer(true);
    EXPECT_FALSE(CheckSelections(p, &r));
    EXPECT_TRUE(r.zgxl.isEmpty());
    EXPECT_EQ(r.sxpdjd, QStringLiteral("01"));
}

} // namespace
} // namespace kel::test
