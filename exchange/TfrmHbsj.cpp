/*
 * Lets the user pick a database file and a collection unit, then merges that file into the working
 * database. The constructor builds the widgets, routes this class's own handlers through guard and
 * fills the unit list. BitBtn1Click hands path and unit to MergeDatabase, and only after a
 * successful merge does it show the counts, call afterMerge and open duplicates_, the dataset the
 * grid shows through model_. ShowfrmHbsj sets afterMerge before the modal loop starts.
 */
#include "exchange/TfrmHbsj.h"

#include "admin/TFrmcjdw.h"
#include "common/Messages.h"
#include "common/SlotGuard.h"
#include "common/UiServices.h"
#include "data/Dataset.h"
#include "data/DatasetModel.h"
#include "data/KelDataModule.h"
#include "exchange/DataExchange.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace kel {

namespace {

const QString kCaption = QStringLiteral("数据合并");

// The statement's own column names are the grid's titles; these are their widths.
const int kDuplicateWidths[] = {90, 150, 200, 110};

} // namespace

void UnitCombo::showPopup() {
    // Runs before the base class opens the list, so the popup shows the reloaded units. An empty
    // std::function would throw when called, hence the test.
    if (dropDown)
        dropDown();
    QComboBox::showPopup();
}

// Because the base class is not called and the event is accepted, the key does not reach the
// dialog either: Escape does not close the window while the closed list has the focus.
void UnitCombo::keyPressEvent(QKeyEvent* event) {
    // Every key is discarded: the unit comes from the list only.
    event->accept();
}

TfrmHbsj::TfrmHbsj(TkelDataModule& dm, QWidget* parent)
    : QDialog(parent), dm_(dm), duplicates_(new Dataset(QStringLiteral("Errtemp"), this)) {
    setObjectName(QStringLiteral("TfrmHbsj"));
    setWindowTitle(kCaption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    GroupBox1 = new QGroupBox(QStringLiteral("选择需要导入的数据"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    Button1 = new QPushButton(QStringLiteral("选择"), GroupBox1);
    Button1->setObjectName(QStringLiteral("Button1"));
    edtSj = new QLineEdit(GroupBox1);
    edtSj->setObjectName(QStringLiteral("edtSj"));
    auto* choose = new QHBoxLayout(GroupBox1);
    choose->addWidget(edtSj, 1);
    choose->addWidget(Button1);

    Label2 = new QLabel(QStringLiteral("采集单位"), this);
    ComboBox1 = new UnitCombo(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(false);
    ComboBox1->setMinimumWidth(240);
    Button2 = new QPushButton(QStringLiteral("管理采集单位"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    auto* unit = new QHBoxLayout;
    unit->addWidget(Label2);
    unit->addWidget(ComboBox1, 1);
    unit->addWidget(Button2);

    GroupBox2 = new QGroupBox(QStringLiteral("重复数据"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    DBGrid1 = new QTableView(GroupBox2);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* grid = new QVBoxLayout(GroupBox2);
    grid->addWidget(DBGrid1);

    BitBtn1 = new QPushButton(QStringLiteral("导入"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("退出"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    // QDialog makes its push buttons auto-default, so without this Enter in edtSj would click one
    // of them.
    for (QPushButton* b : {Button1, Button2, BitBtn1, BitBtn2})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    // The index doubles as the stretch factor: panel 0 gets 0 and panel 1 gets 1, so the message
    // panel takes the spare width.
    for (int i = 0; i < 2; ++i) {
        panels[i] = new QLabel(this);
        panels[i]->setObjectName(QStringLiteral("Panel%1").arg(i));
        panels[i]->setMinimumWidth(i == 0 ? 200 : 260);
        StatusBar1->addWidget(panels[i], i);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addLayout(unit);
    layout->addWidget(GroupBox2, 1);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar1);
    resize(620, 460);

    model_ = new DatasetModel(duplicates_, this);
    model_->setReadOnly(true);
    DBGrid1->setModel(model_);

    ComboBox1->dropDown = [this] { guard([this] { ComboBox1DropDown(); }); };
    connect(Button1, &QPushButton::clicked, this, [this] { guard([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guard([this] { Button2Click(); }); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { guard([this] { BitBtn1Click(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    guard([this] { ComboBox1DropDown(); });
}

void TfrmHbsj::ComboBox1DropDown() {
    const QString current = ComboBox1->currentText();
    ComboBox1->clear();
    Dataset* units = dm_.RunQuery(QStringLiteral("select * from cjdw "));
    for (units->first(); !units->eof(); units->next())
        ComboBox1->addItem(units->text(QStringLiteral("cjdw")).trimmed());
    // Qt selects the first item added to an empty combo box; this undoes that. When the earlier
    // text is not listed, findText returns -1 and nothing is selected, so the merge asks for a
    // unit.
    ComboBox1->setCurrentIndex(ComboBox1->findText(current));
}

void TfrmHbsj::Button1Click() {
    const QString path =
        ui::fileDialogs().openFile(QStringLiteral("选择需要导入的数据"), kDatabaseFilter);
    if (!path.isEmpty())
        edtSj->setText(path);
}

void TfrmHbsj::Button2Click() {
    const QString chosen = TFrmcjdw::ShowFrmcjdw(this);
    // Reload first: a unit just added in that window can be found only once it is in the list.
    ComboBox1DropDown();
    if (!chosen.trimmed().isEmpty())
        ComboBox1->setCurrentIndex(ComboBox1->findText(chosen.trimmed()));
}

void TfrmHbsj::BitBtn1Click() {
    const QString path = edtSj->text().trimmed();
    const QString unit = ComboBox1->currentText().trimmed();
    if (path.isEmpty()) {
        ShowAttention(QStringLiteral("请选择合并数据文件！"));
        return;
    }
    if (unit.isEmpty()) {
        ShowAttention(QStringLiteral("请选择信息采集单位！"));
        return;
    }
    // Disabled while the merge runs; the destructor of enableAgain enables it on each later return
    // and also when an exception leaves the method.
    BitBtn1->setEnabled(false);
    setWindowTitle(kCaption + path);
    struct Enable {
        QPushButton* b;
        ~Enable() { b->setEnabled(true); }
    } enableAgain{BitBtn1};
    MergeCounts counts;
    const bool merged = MergeDatabase(dm_, path, unit, counts, [this](const QString& text) {
        panels[1]->setText(text);
        // repaint draws the text at once; a plain update would wait for the event loop, which this
        // handler is holding up.
        panels[1]->repaint();
    });
    // Only the progress text is cleared: the counts and the duplicates of an earlier merge stay
    // visible.
    if (!merged) {
        panels[1]->clear();
        return;
    }
    panels[0]->setText(QStringLiteral("导入") + QString::number(counts.imported) +
                       QStringLiteral("重复") + QString::number(counts.duplicates));
    panels[1]->setText(QStringLiteral("数据合并完成！"));
    if (afterMerge)
        afterMerge();
    duplicates_->open(dm_.db(), duplicatesStatement());
    // The 4 is the length of kDuplicateWidths and must change with it; a result with fewer columns
    // ends the loop sooner.
    for (int c = 0; c < duplicates_->columnCount() && c < 4; ++c)
        DBGrid1->setColumnWidth(c, kDuplicateWidths[c]);
    OfferDuplicates(*duplicates_);
}

void ShowfrmHbsj(TkelDataModule& dm, QWidget* parent, std::function<void()> afterMerge) {
    TfrmHbsj window(dm, parent);
    window.afterMerge = std::move(afterMerge);
    window.exec();
}

} // namespace kel
