/*
 * Copies department nodes into a tree control and back, recursing through the children in both
 * directions. Sibling order is kept both ways, so filling a tree and reading it back gives equal
 * nodes as long as nobody has edited it.
 */
#include "admin/DepartmentTreeWidget.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace kel {

namespace {

void addChildren(QTreeWidgetItem* parent, const DepartmentNodes& nodes) {
    for (const DepartmentNode& n : nodes) {
        // Constructing the item with its parent appends it as the last child and gives the parent
        // ownership.
        auto* item = new QTreeWidgetItem(parent, QStringList{n.name});
        addChildren(item, n.children);
    }
}

DepartmentNode nodeOf(const QTreeWidgetItem* item) {
    DepartmentNode node{item->text(0), {}};
    for (int i = 0; i < item->childCount(); ++i)
        node.children.append(nodeOf(item->child(i)));
    return node;
}

} // namespace

void FillDepartmentTree(QTreeWidget* tree, const DepartmentNodes& nodes) {
    tree->clear();
    for (const DepartmentNode& n : nodes) {
        auto* item = new QTreeWidgetItem(tree, QStringList{n.name});
        addChildren(item, n.children);
    }
}

QString LoadDepartmentTree(QTreeWidget* tree, const QString& path) {
    // A level error does not throw: it comes back as text after the tree has already been
    // replaced.
    const DepartmentRead read = LoadDepartmentFile(path);
    FillDepartmentTree(tree, read.nodes);
    return read.error;
}

DepartmentNodes DepartmentNodesOf(const QTreeWidget* tree) {
    DepartmentNodes nodes;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        nodes.append(nodeOf(tree->topLevelItem(i)));
    return nodes;
}

QStringList ChildNames(const QTreeWidget* tree, const QTreeWidgetItem* parent) {
    QStringList names;
    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < count; ++i)
        names << (parent ? parent->child(i) : tree->topLevelItem(i))->text(0);
    return names;
}

} // namespace kel
