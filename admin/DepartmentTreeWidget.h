#pragma once
// Departments in a tree control: the department window edits them there, the registration
// and query windows pick from them.

#include "admin/DepartmentFile.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace kel {

// Replaces the tree's content with the nodes (one column, the name).
void FillDepartmentTree(QTreeWidget* tree, const DepartmentNodes& nodes);
// Reads conf/yx into the tree; returns the file's level error (empty when none). The nodes
// before a faulty line stay in the tree.
QString LoadDepartmentTree(QTreeWidget* tree, const QString& path = DepartmentFilePath());
// The tree's content, node for node.
DepartmentNodes DepartmentNodesOf(const QTreeWidget* tree);
// The names of a node's children, or of the top nodes for nullptr.
QStringList ChildNames(const QTreeWidget* tree, const QTreeWidgetItem* parent);

} // namespace kel
