/*
 * Runs a dialog that searches applicants by the ticked criteria and shows the rows found in a
 * grid. Criteria are handled by position: caption, check box, input and the entry given to
 * RunMoreQuery share one index, so their orders must stay in step. A search leaves its rows in the
 * shared kelADOQuery and its statement in last_, which Button3Click uses to open the registration
 * window's list. Two of the inputs drop down a tree, which floats over the grid and hides when it
 * loses the focus.
 */
#include "registration/TFrmquerymore.h"

#include "admin/CodeWidgets.h"
#include "admin/DepartmentTreeWidget.h"
#include "admin/GridColumns.h"
#include "common/Error.h"
#include "common/SlotGuard.h"
#include "data/DatasetModel.h"
#include "data/KelDataModule.h"
#include "registration/Tfrmluru.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kel {

namespace {

// Columns of the result grid in display order. applyGridColumns hands the same table over after
// each search and each model reset.
const QVector<GridColumn> kColumns = {
    {"xm", "姓名", 80},
    {"xb", "性别", 30},
    {"sfzh", "证件号码", 115, "00000000000000000X"},
    {"zgzl", "资格种类", 64},
    {"bmh", "报名号", 64},
    {"gzdw", "工作单位", 112},
    {"byxx", "毕业院校", 100},
    {"sxzy", "所学专业", 80},
    {"zsbh", "证书编号", 112, "00000000000000000"},
    {"cjdw", "采集单位", 80},
    {"flag", "数据状态", 64},
};

// Entry i labels checks_[i] and must describe inputs[i] in the constructor, where the order is
// repeated. Moving an entry in one list alone would put a caption beside the wrong input with
// nothing to signal it.
const char* const kCaptions[kMoreCriteria] = {"姓名",     "证件号码", "资格种类", "证书编号",
                                              "工作单位", "毕业院校", "所学专业", "采集单位",
                                              "性别",     "报名号",   "数据状态"};

// Returns the widget with its own type, so that creating and naming it fit into one expression.
template <typename W> W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QLineEdit* edit(const char* name, int maxLength, QWidget* parent) {
    auto* e = named(new QLineEdit(parent), name);
    e->setMaxLength(maxLength);
    return e;
}

QPushButton* button(const QString& caption, const char* name, QWidget* parent) {
    auto* b = named(new QPushButton(caption, parent), name);
    // Push buttons in a QDialog are auto-default, so Enter in an input could click one of them.
    // Switching this off keeps Enter from starting a search or closing the dialog.
    b->setAutoDefault(false);
    return b;
}

QTreeWidget* pickerTree(const char* name, int height, QWidget* parent) {
    auto* t = named(new QTreeWidget(parent), name);
    t->setHeaderHidden(true);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The tree is not placed in a layout; showTree positions it and reads this height back through
    // tree->height().
    t->setFixedHeight(height);
    t->hide();
    return t;
}

QStringList codeItems(Database& db, const QString& sql) {
    QStringList items;
    const RowSet rows = db.query(sql);
    // Gives items such as "2-女", the same form as the fixed entries of ComboBox1. The statement
    // must select the code first and the name second.
    for (const auto& row : rows.rows)
        items << row.value(0).toString().trimmed() + QLatin1Char('-') +
                     row.value(1).toString().trimmed();
    return items;
}

} // namespace

TFrmquerymore::TFrmquerymore(TkelDataModule& dm, Tfrmluru* registration, QWidget* parent)
    : QDialog(parent), dm_(dm), registration_(registration) {
    setObjectName(QStringLiteral("TFrmquerymore"));
    setWindowTitle(QStringLiteral("查询"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    Edit1 = edit("Edit1", 30, this);
    Edit2 = edit("Edit2", 18, this);
    CbbZgzl = named(new QComboBox(this), "CbbZgzl");
    Edit3 = edit("Edit3", 18, this);
    Edit4 = edit("Edit4", 18, this);
    cbbByxx = named(new PickerCombo(this), "cbbByxx");
    cbbByxx->setEditable(true);
    cbbSxzy = named(new PickerCombo(this), "cbbSxzy");
    cbbSxzy->setEditable(true);
    ComboBox2 = named(new QComboBox(this), "ComboBox2");
    ComboBox2->setEditable(true);
    ComboBox1 = named(new QComboBox(this), "ComboBox1");
    ComboBox1->addItems({QStringLiteral("1-男"), QStringLiteral("2-女")});
    Edit5 = edit("Edit5", 18, this);
    ComboBox3 = named(new QComboBox(this), "ComboBox3");
    QWidget* inputs[kMoreCriteria] = {Edit1,   Edit2,     CbbZgzl,   Edit3, Edit4,    cbbByxx,
                                      cbbSxzy, ComboBox2, ComboBox1, Edit5, ComboBox3};

    auto* group = named(new QGroupBox(QStringLiteral("查询条件"), this), "GroupBox1");
    auto* criteria = new QGridLayout(group);
    for (int i = 0; i < kMoreCriteria; ++i) {
        // Kept as plain QWidget pointers, because the array mixes edits and combo boxes;
        // Button1Click finds out which is which.
        inputs_[i] = inputs[i];
        inputs[i]->setParent(group);
        // Starts disabled because its check box starts unticked; the toggled connection below
        // keeps the two in step from then on.
        inputs[i]->setEnabled(false);
        inputs[i]->setMinimumWidth(150);
        checks_[i] = new QCheckBox(QString::fromUtf8(kCaptions[i]), group);
        checks_[i]->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
        QWidget* control = inputs[i];
        connect(checks_[i], &QCheckBox::toggled, control, &QWidget::setEnabled);
        // Three criteria share a row, each with one column for the check box and one for the
        // input. Example: i = 7 gives row 2, the check box in column 2 and the input in column 3.
        const int row = i / 3;
        const int column = (i % 3) * 2;
        criteria->addWidget(checks_[i], row, column);
        criteria->addWidget(inputs[i], row, column + 1);
    }
    // Columns 1, 3 and 5 hold the inputs, so they share the spare width while the check boxes keep
    // their natural size.
    criteria->setColumnStretch(1, 1);
    criteria->setColumnStretch(3, 1);
    criteria->setColumnStretch(5, 1);

    Button1 = button(QStringLiteral("查询"), "Button1", this);
    Button2 = button(QStringLiteral("全部"), "Button2", this);
    Button3 = button(QStringLiteral("选择并返回"), "Button3", this);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    buttons->addStretch();

    DBGrid1 = named(new QTableView(this), "DBGrid1");
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->setDefaultSectionSize(22);
    Label1 = named(new QLabel(QStringLiteral("记录："), this), "Label1");

    // Pickers drop down over the grid below their list.
    tvSsyx = pickerTree("tvSsyx", 150, this);
    tvSxzy = pickerTree("tvSxzy", 123, this);

    auto* top = new QHBoxLayout;
    top->addWidget(group, 1);
    top->addLayout(buttons);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(DBGrid1, 1);
    all->addWidget(Label1);
    setFixedSize(1000, 600);

    connect(Button1, &QPushButton::clicked, this, [this] { guard([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guard([this] { Button2Click(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { guard([this] { Button3Click(); }); });
    // This tree is filled once, in FormCreate, so dropping down just shows it.
    connect(cbbSxzy, &PickerCombo::dropDown, this, [this] { showTree(cbbSxzy, tvSxzy); });
    connect(cbbByxx, &PickerCombo::dropDown, this, [this] {
        guard([this] {
            // The department list is read anew each time; without it there is nothing to pick.
            if (!QFile::exists(DepartmentFilePath()))
                throw Error(QStringLiteral("无法打开文件 ") + DepartmentFilePath());
            // A level error is reported but the tree is still shown, unlike a missing file, which
            // throws before showTree is reached.
            const QString levelError = LoadDepartmentTree(tvSsyx);
            if (!levelError.isEmpty())
                ShowError(levelError);
            showTree(cbbByxx, tvSsyx);
        });
    });
    for (QTreeWidget* t : {tvSsyx, tvSxzy}) {
        // Lets eventFilter see the tree lose the focus. The connection below captures t by value,
        // since the loop variable is gone by the time a node is double-clicked.
        t->installEventFilter(this);
        connect(t, &QTreeWidget::itemDoubleClicked, this,
                [this, t](QTreeWidgetItem* node) { guard([&] { pickNode(t, node); }); });
    }
    // Comes last because it fills the combo boxes and the tree created above.
    guard([this] { FormCreate(); });
}

void TFrmquerymore::FormCreate() {
    Database& db = dm_.db();
    // Adding items to an empty combo box makes the first one current, which is why the loop at the
    // end sets the index to -1. ComboBox1 belongs in that loop too, although the constructor
    // filled it.
    CbbZgzl->addItems(codeItems(db, QStringLiteral("select id, name from zgzl order by id")));
    ComboBox3->addItems(codeItems(db, QStringLiteral("select id, name from state order by id")));
    const RowSet units = db.query(QStringLiteral("select cjdw from cjdw"));
    for (const auto& row : units.rows)
        ComboBox2->addItem(row.value(0).toString().trimmed());
    FillCodeTree(db.query(QStringLiteral("select * from sxzy order by id")), tvSxzy);
    // Nothing is chosen until the operator chooses.
    for (QComboBox* c : {CbbZgzl, ComboBox1, ComboBox2, ComboBox3})
        c->setCurrentIndex(-1);
}

void TFrmquerymore::Button1Click() {
    MoreCriteria criteria;
    for (int i = 0; i < kMoreCriteria; ++i) {
        // The text is collected for unticked criteria as well, since a disabled input keeps what
        // was typed; the flag goes along to tell them apart.
        criteria[i].checked = checks_[i]->isChecked();
        // The picker combos take the QComboBox branch. For an editable combo, currentText is what
        // stands in its edit, whether or not it is a listed item.
        if (auto* e = qobject_cast<QLineEdit*>(inputs_[i]))
            criteria[i].text = e->text();
        else if (auto* c = qobject_cast<QComboBox*>(inputs_[i]))
            criteria[i].text = c->currentText();
    }
    std::optional<MoreQueryStatement> s = RunMoreQuery(dm_, criteria);
    // Without a statement the previous search stays in last_, and the count label is left as it
    // was.
    if (!s)
        return;
    last_ = std::move(s);
    showRows();
}

void TFrmquerymore::Button2Click() {
    MoreQueryStatement s;
    s.sql = AllApplicantsStatement();
    dm_.RunQuery(s.sql);
    // Replaced only after RunQuery has returned, so if that throws, Button3Click still uses the
    // earlier statement.
    last_ = s;
    showRows();
}

void TFrmquerymore::Button3Click() {
    // With no completed search, or no registration window, the dialog just closes and the
    // applicant list is not reopened.
    if (last_ && registration_) {
        // The statement goes over together with its parameters, so the applicant list is opened
        // from the search itself and not from a copy of the grid's rows.
        dm_.OpenApplicants(last_->sql, last_->params);
        registration_->ShowCount();
    }
    accept();
}

void TFrmquerymore::showRows() {
    Dataset* rows = dm_.kelADOQuery;
    // The models are made once and then reused, as later searches fill the same dataset. The
    // dialog is their parent and frees them.
    if (!data_) {
        // Bound to the shared list from the first search on.
        data_ = new DatasetModel(rows, this);
        data_->setReadOnly(true);
        titled_ = new TitledGridModel(rows, this);
        titled_->setSourceModel(data_);
        connect(titled_, &QAbstractItemModel::modelReset, this, [this] { applyGridColumns(); });
    }
    // The first search needs this call: setSourceModel ran before modelReset was connected, so the
    // signal has not laid out the columns yet.
    applyGridColumns();
    Label1->setText(QStringLiteral("记录：") + QString::number(rows->recordCount()));
}

void TFrmquerymore::applyGridColumns() {
    ShowGridColumns(DBGrid1, titled_, dm_.kelADOQuery, kColumns);
}

void TFrmquerymore::showTree(QComboBox* list, QTreeWidget* tree) {
    // The tree is a child of the dialog while the combo sits inside the group box, so the combo's
    // lower left corner must be converted to dialog coordinates.
    const QPoint below = list->mapTo(this, QPoint(0, list->height()));
    // The tree is at least 260 wide: below a combo of 150 it gets 260, below one of 300 it gets
    // 300.
    tree->setGeometry(below.x(), below.y(), qMax(list->width(), 260), tree->height());
    tree->raise();
    tree->show();
    // Follows show, because a hidden widget cannot take the focus. Without the focus there would
    // be no FocusOut to hide the tree again.
    tree->setFocus();
}

void TFrmquerymore::pickNode(QTreeWidget* tree, QTreeWidgetItem* node) {
    if (!node)
        return;
    QString text = node->text(0);
    QComboBox* target = nullptr;
    if (tree == tvSxzy) {
        // Here only a leaf can be picked; a double-click on a branch returns early and leaves the
        // tree open.
        if (node->childCount() > 0)
            return;
        target = cbbSxzy;
    } else {
        // In the other tree a node of any level can be picked. Its ancestors are put in front with
        // nothing between them, so "C" below "B" below "A" gives "ABC".
        for (QTreeWidgetItem* up = node->parent(); up; up = up->parent())
            text.prepend(up->text(0));
        target = cbbByxx;
    }
    // Works for text that is not in the list, because both target combos are editable.
    target->setEditText(text);
    tree->hide();
    target->setFocus();
}

bool TFrmquerymore::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut)
        if (auto* tree = qobject_cast<QTreeWidget*>(watched))
            tree->hide();
    // The FocusOut is watched, not consumed: the base class gets the event too, so the tree can
    // finish its own focus handling.
    return QDialog::eventFilter(watched, event);
}

void ShowMoreQueries(Tfrmluru& registration) {
    TkelDataModule* dm = TkelDataModule::instance();
    if (!dm)
        return;
    // exec returns only when the dialog is closed, so it can live on the stack although it has a
    // parent: it is destroyed here, before its parent could delete it.
    TFrmquerymore dialog(*dm, &registration, &registration);
    dialog.exec();
}

} // namespace kel
