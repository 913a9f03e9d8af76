/*
 * Collects conditions made of a field, an operator and a value, then turns the whole list into one
 * statement whose rows the query window shows. Choosing a field decides which value editor is
 * visible and what it offers. Adding a condition appends to both conditions_ and the list box, and
 * the delete handlers remove from both, so a row number means the same entry in each. Running the
 * query needs at least one condition and a query window, which ShowOver provides for the length of
 * its modal loop.
 */
#include "query/TfrmPrintCard.h"

#include "admin/CodeWidgets.h"
#include "common/Clock.h"
#include "common/SlotGuard.h"
#include "data/KelDataModule.h"
#include "query/QueryWindowLinks.h"

#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kel {

namespace {

// Hands out a reference to the static pointer, so that the constructor can register the dialog and
// the destructor can clear it through the same function.
TfrmPrintCard*& current() {
    static TfrmPrintCard* dialog = nullptr;
    return dialog;
}

const QString kCertificateHint = QStringLiteral("请输入最后六位");
constexpr int kTreeHeight = 160;

QPushButton* button(const QString& caption, const char* name, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the value box
    // would then press one of them.
    b->setAutoDefault(false);
    return b;
}

} // namespace

TfrmPrintCard::TfrmPrintCard(TkelDataModule& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("TfrmPrintCard"));
    setWindowTitle(QStringLiteral("高级查询"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    auto* fieldLabel = new QLabel(QStringLiteral("选择查询对象："), this);
    cbbField = new QComboBox(this);
    cbbField->setObjectName(QStringLiteral("cbbField"));
    cbbField->setMinimumWidth(140);
    cbbStyle = new QComboBox(this);
    cbbStyle->setObjectName(QStringLiteral("cbbStyle"));
    cbbStyle->addItems(AdvancedOperators());
    cbbStyle->setFixedWidth(50);
    cbbValue = new ValueCombo(this);
    cbbValue->setObjectName(QStringLiteral("cbbValue"));
    cbbValue->setEditable(true);
    cbbValue->setMinimumWidth(200);
    dtValue = new QDateEdit(this);
    dtValue->setObjectName(QStringLiteral("dtValue"));
    dtValue->setCalendarPopup(true);
    dtValue->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtValue->setDate(clock::today());
    dtValue->setMinimumWidth(200);
    dtValue->hide();
    Button2 = button(QStringLiteral("添加条件"), "Button2", this);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    Button3 = button(QStringLiteral("删除"), "Button3", this);
    Button4 = button(QStringLiteral("全部删除"), "Button4", this);
    Button6 = button(QStringLiteral("查询"), "Button6", this);
    BitBtn1 = button(QStringLiteral("退出"), "BitBtn1", this);

    // The subject tree drops down over the condition list below the value box.
    tvRjxk = new QTreeWidget(this);
    tvRjxk->setObjectName(QStringLiteral("tvRjxk"));
    tvRjxk->setHeaderHidden(true);
    tvRjxk->hide();
    // The tree is a plain child widget and not a popup, so closing it when the focus leaves is
    // done by eventFilter.
    tvRjxk->installEventFilter(this);

    auto* top = new QHBoxLayout;
    top->addWidget(fieldLabel);
    top->addWidget(cbbField);
    top->addWidget(cbbStyle);
    top->addWidget(cbbValue);
    top->addWidget(dtValue);
    top->addWidget(Button2);
    auto* side = new QVBoxLayout;
    side->addWidget(Button3);
    side->addWidget(Button4);
    side->addStretch();
    side->addWidget(Button6);
    side->addWidget(BitBtn1);
    auto* middle = new QHBoxLayout;
    middle->addWidget(ListBox1, 1);
    middle->addLayout(side);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(middle, 1);
    resize(680, 360);
    // The larger value wins in each direction: a size hint of 720 by 300 gives a fixed 720 by 360.
    setFixedSize(sizeHint().expandedTo(QSize(680, 360)));

    connect(cbbField, &QComboBox::currentIndexChanged, this,
            [this] { guard([this] { cbbFieldChange(); }); });
    // shown starts false and is set only by a completed call, so ValueCombo gets true only when
    // the tree really came up.
    cbbValue->dropDownTree = [this] {
        bool shown = false;
        guard([&] { shown = cbbValueDropDown(); });
        return shown;
    };
    connect(tvRjxk, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* node) { guard([&] { tvRjxkDblClick(node); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guard([this] { Button2Click(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { guard([this] { Button3Click(); }); });
    connect(Button4, &QPushButton::clicked, this, [this] { guard([this] { Button4Click(); }); });
    connect(Button6, &QPushButton::clicked, this, [this] { guard([this] { Button6Click(); }); });
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);

    // The field configuration is read once for the whole run; a faulty file has been
    // reported by the reader and leaves the field list empty.
    fields_ = LoadFieldConf();
    {
        // The first item added to an empty combo becomes current and would run cbbFieldChange, so
        // signals stay blocked until index -1 has restored "nothing chosen". Items are added in
        // the order of fields_, which lets chosenField use the combo index directly.
        const QSignalBlocker quiet(cbbField);
        for (const FieldConfEntry& f : fields_)
            cbbField->addItem(f.describe);
        cbbField->setCurrentIndex(-1);
    }
    current() = this;
}

TfrmPrintCard::~TfrmPrintCard() {
    // Clears the pointer only if it is this dialog's own; one registered later by another instance
    // stays reachable.
    if (current() == this)
        current() = nullptr;
}

TfrmPrintCard* TfrmPrintCard::instance() {
    return current();
}

void TfrmPrintCard::ShowOver(QueryWindowAccess& queryWindow) {
    // Over the query window for as long as it is shown, then back with the main window: the
    // query window goes when it closes, the dialog stays for the run.
    QPointer<QWidget> home = parentWidget();
    // setParent without flags clears the window type and would embed the dialog as a child widget.
    // The flags are therefore saved here and handed back on both moves.
    const Qt::WindowFlags flags = windowFlags();
    if (QWidget* over = queryWindow.window())
        setParent(over, flags);
    queryWindow_ = &queryWindow;
    exec();
    // With null here, Button6Click does nothing until a query window is set again.
    queryWindow_ = nullptr;
    tvRjxk->hide();
    // home has become null if the former parent was destroyed during the loop; the dialog then
    // simply has no parent.
    setParent(home, flags);
}

// Null means that nothing is chosen. A returned pointer stays good because fields_ is filled only
// in the constructor.
const FieldConfEntry* TfrmPrintCard::chosenField() const {
    const int i = cbbField->currentIndex();
    return i >= 0 && i < fields_.size() ? &fields_[i] : nullptr;
}

void TfrmPrintCard::cbbFieldChange() {
    cbbValue->clear();
    // A Yes/No field may have switched editing off, and setEditText has no effect on a combo that
    // is not editable, so this comes first.
    cbbValue->setEditable(true);
    cbbValue->setEditText({});
    tvRjxk->hide();
    const FieldConfEntry* field = chosenField();
    if (!field)
        return;
    const FieldValueKind kind = ValueKindOf(*field);
    dtValue->setVisible(kind == FieldValueKind::Date);
    cbbValue->setVisible(kind != FieldValueKind::Date);
    switch (kind) {
    case FieldValueKind::CodeList:
        // Preselects the first code; an empty code table gives index -1.
        cbbValue->addItems(CodeListItems(ReadFieldCodeTable(dm_.db(), field->Rtable)));
        cbbValue->setCurrentIndex(cbbValue->count() > 0 ? 0 : -1);
        break;
    case FieldValueKind::CodeTree: {
        // The tree of the field's own code table, so that a pick is a code of its column.
        FillCodeTree(ReadFieldCodeTable(dm_.db(), field->Rtable), tvRjxk);
        // Shown without taking the focus, so the FocusOut filter cannot close the tree before the
        // user has gone into it.
        showTree();
        break;
    }
    case FieldValueKind::Boolean:
        // Only the two values a Yes/No column can be asked for.
        cbbValue->setEditable(false);
        cbbValue->addItems({QStringLiteral("true"), QStringLiteral("false")});
        cbbValue->setCurrentIndex(0);
        break;
    case FieldValueKind::Date:
    case FieldValueKind::FreeText:
        break;
    }
    // Comes after the switch, so that the hint replaces text an editable box was given there.
    if (field->describe == QStringLiteral("证书编号"))
        cbbValue->setEditText(kCertificateHint);
}

// Answers ValueCombo::showPopup: true keeps the combo's own list closed because the tree took its
// place, false lets the normal list open.
bool TfrmPrintCard::cbbValueDropDown() {
    const FieldConfEntry* field = chosenField();
    if (!field || ValueKindOf(*field) != FieldValueKind::CodeTree) {
        tvRjxk->hide();
        return false;
    }
    showTree();
    tvRjxk->setFocus();
    return true;
}

void TfrmPrintCard::showTree() {
    placeTree();
    tvRjxk->raise();
    tvRjxk->show();
}

void TfrmPrintCard::placeTree() {
    // Below the value box, wherever the layout has put it by now.
    layout()->activate();
    const QPoint below = cbbValue->mapTo(this, QPoint(0, cbbValue->height()));
    // Follows the value box but is at least 240 wide: a box of 200 gets a tree of 240, a box of
    // 300 one of 300.
    tvRjxk->setGeometry(below.x(), below.y(), qMax(cbbValue->width(), 240), kTreeHeight);
}

// A field can be chosen before the dialog is on screen, when the layout has no final geometry yet,
// so an open tree is placed again here.
void TfrmPrintCard::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (tvRjxk->isVisible())
        placeTree();
}

// Accepts leaves only; a node with children is left to expand or collapse. Moving the focus to the
// value box takes it from the tree, and eventFilter then hides the tree.
void TfrmPrintCard::tvRjxkDblClick(QTreeWidgetItem* node) {
    if (!node || node->childCount() > 0)
        return;
    cbbValue->setEditText(node->text(0));
    cbbValue->setFocus();
}

// Passes on both the box text and the date, whichever editor is visible. Condition and display
// text are appended together, which keeps row n of ListBox1 the text of conditions_[n].
void TfrmPrintCard::Button2Click() {
    const FieldConfEntry* field = chosenField();
    if (!field || cbbStyle->currentText().isEmpty())
        return;
    const AdvancedCondition c = MakeAdvancedCondition(*field, cbbStyle->currentText(),
                                                      cbbValue->currentText(), dtValue->date());
    conditions_.append(c);
    ListBox1->addItem(c.shown);
}

void TfrmPrintCard::Button3Click() {
    const QList<QListWidgetItem*> selected = ListBox1->selectedItems();
    if (selected.isEmpty())
        return;
    // The row is read before the item is taken, since it indexes both lists. takeItem gives up
    // ownership, hence the delete. Removing row 1 of three moves the last entry to row 1 on both
    // sides.
    const int row = ListBox1->row(selected.first());
    delete ListBox1->takeItem(row);
    conditions_.removeAt(row);
}

void TfrmPrintCard::Button4Click() {
    ListBox1->clear();
    conditions_.clear();
}

// accept comes last, so an exception while building or running the query skips it and the dialog
// stays open. The conditions are kept in either case.
void TfrmPrintCard::Button6Click() {
    if (conditions_.isEmpty() || !queryWindow_)
        return;
    const AdvancedStatement s = BuildAdvancedQuery(conditions_, queryWindow_->exportMode());
    queryWindow_->showAdvancedQueryRows(s.sql, s.values);
    accept();
}

// The event is passed on after hiding, so that the tree still handles its own loss of focus.
bool TfrmPrintCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tvRjxk && event->type() == QEvent::FocusOut)
        tvRjxk->hide();
    return QDialog::eventFilter(watched, event);
}

} // namespace kel
