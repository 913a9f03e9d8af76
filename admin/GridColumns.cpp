#include "admin/GridColumns.h"

#include "data/Dataset.h"

#include <QHeaderView>
#include <QTableView>

namespace kel {

TitledGridModel::TitledGridModel(Dataset* dataset, QObject* parent)
    : QIdentityProxyModel(parent), dataset_(dataset) {}

void TitledGridModel::setTitle(const QString& field, const QString& title) {
    titles_.insert(field.toLower(), title);
}

QString TitledGridModel::fieldAt(int section) const {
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
    if (role == Qt::EditRole && acceptEdit &&
        !acceptEdit(index.row(), fieldAt(index.column()), value))
        return false;
    return QIdentityProxyModel::setData(index, value, role);
}

void ShowGridColumns(QTableView* grid, TitledGridModel* model, Dataset* dataset,
                     const QVector<GridColumn>& columns) {
    for (const GridColumn& col : columns)
        model->setTitle(QLatin1String(col.field), QString::fromUtf8(col.title));
    grid->setModel(model);
    QHeaderView* header = grid->horizontalHeader();
    for (int c = 0; c < dataset->columnCount(); ++c)
        grid->setColumnHidden(c, true);
    for (int i = 0; i < columns.size(); ++i) {
        const GridColumn& col = columns.at(i);
        const int c = dataset->columnIndex(QLatin1String(col.field));
        if (c < 0)
            continue;
        grid->setColumnHidden(c, false);
        header->moveSection(header->visualIndex(c), i);
        grid->setColumnWidth(c, col.width);
    }
}

} // namespace kel
