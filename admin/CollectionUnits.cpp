/*
 * Lists, adds and deletes the rows of cjdw through one dataset. open() must come before add(),
 * which works on the dataset that open() stored.
 */
#include "admin/CollectionUnits.h"

#include "admin/DeleteQuestion.h"
#include "common/Messages.h"
#include "data/KelDataModule.h"

namespace kel {

namespace {
const QString kUnit = QStringLiteral("cjdw");
}

CollectionUnits::CollectionUnits(TkelDataModule& dm) : dm_(dm) {}

Dataset* CollectionUnits::open() {
    list_ = dm_.RunQuery(QStringLiteral("select * from cjdw "));
    return list_;
}

bool CollectionUnits::InUse(Database& db, const QString& unit) {
    return db.scalar(QStringLiteral("select 1 from bm where cjdw = ? limit 1"), {unit}).isValid();
}

bool CollectionUnits::Storable(const QString& name) {
    return !name.trimmed().isEmpty();
}

bool CollectionUnits::add(const QString& name) {
    if (!Storable(name))
        return false;
    list_->append();
    try {
        list_->setField(kUnit, name);
        list_->post();
    } catch (...) {
        // Drops the appended row so that the list does not stay in insert state; the caller still
        // gets the original exception.
        list_->cancel();
        throw;
    }
    return true;
}

bool CollectionUnits::deleteCurrent() {
    if (!list_ || list_->eof() || list_->currentRow() < 0)
        return false;
    const QString unit = list_->text(kUnit);
    // Usage is tested before the question, so the operator is not asked about a unit that has to
    // stay.
    if (InUse(dm_.db(), unit)) {
        ShowNotice(QStringLiteral("此信息采集单位有数据，不能删除！"));
        return false;
    }
    if (!AskConfirm(DeleteQuestion(unit)))
        return false;
    list_->deleteCurrent();
    return true;
}

QString CollectionUnits::choose() {
    if (!list_)
        return {};
    // A change still being typed is posted first, so the name returned is the one in the table.
    if (list_->state() == Dataset::State::Edit || list_->state() == Dataset::State::Insert)
        list_->post();
    return list_->currentRow() >= 0 ? list_->text(kUnit) : QString();
}

} // namespace kel
