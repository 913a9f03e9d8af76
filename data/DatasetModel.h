#pragma once
// A Dataset as a table model, so grids show the data module's lists: headers are the column
// names, the current row of the dataset is the grid's current row both ways, and an edited
// cell is written through the dataset (edit, set, post).

#include "data/Dataset.h"

#include <QAbstractTableModel>
#include <QPointer>

namespace kel {

class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // True on the cells of the dataset's current row.
    static constexpr int IsCurrentRole = Qt::UserRole + 1;

    explicit DatasetModel(Dataset* dataset, QObject* parent = nullptr);

    Dataset* dataset() const { return dataset_; }
    // Read-only grids never start an edit; editable ones need a dataset with an update table.
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool isReadOnly() const { return readOnly_; }

    int currentRow() const;
    // A click in the grid: moves the dataset's current row.
    void setCurrentRow(int row);
    // True while rows are being replaced, inserted or removed: a grid's current index moves
    // on its own then, and must not be taken for a move of the operator's.
    bool isChanging() const { return changing_ > 0; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Edits and posts the cell's row; a refused post is shown as an error, the edit dropped.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    void currentRowChanged(int row);

private:
    void onAboutToReset();
    void onReset();
    void onCurrentChanged(int row);
    void onRowChanged(int row);
    void onRowInserted(int row);
    void onRowRemoved(int row);
    void emitRowChanged(int row, const QList<int>& roles = {});

    QPointer<Dataset> dataset_;
    int rows_ = 0;
    int columns_ = 0;
    int current_ = -1;
    int changing_ = 0;
    bool readOnly_ = false;
};

} // namespace kel
