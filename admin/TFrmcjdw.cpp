#include "admin/TFrmcjdw.h"

#include "admin/GridColumns.h"
#include "common/SlotGuard.h"
#include "data/DatasetModel.h"
#include "data/KelDataModule.h"
#include "data/Session.h"

#include <QConcatenateTablesProxyModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace kel {

TFrmcjdw::TFrmcjdw(TkelDataModule& dm, QWidget* parent) : QDialog(parent), units_(dm) {
    setObjectName(QStringLiteral("TFrmcjdw"));
    setWindowTitle(QStringLiteral("编辑采集单位"));
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    Button1 = button("Button1", "增加");
    Button2 = button("Button2", "删除");
    Button3 = button("Button3", "选择并返回");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addStretch();
    buttons->addWidget(Button3);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1);
    layout->addLayout(buttons);
    resize(360, 420);

    connect(Button1, &QPushButton::clicked, this, [this] { guard([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guard([this] { Button2Click(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { guard([this] { Button3Click(); }); });
    guard([this] { FormCreate(); });
}

void TFrmcjdw::FormCreate() {
    Dataset* list = units_.open();
    data_ = new DatasetModel(list, this);
    // A new unit is typed into a row of its own below the list until it is stored.
    pending_ = new QStandardItemModel(0, 1, this);
    rows_ = new QConcatenateTablesProxyModel(this);
    rows_->addSourceModel(data_);
    rows_->addSourceModel(pending_);
    grid_ = new TitledGridModel(list, this);
    grid_->setSourceModel(rows_);
    grid_->acceptEdit = [this](int row, const QString&, const QVariant& value) {
        return acceptEdit(row, value);
    };
    ShowGridColumns(DBGrid1, grid_, list, {{"cjdw", "信息采集单位", 200}});
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    connect(pending_, &QStandardItemModel::itemChanged, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { guard([this] { storeNewRow(); }); }, Qt::QueuedConnection);
    });
    // "删除" and "选择并返回" act on the list's current unit: the grid highlights it from the
    // start and every move in the grid moves it; the new row below the list moves nothing.
    new GridCursor(DBGrid1, data_);
}

int TFrmcjdw::newRow() const {
    return pending_->rowCount() > 0 ? data_->rowCount() : -1;
}

// An existing unit cannot be emptied in the grid; the new row holds its text until it is
// stored.
bool TFrmcjdw::acceptEdit(int row, const QVariant& value) {
    return row == newRow() || CollectionUnits::Storable(value.toString());
}

// The name typed into the new row goes into the list (a blank one is dropped), once the
// grid has finished with the row's editor.
void TFrmcjdw::storeNewRow() {
    if (newRow() < 0)
        return;
    const QString name = pending_->item(0)->text();
    dropNewRow();
    if (units_.add(name))
        DBGrid1->setCurrentIndex(grid_->index(data_->currentRow(), 0));
}

void TFrmcjdw::dropNewRow() {
    if (pending_->rowCount() > 0)
        pending_->removeRows(0, pending_->rowCount());
}

void TFrmcjdw::commitOpenEditor() {
    const QModelIndex current = DBGrid1->currentIndex();
    if (QWidget* editor = current.isValid() ? DBGrid1->indexWidget(current) : nullptr)
        DBGrid1->itemDelegate()->setModelData(editor, grid_, current);
}

void TFrmcjdw::Button1Click() {
    if (newRow() < 0) {
        // Text from the start, so the grid edits it as text.
        auto* cell = new QStandardItem;
        cell->setData(QStringLiteral(""), Qt::EditRole);
        pending_->appendRow(cell);
    }
    const QModelIndex cell = grid_->index(newRow(), 0);
    DBGrid1->setCurrentIndex(cell);
    DBGrid1->edit(cell);
}

void TFrmcjdw::Button2Click() {
    const QModelIndex current = DBGrid1->currentIndex();
    if (current.isValid() && current.row() == newRow()) {
        dropNewRow();
        return;
    }
    units_.deleteCurrent();
}

void TFrmcjdw::Button3Click() {
    commitOpenEditor();
    storeNewRow();
    chosen_ = units_.choose();
    accept();
}

QString TFrmcjdw::ShowFrmcjdw(QWidget* parent) {
    TFrmcjdw window(EnsureDataModule(), parent);
    return window.exec() == QDialog::Accepted ? window.chosenUnit() : QString();
}

} // namespace kel
