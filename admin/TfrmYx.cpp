/*
 * Edits the department tree held in tvYx, which is itself the working copy: there is no separate
 * model. Each button handler checks its input, changes the tree and then calls save(), which
 * writes out the whole tree, so the change must be in the tree before saving. Both add buttons
 * share checkNewName, addNode and selectNode and differ only in the parent they choose. A null
 * parent stands for the top level throughout.
 */
#include "admin/TfrmYx.h"

#include "admin/DeleteQuestion.h"
#include "admin/DepartmentTreeWidget.h"
#include "common/Messages.h"
#include "common/SlotGuard.h"

#include <QFile>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kel {

namespace {

// The node just before item in the tree's full order (not only the shown nodes).
QTreeWidgetItem* nodeBefore(QTreeWidget* tree, QTreeWidgetItem* item) {
    // The item must already be in the tree, since its position is looked up there.
    QTreeWidgetItem* parent = item->parent();
    const int at = parent ? parent->indexOfChild(item) : tree->indexOfTopLevelItem(item);
    // A first child directly follows its parent; for the first top-level node this returns null.
    if (at == 0)
        return parent;
    QTreeWidgetItem* node = parent ? parent->child(at - 1) : tree->topLevelItem(at - 1);
    // The last node below the previous sibling comes just before item: if A holds B and B holds C,
    // the node before A's next sibling is C.
    while (node->childCount() > 0)
        node = node->child(node->childCount() - 1);
    return node;
}

} // namespace

TfrmYx::TfrmYx(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfrmYx"));
    setWindowTitle(QStringLiteral("高校院系信息"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    buildLayout();
    connect(tvYx, &QTreeWidget::currentItemChanged, this,
            [this] { guard([this] { tvYxChange(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { guard([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guard([this] { Button2Click(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { guard([this] { Button3Click(); }); });
    connect(Button4, &QPushButton::clicked, this, [this] { guard([this] { Button4Click(); }); });
    // Runs after the connections, so a current node set during loading already reaches tvYxChange.
    guard([this] { FormCreate(); });
}

void TfrmYx::buildLayout() {
    tvYx = new QTreeWidget(this);
    tvYx->setObjectName(QStringLiteral("tvYx"));
    tvYx->setHeaderHidden(true);
    tvYx->setColumnCount(1);
    tvYx->setEditTriggers(QAbstractItemView::NoEditTriggers);
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtNewName = new QLineEdit(this);
    edtNewName->setObjectName(QStringLiteral("edtNewName"));
    auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    Button1 = button("Button1", "删除");
    Button2 = button("Button2", "增加子节点");
    Button3 = button("Button3", "更改");
    Button4 = button("Button4", "增加同级节点");

    auto* edits = new QGridLayout;
    edits->addWidget(new QLabel(QStringLiteral("名称："), this), 0, 0);
    edits->addWidget(edtName, 0, 1);
    edits->addWidget(Button2, 0, 2);
    edits->addWidget(Button4, 0, 3);
    edits->addWidget(new QLabel(QStringLiteral("名称："), this), 1, 0);
    edits->addWidget(edtNewName, 1, 1);
    edits->addWidget(Button3, 1, 2);
    edits->addWidget(Button1, 1, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tvYx);
    layout->addLayout(edits);
    resize(520, 460);
}

void TfrmYx::FormCreate() {
    // A missing file is no error: the window starts with an empty tree.
    if (!QFile::exists(DepartmentFilePath()))
        return;
    const QString error = LoadDepartmentTree(tvYx);
    if (!error.isEmpty())
        ShowError(error);
}

void TfrmYx::tvYxChange() {
    QTreeWidgetItem* node = tvYx->currentItem();
    // There is no current node once the tree is empty, hence the null check.
    edtNewName->setText(node ? node->text(0) : QString());
}

bool TfrmYx::checkNewName(const QTreeWidgetItem* parent, bool compare) {
    int duplicate = -1;
    // With compare false the list is empty, so the name is checked only by itself.
    const QStringList siblings = compare ? ChildNames(tvYx, parent) : QStringList();
    const QString problem = CheckNewDepartment(edtName->text(), siblings, &duplicate);
    if (problem.isEmpty())
        return true;
    if (duplicate >= 0) {
        // duplicate is a position in siblings and is used here as a child index, so ChildNames has
        // to keep the order of the tree.
        QTreeWidgetItem* same = parent ? parent->child(duplicate) : tvYx->topLevelItem(duplicate);
        // Selected before the prompt, so the operator sees the existing node behind the message.
        // This also puts its name into edtNewName.
        selectNode(same);
        same->setExpanded(true);
    }
    ShowPrompt(problem);
    return false;
}

// The typed text is stored as it stands; only the comparison trims it.
QTreeWidgetItem* TfrmYx::addNode(QTreeWidgetItem* parent) {
    auto* node = new QTreeWidgetItem(QStringList{edtName->text()});
    if (parent)
        parent->addChild(node);
    else
        tvYx->addTopLevelItem(node);
    // For a first child the node before it is the parent, which is opened so that the new node
    // shows.
    if (QTreeWidgetItem* before = nodeBefore(tvYx, node))
        before->setExpanded(true);
    return node;
}

void TfrmYx::selectNode(QTreeWidgetItem* node) {
    for (QTreeWidgetItem* p = node->parent(); p; p = p->parent())
        p->setExpanded(true);
    // Triggers tvYxChange, which copies the node's name into edtNewName.
    tvYx->setCurrentItem(node);
    tvYx->scrollToItem(node);
}

void TfrmYx::save() {
    SaveDepartmentFile(DepartmentNodesOf(tvYx));
}

void TfrmYx::Button2Click() {
    QTreeWidgetItem* selected = tvYx->currentItem();
    if (!checkNewName(selected, selected != nullptr))
        return;
    QTreeWidgetItem* node = addNode(selected);
    save();
    selectNode(node);
}

void TfrmYx::Button4Click() {
    QTreeWidgetItem* selected = tvYx->currentItem();
    // A selected top-level node and no selection both give a null parent, so the new node goes to
    // the top level; only the first case compares names.
    QTreeWidgetItem* parent = selected ? selected->parent() : nullptr;
    if (!checkNewName(parent, selected != nullptr))
        return;
    QTreeWidgetItem* node = addNode(parent);
    selectNode(node);
    save();
}

void TfrmYx::Button3Click() {
    QTreeWidgetItem* selected = tvYx->currentItem();
    if (!selected)
        return;
    // Only the new text is passed, so a rename is not compared with the sibling names.
    const QString problem = CheckDepartmentRename(edtNewName->text());
    if (!problem.isEmpty()) {
        ShowPrompt(problem);
        return;
    }
    selected->setText(0, edtNewName->text());
    save();
}

void TfrmYx::Button1Click() {
    QTreeWidgetItem* selected = tvYx->currentItem();
    if (!selected || !AskConfirm(DeleteQuestion(selected->text(0))))
        return;
    // Deleting the item takes it out of the tree widget together with all nodes below it.
    delete selected;
    save();
    if (!tvYx->currentItem())
        edtNewName->clear();
}

void ShowfrmYx(QWidget* parent) {
    TfrmYx window(parent);
    window.exec();
}

} // namespace kel
