/*
 * Adds, changes and deletes applicants in the list held by the data module. add and update run
 * commonChecks on their own copy of the input, then their database tests, then CheckRecord; after
 * these have passed they put a row into append or edit state and call Savedata to fill and post
 * it. A refusal shows its message and returns a SaveResult whose outcome is still Refused, while a
 * failed save leaves by exception. Two tables tie the record's members to columns, and the photo
 * passes through a file on disk.
 */
#include "registration/RegistrationOps.h"

#include "common/AppPaths.h"
#include "common/Clock.h"
#include "common/Messages.h"
#include "common/RecordId.h"
#include "data/KelDataModule.h"
#include "data/Session.h"

#include <QFile>

namespace kel {

namespace {

// Links a column to the record member it is written from. Savedata walks the table, so a new text
// member is saved once it has a row here and is left out until then.
struct TextColumn {
    const char* column;
    QString KelRcd::*member;
};

// The same link for bool members, kept apart because Savedata stores them as 1 or 0 instead of
// text.
struct TruthColumn {
    const char* column;
    bool KelRcd::*member;
};

// The text columns Savedata writes, in the record's order.
const TextColumn kTextColumns[] = {
    {"pcid", &KelRcd::pcid},
    {"bmh", &KelRcd::bmh},
    {"xm", &KelRcd::xm},
    {"sfzh", &KelRcd::sfzh},
    {"zjlx", &KelRcd::zjlx},
    {"gzdw", &KelRcd::gzdw},
    {"hj", &KelRcd::hj},
    {"zgzl", &KelRcd::zgzl},
    {"zylb", &KelRcd::zylb},
    {"xb", &KelRcd::xb},
    {"mz", &KelRcd::mz},
    {"zzmm", &KelRcd::zzmm},
    {"csrq", &KelRcd::csrq},
    {"csd", &KelRcd::csd},
    {"byxx", &KelRcd::byxx},
    {"sxzy", &KelRcd::sxzy},
    {"zgxw", &KelRcd::zgxw},
    {"zgxl", &KelRcd::zgxl},
    {"cszy", &KelRcd::cszy},
    {"jszw", &KelRcd::jszw},
    {"rjxk", &KelRcd::rjxk},
    {"txdz", &KelRcd::txdz},
    {"yb", &KelRcd::yb},
    {"lxdh", &KelRcd::lxdh},
    {"mobile", &KelRcd::mobile},
    {"dah", &KelRcd::dah},
    {"dzyx", &KelRcd::dzyx},
    {"tbsj", &KelRcd::tbsj},
    {"user", &KelRcd::user},
    {"bmd", &KelRcd::bmd},
    {"graduateid", &KelRcd::graduateid},
    {"sxbx", &KelRcd::sxbx},
    {"syqk", &KelRcd::syqk},
    {"shgd", &KelRcd::shgd},
    {"xzcf", &KelRcd::xzcf},
    {"fzjl", &KelRcd::fzjl},
    {"qtsm", &KelRcd::qtsm},
    {"jddwname", &KelRcd::jddwname},
    {"jddwadd", &KelRcd::jddwadd},
    {"jddwtel", &KelRcd::jddwtel},
    {"jddwZip", &KelRcd::jddwZip},
    {"sxpdjd", &KelRcd::sxpdjd},
    {"stzkjd", &KelRcd::stzkjd},
    {"xxkcjd", &KelRcd::xxkcjd},
    {"pthjd", &KelRcd::pthjd},
    {"ms", &KelRcd::ms},
    {"mszz", &KelRcd::mszz},
    {"sj", &KelRcd::sj},
    {"sjzz", &KelRcd::sjzz},
    {"wyhyj", &KelRcd::wyhyj},
    {"zr", &KelRcd::zr},
    {"wyhyjDate", &KelRcd::wyhyjDate},
    {"gxyj", &KelRcd::gxyj},
    {"remark", &KelRcd::remark},
};

const TruthColumn kTruthColumns[] = {
    {"sxpdjdPassed", &KelRcd::sxpdjdPassed}, {"stzkjdPassed", &KelRcd::stzkjdPassed},
    {"xxkcjdPassed", &KelRcd::xxkcjdPassed}, {"pthjdPassed", &KelRcd::pthjdPassed},
    {"msPassed", &KelRcd::msPassed},         {"sjPassed", &KelRcd::sjPassed},
    {"wyhyjPassed", &KelRcd::wyhyjPassed},   {"jgyj", &KelRcd::jgyj},
};

// The photo goes through the scratch file "temp.jpg" of the program folder, as the camera
// windows leave theirs there: what is stored is what the file holds.
QVariant photoThroughTempFile(const QByteArray& photo) {
    const QString path = AppFile(QStringLiteral("temp.jpg"));
    // Clears away the picture of an earlier save. Otherwise an applicant without a photo would be
    // given the one still lying in the file.
    QFile::remove(path);
    if (!photo.isEmpty()) {
        // out lives in this block alone, so its destructor closes the file and flushes the bytes
        // before in opens the same path below. A short write counts as a failure too.
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(photo) != photo.size())
            throw Error(QStringLiteral("无法写入文件 ") + path);
    }
    QFile in(path);
    // No file means no photo. The result is then a null value of byte-array type, which is not the
    // same as an empty byte array.
    if (!in.exists())
        return QVariant(QMetaType(QMetaType::QByteArray));
    if (!in.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("无法读取文件 ") + path);
    return in.readAll();
}

bool askAttention(const QString& text) {
    return ui::messages().ask(kTitleAttention, text, MsgIcon::Question, MsgButtons::YesNo);
}

} // namespace

QString flagForOpinion(int choice) {
    // Out-of-range choices, such as -1 for no selection, give empty text. opinionForFlag turns
    // that into -2 and not back into -1, so the two functions mirror each other for choices 0 to 2
    // only.
    if (choice < 0 || choice > 2)
        return {};
    return QString::number(choice + 1);
}

int opinionForFlag(const QString& flag) {
    const QString f = flag.trimmed();
    if (f == QLatin1String("1") || f == QLatin1String("2") || f == QLatin1String("3"))
        return f.toInt() - 1;
    if (f == QLatin1String("4"))
        return -1;
    return -2;
}

QString RegistrationOps::expiredText() {
    return QStringLiteral("您当前使用的参数文件已经过期，必须重新下载并导入新的参数文件，"
                          "否则不能进行录入工作！");
}

bool RegistrationOps::exists(const QString& sfzh, const QString& xm, const QString& zgzl,
                             const QString& exceptId) {
    // isNull and not isEmpty decides here: an empty but non-null id still goes to the second
    // statement and is compared with the stored ids.
    if (exceptId.isNull())
        return dm_.db()
                   .scalar(
                       QStringLiteral("select count(*) from bm where sfzh=? and xm=? and zgzl=?"),
                       {sfzh, xm, zgzl})
                   .toInt() > 0;
    return dm_.db()
               .scalar(QStringLiteral("select count(*) from bm where sfzh=? and xm=? and zgzl=? "
                                      "and id<>?"),
                       {sfzh, xm, zgzl, exceptId})
               .toInt() > 0;
}

// Add and update steps 1-3: expiry, certificate number, the list choices.
bool RegistrationOps::commonChecks(RegistrationInput& input, SaveResult& result) {
    // Copied before the first check, so that a refusal for expiry or certificate number hands the
    // window its own positions back. Without this they would all be -1, which the window takes as
    // lists to reset.
    result.positions = input.positions;
    if (BatchExpired()) {
        ShowAttention(expiredText());
        return false;
    }
    // A number made of blanks alone counts as none.
    if (!input.certificateNumber.trimmed().isEmpty()) {
        ShowAttention(QStringLiteral("此记录已有证书编号，不能修改！"));
        return false;
    }
    // Works on result.positions and on the caller's record together, so a list reset by a Yes
    // answer is -1 in the one and empty in the other.
    const bool ok = CheckSelections(result.positions, &input.record);
    // The bool follows from the flag and not from the form: choice 2 gives flag "3", so jgyj is
    // true and Savedata writes 1.
    input.record.jgyj = input.flag == QLatin1String("3");
    return ok;
}

SaveResult RegistrationOps::add(RegistrationInput input) {
    SaveResult result;
    if (!commonChecks(input, result))
        return result;
    const KelRcd& r = input.record;
    if (dm_.IsRestricted(r.xm, r.sfzh)) {
        ShowAttention(r.xm + r.sfzh + QStringLiteral("是被限制人员，添加失败"));
        return result;
    }
    if (dm_.TypeLimitReached(r.sfzh, r.xm, globals().BatchMaxTypes, r.zgzl)) {
        ShowAttention(r.xm + r.sfzh + QStringLiteral("申请资格种类达到最大数"));
        return result;
    }
    // No exceptId is passed, so any row with this number, name and type refuses the new one. The
    // same person may still be added for another type, within the limit tested above.
    if (exists(r.sfzh, r.xm, r.zgzl)) {
        ShowAttention(r.xm + QLatin1Char('-') + r.sfzh + QStringLiteral("已经存在，不能增加"));
        return result;
    }
    const bool sameId =
        dm_.db().scalar(QStringLiteral("select count(*) from bm where sfzh=?"), {r.sfzh}).toInt() >
        0;
    // The exact match is already ruled out, so a row found here has the same number with another
    // name or type. That can be legitimate, hence a question: Yes leaves without saving, No
    // carries on.
    if (sameId && askAttention(QStringLiteral("身份证号重复，请仔细检查，是否重新输入？"))) {
        result.outcome = SaveOutcome::ReenterId;
        return result;
    }
    if (!CheckRecord(r))
        return result;
    Dataset* list = dm_.bmADOQuery;
    // Opened only when closed, so a selection already in the list is not replaced by all
    // applicants.
    if (!list->isOpen())
        dm_.OpenAllApplicants();
    list->append();
    // Set here and not in Savedata, because an update must keep its id: deleteCurrent finds the
    // grjl rows through it.
    list->setField(QStringLiteral("id"), NewRecordId());
    Savedata(input);
    // Reached only if Savedata did not throw, so Saved means that the row was posted.
    result.outcome = SaveOutcome::Saved;
    return result;
}

SaveResult RegistrationOps::update(RegistrationInput input) {
    SaveResult result;
    if (!commonChecks(input, result))
        return result;
    const KelRcd& r = input.record;
    Dataset* list = dm_.bmADOQuery;
    // Covers a closed list, no current row and a cursor past the end. Reading the stored fields
    // and calling edit below both depend on it.
    const bool hasCurrent = list->isOpen() && list->currentRow() >= 0 && !list->eof();
    // These three fields are the ones exists searches for, so the search is skipped when none has
    // changed. Without a current row this is false, and the search runs with a null id that
    // excludes nothing.
    const bool unchanged = hasCurrent && r.sfzh == list->text(QStringLiteral("sfzh")) &&
                           r.xm == list->text(QStringLiteral("xm")) &&
                           r.zgzl == list->text(QStringLiteral("zgzl"));
    // The applicant being updated never collides with itself, however its stored number is
    // spelled (the comparison of ID numbers is case-blind).
    const QString self = hasCurrent ? list->text(QStringLiteral("id")) : QString();
    if (!unchanged && exists(r.sfzh, r.xm, r.zgzl, self)) {
        ShowAttention(r.xm + QLatin1Char('-') + r.sfzh + QStringLiteral("已经存在，不能更新"));
        return result;
    }
    if (!CheckRecord(r))
        return result;
    // Tested after the record checks, so problems in the form are reported before the lack of a
    // row to update.
    if (!hasCurrent) {
        ShowAttention(QStringLiteral("无可更新的记录"));
        return result;
    }
    list->edit();
    Savedata(input);
    result.outcome = SaveOutcome::Saved;
    return result;
}

void RegistrationOps::Savedata(const RegistrationInput& input) {
    Dataset* list = dm_.bmADOQuery;
    // The row must already be in append or edit state. One try covers the field values, the photo
    // file and the post, so an error in any of them cancels the row as a whole.
    try {
        for (const TextColumn& c : kTextColumns)
            list->setField(QLatin1String(c.column), input.record.*c.member);
        for (const TruthColumn& c : kTruthColumns)
            list->setField(QLatin1String(c.column), (input.record.*c.member) ? 1 : 0);
        // Takes the current time on every save, so an update overwrites the time of the earlier
        // one.
        list->setField(QStringLiteral("lrsj"),
                       clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        list->setField(QStringLiteral("flag"), input.flag);
        list->setField(QStringLiteral("zp"), photoThroughTempFile(input.photo));
        list->post();
    } catch (...) {
        list->cancel();
        ShowAttention(QStringLiteral("保存失败"));
        // Passes the same exception on, which also keeps add and update from setting the outcome
        // to Saved.
        throw;
    }
}

bool RegistrationOps::deleteCurrent() {
    Dataset* list = dm_.bmADOQuery;
    if (!list->isOpen() || list->isEmpty())
        return false;
    const QString xm = list->text(QStringLiteral("xm")).trimmed();
    const QString sfzh = list->text(QStringLiteral("sfzh")).trimmed();
    if (!AskConfirm(QStringLiteral("确定要删除'") + xm + QLatin1Char('-') + sfzh +
                    QStringLiteral("'吗？")))
        return false;
    // The operator has said Yes, so the result is true even though there is no current row to
    // delete.
    if (list->currentRow() < 0 || list->eof())
        return true;
    // The grjl rows go first, while the current row can still supply the id that their bmid refers
    // to.
    dm_.ExecSql(QStringLiteral("delete from grjl where bmid=?"),
                {list->text(QStringLiteral("id")).trimmed()});
    list->deleteCurrent();
    return true;
}

} // namespace kel
