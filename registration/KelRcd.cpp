/*
 * Turns typed applicant data into checked values: small text rules clean names and test numbers,
 * and two larger checks judge the list positions and the finished record. IdCheckChar is the core
 * of the identity rule; IsIdNumber compares its result with the last of 18 characters, and
 * edtSfzhExitRule builds on IsIdNumber. CheckSelections stops at the first refusal and may reset
 * the caller's position and record member, while recordProblems changes nothing and gathers the
 * problems for CheckRecord to show together. Apart from constant tables, no state is kept between
 * calls.
 */
#include "registration/KelRcd.h"

#include "common/Error.h"
#include "common/Messages.h"
#include "common/TextUtils.h"

#include <array>

namespace kel {

namespace {

const QString kMiddleDot = QString(QChar(0x00B7));

// ASCII digits and a capital X pass; the limit 0x80 is needed because QChar::isDigit also accepts
// digits of other scripts, such as full-width ones. The caller must put the text in capitals
// first. Empty text passes here, and IsIdNumber then turns it down by its length.
bool isOnlyIdCharacters(const QString& text) {
    for (QChar c : text)
        if (!(c.isDigit() && c.unicode() < 0x80) && c != QLatin1Char('X'))
            return false;
    return true;
}

bool askChooseAgain(const QString& text) {
    return ui::messages().ask(kTitleAttention, text, MsgIcon::Question, MsgButtons::YesNo);
}

} // namespace

QString normalizeName(const QString& name) {
    static const std::array<QString, 9> patterns = {
        QStringLiteral("."), QStringLiteral("`"),  QStringLiteral("-"),
        QStringLiteral("_"), QStringLiteral("——"), QStringLiteral("\\"),
        QStringLiteral("/"), QStringLiteral("、"), QStringLiteral("。")};
    QString result = name.trimmed();
    result.remove(QLatin1Char(' '));
    for (const QString& pattern : patterns) {
        // One replacement per pattern: "A.B.C" becomes "A·B.C", while "A-B_C" becomes "A·B·C"
        // because the two separators are different patterns. The double dash is a two-character
        // pattern, so pattern.size() takes out both halves for a single dot.
        const qsizetype at = result.indexOf(pattern);
        if (at >= 0)
            result.replace(at, pattern.size(), kMiddleDot);
    }
    return result;
}

QString widenIdNumber(const QString& text) {
    if (text.size() != 15)
        return text;
    // Example: "123456900307123" becomes "12345619900307123", which is 17 characters with no check
    // character yet.
    return text.left(6) + QStringLiteral("19") + text.mid(6);
}

QString IdCheckChar(const QString& text) {
    static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static const char checkChars[] = "10X98765432";
    // left(17) also cuts the check character off a full 18-character number, so the sum does not
    // include the character it will be compared with.
    const QString body = widenIdNumber(text).left(17);
    if (body.size() < 17)
        return {};
    int sum = 0;
    for (int i = 0; i < 17; ++i) {
        const QChar c = body.at(i);
        // An "X" among the first 17 characters gets past isOnlyIdCharacters and is turned away
        // here. The empty result cannot equal the last character of the number, so IsIdNumber
        // fails it.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return {};
        sum += (c.unicode() - '0') * weights[i];
    }
    // Example: the body "10000000000000000" gives the sum 1 * 7 = 7, and checkChars[7] is '5'. A
    // remainder of 2 gives 'X'.
    return QString(QLatin1Char(checkChars[sum % 11]));
}

bool IsIdNumber(const QString& text) {
    const QString id = text.toUpper();
    if (!isOnlyIdCharacters(id))
        return false;
    if (id.size() == 15) {
        // The date of birth (characters 7-12) is all digits in a real number; an "X" there
        // makes the number wrong, not unreadable.
        if (!IsDigits(id.mid(6, 6)))
            return false;
        // Month and day sit at indexes 8 and 10 of the short form. These are upper limits; whether
        // the month really has that day is tested in deriveBirthAndSex, which throws for a date
        // such as 30 February.
        return id.mid(8, 2).toInt() <= 12 && id.mid(10, 2).toInt() < 32;
    }
    if (id.size() == 18)
        return id.right(1) == IdCheckChar(id);
    return false;
}

bool IsPhoneNumber(const QString& text) {
    const QString dash = QStringLiteral("-");
    const QString before = TextBefore(dash, text);
    const QString after = TextAfter(dash, text);
    // With a leading 0 the parts around the dash are measured, so "010-12345678" passes with 3 and
    // 8 characters. Any other text is measured whole, which leaves no room for an area code.
    if (text.startsWith(QLatin1Char('0'))) {
        if (before.size() > 4 || before.size() < 3 || after.size() > 8 || after.size() < 7)
            return false;
    } else if (text.size() > 8 || text.size() < 7) {
        return false;
    }
    return IsDigits(before) && IsDigits(after);
}

std::optional<BirthAndSex> deriveBirthAndSex(const QString& idNumber) {
    QString date;
    QString sexDigit;
    if (idNumber.size() == 15) {
        // The short form has no digits for the century, so it is fixed: "900307" at index 6 gives
        // "1990-03-07".
        date = QStringLiteral("19") + idNumber.mid(6, 2) + QLatin1Char('-') + idNumber.mid(8, 2) +
               QLatin1Char('-') + idNumber.mid(10, 2);
        sexDigit = idNumber.mid(14, 1);
    } else if (idNumber.size() == 18) {
        date = idNumber.mid(6, 4) + QLatin1Char('-') + idNumber.mid(10, 2) + QLatin1Char('-') +
               idNumber.mid(12, 2);
        // The sex digit is the last one before the check character, hence index 16 here and index
        // 14 in the short form.
        sexDigit = idNumber.mid(16, 1);
    } else {
        return std::nullopt;
    }
    // fromString gives an invalid date for a day the calendar lacks. Callers must therefore expect
    // two kinds of failure: an exception for a bad date and nullopt for a wrong length.
    const QDate birth = QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
    if (!birth.isValid())
        throw Error(QStringLiteral("“%1”不是有效的日期").arg(date));
    // An odd digit is a man; an even digit, or the "X" an old number may end in, a woman.
    const bool odd = IsDigits(sexDigit) && (sexDigit.at(0).unicode() - '0') % 2 == 1;
    return BirthAndSex{birth, odd ? QStringLiteral("1") : QStringLiteral("2")};
}

IdExitOutcome edtSfzhExitRule(const QString& idTypeCode, const QString& editText) {
    IdExitOutcome outcome;
    // Other document types get the default outcome: no question, nothing to clear or derive, and
    // an empty idNumber.
    if (idTypeCode != QLatin1String("1"))
        return outcome;
    outcome.idNumber = editText.trimmed();
    if (!IsIdNumber(outcome.idNumber)) {
        if (!ui::messages().ask(kTitleAttention,
                                QStringLiteral("您输入的身份证号有误，请仔细检查，是否重新输入？"),
                                MsgIcon::Question, MsgButtons::YesNo))
            return outcome;
        outcome.clearEdit = true;
    }
    outcome.derive = true;
    return outcome;
}

namespace {

// A list position to test and the UTF-8 text shown while nothing is chosen. The pointer to member
// lets one function test different fields of SelectionPositions.
struct Required {
    int SelectionPositions::*position;
    const char* message;
};

// Steps 1-6 of the selection rules.
const Required kFirstChoices[] = {
    {&SelectionPositions::zgzl, "请选择资格种类"}, {&SelectionPositions::zylb, "请选择专业类别"},
    {&SelectionPositions::xb, "请选择性别"},       {&SelectionPositions::mz, "请选择民族"},
    {&SelectionPositions::zjlx, "请选择证件类型"}, {&SelectionPositions::zgxl, "请选择最高学历"},
};

bool missingChoice(const SelectionPositions& p, const Required& r) {
    if (p.*(r.position) >= 0)
        return false;
    ShowAttention(QString::fromUtf8(r.message));
    return true;
}

// A question whose Yes sends the operator back to the list: the list and its member are reset.
bool chooseAgain(const QString& question, int& position, QString* member) {
    // No keeps the value and lets the checks go on. Yes makes the callers return at once, so one
    // run of CheckSelections resets at most one list.
    if (!askChooseAgain(question))
        return false;
    position = -1;
    if (member)
        member->clear();
    return true;
}

// Steps 7-11: the education level must fit the qualification type.
bool educationTooLow(SelectionPositions& p, KelRcd* r) {
    QString* member = r ? &r->zgxl : nullptr;
    QString question;
    // The rules compare positions, not codes, so they depend on the order of the list items: a
    // larger zgxl counts as a lower level in the limits below. An item inserted into that list
    // would shift them.
    if (p.zgzl == 0 && p.zgxl == 3)
        question = QStringLiteral("您选择的最高学历是\"中师\"，是否重新选择？");
    else if (p.zgzl == 0 && p.zgxl == 5)
        question = QStringLiteral("您选择的最高学历是\"其他中专\"，是否重新选择？");
    if (!question.isEmpty() && chooseAgain(question, p.zgxl, member))
        return true;
    // Example: with zgzl 1, position 3 passes and position 4 brings the question. The limit
    // tightens to 2 for zgzl 2 and to 1 for higher types.
    if (p.zgzl == 1 && p.zgxl > 3 &&
        chooseAgain(QStringLiteral("申请小学教师资格需要中师及以上学历，是否重新选择？"), p.zgxl,
                    member))
        return true;
    if (p.zgzl == 2 && p.zgxl > 2 &&
        chooseAgain(QStringLiteral("申请初级中学教师资格需要大学专科及以上学历，是否重新选择？"),
                    p.zgxl, member))
        return true;
    return p.zgzl > 2 && p.zgxl > 1 &&
           chooseAgain(QStringLiteral("申请本类教师资格需要大学本科及以上学历，是否重新选择？"),
                       p.zgxl, member);
}

// Steps 14-17: failing appraisals are allowed, but only after the operator confirms them.
bool failingAppraisal(SelectionPositions& p, KelRcd* r) {
    // An appraisal with nothing chosen (-1) matches none of the tests in this function and passes
    // without a question. Each No moves on to the next appraisal.
    if (p.sxpdjd == 1 &&
        chooseAgain(QStringLiteral("您选择的思想品德鉴定意见是\"不合格\"，是否重新选择？"),
                    p.sxpdjd, r ? &r->sxpdjd : nullptr))
        return true;
    if (p.stzkjd == 1 &&
        chooseAgain(QStringLiteral("您选择的身体健康状况是\"不合格\"，是否重新选择？"), p.stzkjd,
                    r ? &r->stzkjd : nullptr))
        return true;
    if (p.xxkcjd == 4 &&
        chooseAgain(QStringLiteral("您选择的两学休学情况是\"不合格\"，是否重新选择？"), p.xxkcjd,
                    r ? &r->xxkcjd : nullptr))
        return true;
    return p.pthjd > 4 &&
           chooseAgain(QStringLiteral("您选择的普通话水平是二级乙等以下，是否重新选择？"), p.pthjd,
                       r ? &r->pthjd : nullptr);
}

} // namespace

bool CheckSelections(SelectionPositions& p, KelRcd* record) {
    for (const Required& r : kFirstChoices)
        if (missingChoice(p, r))
            return false;
    // Must follow the loop above, which makes sure that zgzl and zgxl are both chosen before they
    // are compared.
    if (educationTooLow(p, record))
        return false;
    if (missingChoice(p, {&SelectionPositions::zgxw, "请选择最高学位"}) ||
        missingChoice(p, {&SelectionPositions::graduateid, "请选择是否应届毕业生"}))
        return false;
    if (failingAppraisal(p, record))
        return false;
    return !missingChoice(p, {&SelectionPositions::jgyj, "请选择认定机构意见"});
}

namespace {

struct RequiredMember {
    QString KelRcd::*member;
    const char* message;
};

// The row order is the order of the lines in the message. Adding a row is enough to make another
// QString member compulsory.
const RequiredMember kRequiredMembers[] = {
    {&KelRcd::xm, "姓名不能为空"},           {&KelRcd::sfzh, "证件号码不能为空"},
    {&KelRcd::zgzl, "申请资格种类不能为空"}, {&KelRcd::rjxk, "申请任教学学科(课程)不能为空"},
    {&KelRcd::zylb, "专业类别不能为空"},     {&KelRcd::zjlx, "证书种类不能为空"},
    {&KelRcd::gzdw, "工作单位不能为空"},     {&KelRcd::hj, "户籍所在地不能为空"},
    {&KelRcd::xb, "性别不能为空"},           {&KelRcd::mz, "民族不能为空"},
    {&KelRcd::csrq, "出生日期不能为空"},     {&KelRcd::byxx, "毕业学校不能为空"},
    {&KelRcd::sxzy, "所学专业不能为空"},     {&KelRcd::zgxw, "最高学位不能为空"},
    {&KelRcd::zgxl, "最高学历不能为空"},     {&KelRcd::cszy, "现从事职业不能为空"},
    {&KelRcd::jszw, "专业技术资格不能为空"}, {&KelRcd::graduateid, "是否应届毕业生不能为空"},
};

bool isMobileNumber(const QString& text) {
    return text.size() == 11 && text.startsWith(QLatin1Char('1')) && IsDigits(text);
}

} // namespace

QStringList recordProblems(const KelRcd& r) {
    QStringList problems;
    for (const RequiredMember& m : kRequiredMembers)
        if ((r.*(m.member)).isEmpty())
            problems << QString::fromUtf8(m.message);
    // The items from here on are optional: empty text skips the format test, and only a filled one
    // can be reported.
    if (!r.yb.isEmpty() && (r.yb.size() != 6 || !IsDigits(r.yb)))
        problems << QStringLiteral("邮编错误");
    if (!r.dzyx.isEmpty() &&
        (!r.dzyx.contains(QLatin1Char('@')) || !r.dzyx.contains(QLatin1Char('.'))))
        problems << QStringLiteral("电子邮箱错误");
    if (!r.mobile.isEmpty() && !isMobileNumber(r.mobile))
        problems << QStringLiteral("手机号错误");
    if (!r.lxdh.isEmpty() && !IsPhoneNumber(r.lxdh))
        problems << QStringLiteral("联系电话错误");
    return problems;
}

bool CheckRecord(const KelRcd& record) {
    const QStringList problems = recordProblems(record);
    if (problems.isEmpty())
        return true;
    ShowAttention(problems.join(QLatin1Char('\n')));
    return false;
}

} // namespace kel
