/*
 * Checks and writes one applicant's work-history rows through a Dataset that the caller keeps
 * open. Both row limits are taken from its recordCount(), so it must hold that applicant's rows
 * and no others, as openWorkHistoryOf selects them. A refused or failed step shows its message
 * here, and callers act on the returned bool.
 */
#include "registration/WorkHistory.h"

#include "common/Messages.h"
#include "data/KelDataModule.h"

namespace kel {

WorkHistoryEntry WorkHistoryEntry::trimmed() const {
    return {qsj.trimmed(), zsj.trimmed(), dw.trimmed(), zw.trimmed(), zmr.trimmed()};
}

QString missingWorkHistoryItem(const WorkHistoryEntry& entry) {
    // The table below points into this copy, so it must stay a named local. Texts of blanks alone
    // count as empty.
    const WorkHistoryEntry e = entry.trimmed();
    // The certifier is asked for before the post: the operator is told in this order.
    const std::pair<const QString*, const char*> items[] = {
        {&e.qsj, "开始时间不能为空"}, {&e.zsj, "终止时间不能为空"}, {&e.dw, "单位不能为空"},
        {&e.zmr, "证明人不能为空"},   {&e.zw, "职务不能为空"},
    };
    for (const auto& [text, message] : items)
        if (text->isEmpty())
            return QString::fromUtf8(message);
    return {};
}

bool workHistoryApplicantExists(TkelDataModule& dm, const QString& applicantId) {
    if (!dm.RunQuery(QStringLiteral("select * from bm where id = ?"), {applicantId})->isEmpty())
        return true;
    ShowAttention(QStringLiteral("请首先添加该申请人的基本信息"));
    return false;
}

Dataset* openWorkHistoryOf(TkelDataModule& dm, const QString& applicantId) {
    return dm.OpenWorkHistory(QStringLiteral("select * from grjl where bmid = ?"), {applicantId});
}

namespace {

// Needs a row already opened by append() or edit(). What post() throws is left to SaveWorkHistory.
void writeEntry(Dataset& rows, const QString& applicantId, const WorkHistoryEntry& e) {
    rows.setField(QStringLiteral("bmid"), applicantId);
    rows.setField(QStringLiteral("qsj"), e.qsj);
    rows.setField(QStringLiteral("zsj"), e.zsj);
    rows.setField(QStringLiteral("dw"), e.dw);
    rows.setField(QStringLiteral("zw"), e.zw);
    rows.setField(QStringLiteral("zmr"), e.zmr);
    rows.post();
}

} // namespace

bool SaveWorkHistory(Dataset& rows, const QString& applicantId, const WorkHistoryEntry& entry,
                     WorkHistoryWrite mode) {
    const QString missing = missingWorkHistoryItem(entry);
    if (!missing.isEmpty()) {
        ui::messages().show(kTitleError, missing, MsgIcon::Warning);
        return false;
    }
    if (mode == WorkHistoryWrite::Append) {
        // With 8 rows the append goes ahead and makes 9; with 9 it is refused before a new row is
        // opened.
        if (rows.recordCount() >= kWorkHistoryMaximum) {
            ShowAttention(QStringLiteral("当前教师简历条目达到9条!不允许再添加！"));
            return false;
        }
        rows.append();
    } else {
        if (rows.eof() || rows.currentRow() < 0)
            return false;
        rows.edit();
    }
    try {
        writeEntry(rows, applicantId, entry.trimmed());
    } catch (const std::exception& e) {
        // Gives up the half-written row before the message, so the Dataset is not left in append
        // or edit state.
        rows.cancel();
        // A duplicate key gets the message about the period; other exceptions show their own text.
        const auto* db = dynamic_cast<const DbError*>(&e);
        ShowAttention(db && db->isDuplicateKey() ? QStringLiteral("此时间段的记录已经存在")
                                                 : errorText(e));
        return false;
    }
    return true;
}

bool workHistoryMayClose(const Dataset& rows) {
    if (rows.recordCount() >= kWorkHistoryMinimum)
        return true;
    ShowAttention(QStringLiteral("当前教师简历条目不足3条!"));
    return false;
}

} // namespace kel
