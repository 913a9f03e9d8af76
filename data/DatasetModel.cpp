/*
 * Shows a dataset's rows to Qt item views as a flat table. Views are answered from the model's own
 * copies of the row count, column count and current row. The two counts change only between Qt's
 * begin and end calls once the model is built, even if the dataset has already changed. Cell edits
 * go through the dataset's edit and post, and its signals bring changes back here.
 */
#include "data/DatasetModel.h"

#include "common/SlotGuard.h"

namespace kel {

DatasetModel::DatasetModel(Dataset* dataset, QObject* parent)
    : QAbstractTableModel(parent), dataset_(dataset) {
    if (!dataset_)
        return;
    rows_ = dataset_->recordCount();
    columns_ = dataset_->columnCount();
    current_ = dataset_->currentRow();
    connect(dataset_, &Dataset::aboutToReset, this, &DatasetModel::onAboutToReset);
    connect(dataset_, &Dataset::reset, this, &DatasetModel::onReset);
    connect(dataset_, &Dataset::currentChanged, this, &DatasetModel::onCurrentChanged);
    connect(dataset_, &Dataset::rowChanged, this, &DatasetModel::onRowChanged);
    connect(dataset_, &Dataset::rowInserted, this, &DatasetModel::onRowInserted);
    connect(dataset_, &Dataset::rowRemoved, this, &DatasetModel::onRowRemoved);
    // The Dataset part is already destroyed when this signal comes, so only the model's own copies
    // are touched.
    connect(dataset_, &QObject::destroyed, this, [this] {
        beginResetModel();
        rows_ = columns_ = 0;
        current_ = -1;
        endResetModel();
    });
}

int DatasetModel::currentRow() const {
    return current_;
}

void DatasetModel::setCurrentRow(int row) {
    // Skipping the row that is already current stops a view that answers currentRowChanged with
    // this call from looping.
    if (dataset_ && row != dataset_->currentRow())
        guard([&] { dataset_->moveTo(row); });
}

int DatasetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int DatasetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
    if (!dataset_ || !index.isValid() || index.row() >= rows_ || index.column() >= columns_)
        return {};
    if (role == IsCurrentRole)
        return index.row() == current_;
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    // In Edit state the current row shows the unposted buffer; in Insert state every row still
    // shows its stored values.
    const bool editing = dataset_->state() == Dataset::State::Edit;
    const QVariant v = editing && index.row() == dataset_->currentRow()
                           ? dataset_->field(dataset_->columns().at(index.column()))
                           : dataset_->value(index.row(), index.column());
    // Nulls and binary values display as blank, while an editor still gets the raw value.
    if (v.isNull() || v.typeId() == QMetaType::QByteArray)
        return role == Qt::EditRole ? v : QVariant();
    return v;
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || !dataset_)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < columns_ ? dataset_->columns().at(section) : QVariant();
    return section + 1;
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (!readOnly_ && dataset_ && !dataset_->updateTable().isEmpty() &&
        dataset_->columnLoaded(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // The editable flag also proves that the index is valid and dataset_ is set, which the lines
    // below rely on.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable) || index.row() >= rows_)
        return false;
    const QString column = dataset_->columns().at(index.column());
    return guard([&] {
        // The move comes first because edit works on the current row, and setField needs the Edit
        // state.
        dataset_->moveTo(index.row());
        dataset_->edit();
        dataset_->setField(column, value);
        try {
            dataset_->post();
        } catch (...) {
            // A grid cell has no edit state of its own to come back to: drop the change.
            dataset_->cancel();
            throw;
        }
    });
}

void DatasetModel::onAboutToReset() {
    ++changing_;
    beginResetModel();
}

void DatasetModel::onReset() {
    // The copies are renewed before endResetModel, since views ask for the new sizes during that
    // call.
    rows_ = dataset_->recordCount();
    columns_ = dataset_->columnCount();
    current_ = dataset_->currentRow();
    endResetModel();
    changing_ = qMax(0, changing_ - 1);
}

void DatasetModel::emitRowChanged(int row, const QList<int>& roles) {
    // Row -1 (no current row) is ignored. With 5 columns, row 2 is reported as cells (2,0) to
    // (2,4).
    if (row >= 0 && row < rows_ && columns_ > 0)
        emit dataChanged(index(row, 0), index(row, columns_ - 1), roles);
}

void DatasetModel::onCurrentChanged(int row) {
    const int previous = current_;
    // Set before either row is announced: on a move from 2 to 5, row 2 then answers false for
    // IsCurrentRole and row 5 true.
    current_ = row;
    emitRowChanged(previous, {IsCurrentRole});
    emitRowChanged(row, {IsCurrentRole});
    emit currentRowChanged(row);
}

void DatasetModel::onRowChanged(int row) {
    emitRowChanged(row);
}

void DatasetModel::onRowInserted(int row) {
    ++changing_;
    beginInsertRows({}, row, row);
    rows_ = dataset_->recordCount();
    endInsertRows();
    --changing_;
}

void DatasetModel::onRowRemoved(int row) {
    ++changing_;
    beginRemoveRows({}, row, row);
    rows_ = dataset_->recordCount();
    // Removing the last of 5 rows while it is current leaves 4 >= 4, so no row is marked until the
    // next currentChanged.
    if (current_ >= rows_)
        current_ = -1;
    endRemoveRows();
    --changing_;
}

} // namespace kel
