/*
 * Keeps applicants in a flat model and shows them in a list that trades entries with a partner
 * list. A move starts with selectedMarks on the source view; takeMarked removes those rows from
 * its model and append adds them to the other, skipping applicants already there. The view itself
 * moves nothing on a drop: it checks the source and emits a signal for the window to act on. All
 * rows share one size, for which widestEntry gives the text width and setItemSize sets the result.
 */
#include "query/ApplicantList.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QSet>
#include <QtMath>

#include <vector>

namespace kel {

int ApplicantListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(entries_.size());
}

QVariant ApplicantListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= entries_.size())
        return {};
    const ApplicantEntry& e = entries_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return e.text;
    case Qt::UserRole:
        return e.id;
    case Qt::SizeHintRole:
        // Until a size is set the empty answer leaves the measuring to the view's delegate.
        return itemSize_.isValid() ? QVariant(itemSize_) : QVariant();
    default:
        return {};
    }
}

// The invalid index stands for the list as a whole, which takes drops; single rows can be dragged
// but are no drop target.
Qt::ItemFlags ApplicantListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

// The reset clears the selection in attached views, so marks must be read before it. Duplicate ids
// are not filtered here, only in append.
void ApplicantListModel::setEntries(QVector<ApplicantEntry> entries) {
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
}

void ApplicantListModel::append(const QVector<ApplicantEntry>& entries) {
    // An applicant is at most once in a list: a second query that finds them again, or a
    // move of someone already there, adds nothing.
    QSet<QString> present;
    present.reserve(entries_.size() + entries.size());
    for (const ApplicantEntry& e : entries_)
        present.insert(e.id);
    QVector<ApplicantEntry> added;
    for (const ApplicantEntry& e : entries)
        if (!present.contains(e.id)) {
            // Recording the id at once also catches repeats within the new entries: B, C, C
            // appended to A, B adds a single C.
            present.insert(e.id);
            added.append(e);
        }
    // An empty insertion has no valid row range, so it must not reach beginInsertRows.
    if (added.isEmpty())
        return;
    // Both row numbers are inclusive: two entries added to three give rows 3 to 4. Unlike a reset,
    // an insertion keeps the selection.
    beginInsertRows({}, int(entries_.size()), int(entries_.size() + added.size() - 1));
    entries_ += added;
    endInsertRows();
}

// Marks go by row number and must come from the list as it stands now. Rows beyond the end of the
// marks count as unmarked and stay.
QVector<ApplicantEntry> ApplicantListModel::takeMarked(const QVector<bool>& marked) {
    QVector<ApplicantEntry> taken, kept;
    kept.reserve(entries_.size());
    for (int i = 0; i < entries_.size(); ++i)
        (i < marked.size() && marked[i] ? taken : kept).append(entries_[i]);
    // With nothing taken the reset is skipped, and the selection survives.
    if (!taken.isEmpty())
        setEntries(std::move(kept));
    return taken;
}

void ApplicantListModel::setItemSize(const QSize& size) {
    if (size == itemSize_)
        return;
    // A new size lays the whole list out again; the selection stays.
    emit layoutAboutToBeChanged();
    itemSize_ = size;
    emit layoutChanged();
}

int widestEntry(const QVector<ApplicantEntry>& entries, const QFontMetrics& metrics) {
    // The entries share few characters (digits, the code names, common Chinese characters),
    // so each character is measured once; an entry with characters outside the basic plane
    // is measured whole.
    const QFontMetricsF exact(metrics);
    // One slot for each 16-bit character; -1 means not yet measured, since 0 is a real width for
    // combining marks.
    std::vector<qreal> advance(0x10000, -1);
    qreal widest = 0;
    for (const ApplicantEntry& e : entries) {
        qreal width = 0;
        bool whole = false;
        for (QChar c : e.text) {
            if (c.isSurrogate()) {
                whole = true;
                break;
            }
            qreal& a = advance[c.unicode()];
            if (a < 0)
                a = exact.horizontalAdvance(c);
            width += a;
        }
        // Replaces the partial sum left when the loop stopped at a surrogate.
        if (whole)
            width = exact.horizontalAdvance(e.text);
        widest = std::max(widest, width);
    }
    // Rounded up so that the widest text still fits: 120.2 gives 121. No entries give 0.
    return qCeil(widest);
}

ApplicantListView::ApplicantListView(QWidget* parent)
    : QListView(parent), model_(new ApplicantListModel(this)) {
    setModel(model_);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // After a finished move Qt's view removes the dragged rows on its own; a copy leaves that to
    // the window.
    setDefaultDropAction(Qt::CopyAction);
    setDropIndicatorShown(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// Walks the selection's ranges instead of creating an index per row, which keeps large selections
// cheap. Rows 1 and 3 of four give false, true, false, true, the form takeMarked expects.
QVector<bool> ApplicantListView::selectedMarks() const {
    QVector<bool> marks(model_->rowCount(), false);
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            if (row >= 0 && row < marks.size())
                marks[row] = true;
    return marks;
}

void ApplicantListView::selectAll() {
    const int rows = model_->rowCount();
    if (rows == 0)
        return;
    // One range covers the whole list; with no rows its last index would be invalid, hence the
    // return above.
    selectionModel()->select(QItemSelection(model_->index(0), model_->index(rows - 1)),
                             QItemSelectionModel::ClearAndSelect);
}

void ApplicantListView::invertSelection() {
    const int rows = model_->rowCount();
    if (rows == 0)
        return;
    // One pass over the marks, then the new selection as runs of rows.
    const QVector<bool> marks = selectedMarks();
    QItemSelection inverted;
    int start = -1;
    // Runs one step past the last row so that a run reaching the end is closed too. With row 2 of
    // five selected, the runs are 0 to 1 and 3 to 4. If every row was selected, no run forms and
    // the selection is cleared.
    for (int row = 0; row <= rows; ++row) {
        const bool take = row < rows && !marks[row];
        if (take && start < 0)
            start = row;
        if (!take && start >= 0) {
            inverted.select(model_->index(start), model_->index(row - 1));
            start = -1;
        }
    }
    selectionModel()->select(inverted, QItemSelectionModel::ClearAndSelect);
}

// The source is null for drags from another program, and without a partner every drop is refused.
// Dragging within the same list is refused as well.
bool ApplicantListView::fromPartner(const QDropEvent* event) const {
    return partner_ && event->source() == partner_;
}

void ApplicantListView::dragEnterEvent(QDragEnterEvent* event) {
    if (fromPartner(event)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// Qt asks again while the pointer moves, so the answer given on entering has to be repeated.
void ApplicantListView::dragMoveEvent(QDragMoveEvent* event) {
    if (fromPartner(event)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ApplicantListView::dropEvent(QDropEvent* event) {
    if (!fromPartner(event)) {
        event->ignore();
        return;
    }
    // Copy, not move: the window takes the entries out of the partner itself.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The base handler is not called, so no row is inserted from the drag data. The receiver must
    // still find the partner's selection in place, as the signal carries no entries.
    emit droppedFromPartner();
}

} // namespace kel
