#pragma once
// Grids of the windows over a data-module list: the listed fields only, in the listed order,
// with their titles and widths; and the grid's current row kept as the list's current row.

#include <QIdentityProxyModel>
#include <QPointer>
#include <QVector>

#include <functional>

class QItemSelectionModel;
class QTableView;

namespace kel {
class Dataset;
class DatasetModel;

struct GridColumn {
    const char* field;
    const char* title;
    int width;
    // The widest text the column must show whole in the grid's font (an 18-character ID
    // number, say); the column is widened to it when the width given is too narrow.
    const char* widest = nullptr;
};

// Column titles by the dataset's field names; an edit may be turned down before it reaches
// the list (acceptEdit gets the row and the field).
class TitledGridModel : public QIdentityProxyModel {
    Q_OBJECT
public:
    TitledGridModel(Dataset* dataset, QObject* parent = nullptr);

    void setTitle(const QString& field, const QString& title);
    std::function<bool(int row, const QString& field, const QVariant& value)> acceptEdit;

    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    QString fieldAt(int section) const;

    QPointer<Dataset> dataset_;
    QHash<QString, QString> titles_; // lower-case field -> title
};

// Shows the model (a TitledGridModel over the dataset's columns) in the grid with only the
// listed columns.
void ShowGridColumns(QTableView* grid, TitledGridModel* model, Dataset* dataset,
                     const QVector<GridColumn>& columns);

// Keeps the grid's current (highlighted) row and the list's current row one and the same,
// whatever moves either: a click, a key, a row chosen by the program, a reload, a delete.
// The buttons of a window act on the list's current row, so the operator must see that row.
// The grid's model may reach the DatasetModel through identity, sorting and concatenating
// proxies; rows of other sources (a new row typed in the grid) do not move the list.
class GridCursor : public QObject {
    Q_OBJECT
public:
    // mayMove is asked before the list follows a move the operator made in the grid (with
    // the list row the grid moved to); false keeps the list where it is and the grid goes
    // back to it.
    using MayMove = std::function<bool(int row)>;

    GridCursor(QTableView* grid, DatasetModel* model, MayMove mayMove = {});

    // Highlights the list's current row in the grid (none when there is none).
    void showCurrent();
    // The list row of a grid index, -1 for none (or for a row of another source).
    int listRow(const QModelIndex& gridIndex) const;
    // The grid index of a list row in the grid's column, invalid when the row is not shown.
    QModelIndex gridIndex(int listRow, int gridColumn) const;

private:
    void attach();
    void gridMoved(const QModelIndex& current);
    int shownColumn() const;

    QPointer<QTableView> grid_;
    QPointer<DatasetModel> model_;
    MayMove mayMove_;
    QPointer<QItemSelectionModel> selection_;
    bool syncing_ = false;
};

} // namespace kel
