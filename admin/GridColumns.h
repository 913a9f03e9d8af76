#pragma once
// Grids of the administration windows over a data-module list: the listed fields only, in
// the listed order, with their titles and widths.

#include <QIdentityProxyModel>
#include <QPointer>
#include <QVector>

#include <functional>

class QTableView;

namespace kel {
class Dataset;

struct GridColumn {
    const char* field;
    const char* title;
    int width;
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

} // namespace kel
