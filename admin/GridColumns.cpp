/*
 * Shows chosen dataset fields in a table view and keeps the view's current row in step with the
 * list's. ShowGridColumns() gives the titles to TitledGridModel and arranges the header.
 * GridCursor listens to both sides: a change in the list reaches the selection through
 * showCurrent(), and a move in the grid reaches the list through gridMoved(). Between them,
 * indexes are mapped step by step along the chain of proxies, and syncing_ stops one side's update
 * from echoing back.
 */
#include "admin/GridColumns.h"

#include "data/Dataset.h"
#include "data/DatasetModel.h"

#include <QAbstractProxyModel>
#include <QConcatenateTablesProxyModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPalette>
#include <QStyle>
#include <QTableView>

namespace kel {

TitledGridModel::TitledGridModel(Dataset* dataset, QObject* parent)
    : QIdentityProxyModel(parent), dataset_(dataset) {}

void TitledGridModel::setTitle(const QString& field, const QString& title) {
    // Keys are lower-cased here and in headerData(), so a title set for "XM" is found for a column
    // named "xm".
    titles_.insert(field.toLower(), title);
}

QString TitledGridModel::fieldAt(int section) const {
    // The guarded pointer turns null when the dataset is destroyed; the empty name then normally
    // finds no title and the base header is used.
    if (!dataset_ || section < 0 || section >= dataset_->columnCount())
        return {};
    return dataset_->columns().at(section);
}

QVariant TitledGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        const auto title = titles_.constFind(fieldAt(section).toLower());
        if (title != titles_.constEnd())
            return *title;
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
}

bool TitledGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // A refusal returns before the source model sees the value. With no acceptEdit set, edits go
    // straight through.
    if (role == Qt::EditRole && acceptEdit &&
        !acceptEdit(index.row(), fieldAt(index.column()), value))
        return false;
    return QIdentityProxyModel::setData(index, value, role);
}

void ShowGridColumns(QTableView* grid, TitledGridModel* model, Dataset* dataset,
                     const QVector<GridColumn>& columns) {
    for (const GridColumn& col : columns)
        model->setTitle(QString::fromUtf8(col.field), QString::fromUtf8(col.title));
    // The header has no sections for these columns until the model is set, so hiding, moving and
    // sizing come after this.
    grid->setModel(model);
    QHeaderView* header = grid->horizontalHeader();
    for (int c = 0; c < dataset->columnCount(); ++c)
        grid->setColumnHidden(c, true);
    for (int i = 0; i < columns.size(); ++i) {
        const GridColumn& col = columns.at(i);
        const int c = dataset->columnIndex(QString::fromUtf8(col.field));
        if (c < 0)
            continue;
        grid->setColumnHidden(c, false);
        // moveSection() takes visual positions, hence the lookup. With dataset columns 4 and 1
        // listed, column 4 moves to position 0 and pushes column 1 to position 2, from where it
        // moves to position 1.
        header->moveSection(header->visualIndex(c), i);
        int width = col.width;
        if (col.widest) {
            // The cell draws its text inside a margin on either side, then the grid line.
            const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
            // With a text 126 pixels wide and a margin of 3, the column needs 126 + 6 + 2 = 134: a
            // given width of 120 grows to 134, while 150 stays.
            width =
                qMax(width, grid->fontMetrics().horizontalAdvance(QString::fromUtf8(col.widest)) +
                                2 * margin + 2);
        }
        grid->setColumnWidth(c, width);
    }
}

namespace {

// The chain of models from the grid's own down to target (both included), or empty when the
// grid's model does not reach it.
bool pathTo(const QAbstractItemModel* from, const QAbstractItemModel* target,
            QVector<const QAbstractItemModel*>& path) {
    if (!from)
        return false;
    path.append(from);
    if (from == target)
        return true;
    if (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(from)) {
        if (pathTo(proxy->sourceModel(), target, path))
            return true;
    } else if (const auto* tables = qobject_cast<const QConcatenateTablesProxyModel*>(from)) {
        for (const QAbstractItemModel* source : tables->sourceModels())
            if (pathTo(source, target, path))
                return true;
    }
    // Backs out of a dead end, so the path holds just the models above when the next source is
    // tried.
    path.removeLast();
    return false;
}

// Goes one model down. The invalid index returned for a model that is no proxy is what ends the
// loop in listRow().
QModelIndex toSource(const QModelIndex& index) {
    const QAbstractItemModel* m = index.model();
    if (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(m))
        return proxy->mapToSource(index);
    if (const auto* tables = qobject_cast<const QConcatenateTablesProxyModel*>(m))
        return tables->mapToSource(index);
    return {};
}

QModelIndex fromSource(const QAbstractItemModel* m, const QModelIndex& source) {
    if (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(m))
        return proxy->mapFromSource(source);
    if (const auto* tables = qobject_cast<const QConcatenateTablesProxyModel*>(m))
        return tables->mapFromSource(source);
    return {};
}

} // namespace

GridCursor::GridCursor(QTableView* grid, DatasetModel* model, MayMove mayMove)
    : QObject(grid), grid_(grid), model_(model), mayMove_(std::move(mayMove)) {
    // The highlighted row is shown as such also while another control has the focus.
    QPalette palette = grid->palette();
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    grid->setPalette(palette);
    // Both signals are needed: a reset drops the view's current index even when the list's row
    // number stays the same.
    connect(model, &DatasetModel::currentRowChanged, this, [this] { showCurrent(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { showCurrent(); });
    showCurrent();
}

void GridCursor::attach() {
    // Setting a model on the view gives it a new selection model, so the connection is made again
    // whenever that object differs, and just once for each.
    if (!grid_ || grid_->selectionModel() == selection_)
        return;
    selection_ = grid_->selectionModel();
    if (selection_)
        connect(selection_, &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex& current) { gridMoved(current); });
}

int GridCursor::listRow(const QModelIndex& gridIndex) const {
    QModelIndex index = gridIndex;
    while (index.isValid() && index.model() != model_)
        index = toSource(index);
    return index.isValid() ? index.row() : -1;
}

QModelIndex GridCursor::gridIndex(int listRow, int gridColumn) const {
    if (!grid_ || !model_ || listRow < 0 || listRow >= model_->rowCount())
        return {};
    QVector<const QAbstractItemModel*> path;
    if (!pathTo(grid_->model(), model_, path))
        return {};
    QModelIndex index = model_->index(listRow, 0);
    // The last entry of the path is the list model itself, so mapping starts one above it: for
    // grid model, proxy and list the size is 3, and i runs 1, 0.
    for (qsizetype i = path.size() - 2; i >= 0 && index.isValid(); --i)
        index = fromSource(path.at(i), index);
    return index.isValid() ? index.siblingAtColumn(gridColumn) : QModelIndex();
}

// The column the grid's cursor stands in: its current one, else the first one shown.
int GridCursor::shownColumn() const {
    const QModelIndex current = grid_->currentIndex();
    if (current.isValid() && !grid_->isColumnHidden(current.column()))
        return current.column();
    const QHeaderView* header = grid_->horizontalHeader();
    // Walks visual positions because ShowGridColumns() reorders the header; logical order could
    // pick a column that is not leftmost.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!grid_->isColumnHidden(logical))
            return logical;
    }
    return 0;
}

void GridCursor::showCurrent() {
    attach();
    if (!grid_ || !model_ || !selection_ || syncing_ || model_->isChanging())
        return;
    // setCurrentIndex() emits currentRowChanged at once, which calls gridMoved(); the flag makes
    // that call return.
    syncing_ = true;
    const QModelIndex target = gridIndex(model_->currentRow(), shownColumn());
    if (target.isValid()) {
        selection_->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
        // Clears just when the highlighted row belongs to the list, so a row from another source,
        // such as a new row being typed, keeps its highlight.
        grid_->scrollTo(target);
    } else if (listRow(grid_->currentIndex()) >= 0) {
        // No list row to show: no row of the list stays highlighted either.
        selection_->clear();
    }
    syncing_ = false;
}

void GridCursor::gridMoved(const QModelIndex& current) {
    if (syncing_ || !model_ || model_->isChanging())
        return;
    const int row = listRow(current);
    // Returning on an equal row also spares the operator a mayMove_ question when nothing would
    // change.
    if (row < 0 || row == model_->currentRow())
        return;
    if (!mayMove_ || mayMove_(row))
        model_->setCurrentRow(row);
    // The guarded pointer is tested again because the callback or the row change may have
    // destroyed the model.
    if (model_ && model_->currentRow() != row) {
        // Refused or failed: the grid goes back to the list's row, now and once more after
        // the grid has finished handling the click that moved it.
        showCurrent();
        // Passing this as context drops the queued call if the cursor is destroyed before it runs.
        QMetaObject::invokeMethod(
            this, [this] { showCurrent(); }, Qt::QueuedConnection);
    }
}

} // namespace kel
