#include "admin/CodeWidgets.h"

#include "common/Error.h"
#include "common/TextUtils.h"
#include "data/Database.h"

#include <QComboBox>
#include <QHash>
#include <QQueue>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <vector>

namespace kel {
namespace {

int requireColumn(const RowSet& rows, const QString& name) {
    const int at = rows.columnIndex(name);
    if (at < 0)
        throw Error(QStringLiteral("代码表缺少列 %1").arg(name));
    return at;
}

QString cell(const RowSet& rows, int row, int column) {
    return rows.rows[row].value(column).toString();
}

QTreeWidgetItem* nextSibling(QTreeWidgetItem* node) {
    if (QTreeWidgetItem* parent = node->parent())
        return parent->child(parent->indexOfChild(node) + 1);
    QTreeWidget* tree = node->treeWidget();
    return tree ? tree->topLevelItem(tree->indexOfTopLevelItem(node) + 1) : nullptr;
}

// Depth-first: a node, then its children, then its next siblings.
bool visit(QTreeWidgetItem* node, const QString& text, QTreeWidgetItem** found) {
    for (; node; node = nextSibling(node)) {
        if (node->text(0).contains(text)) {
            *found = node;
            return true;
        }
        if (visit(node->child(0), text, found))
            return true;
    }
    return false;
}

} // namespace

int FindComboCode(QComboBox* list, const QString& code) {
    const QString wanted = code.trimmed();
    for (int i = 0; i < list->count(); ++i) {
        if (TextBefore(QStringLiteral("-"), list->itemText(i)) != wanted)
            continue;
        // The window's change handling runs as if the operator had typed into the list: both
        // signals a user edit of an editable combo emits, carrying the text shown now, before
        // the caller moves the selection.
        const QString shown = list->currentText();
        emit list->editTextChanged(shown);
        emit list->currentTextChanged(shown);
        return i;
    }
    return -1;
}

void FillCodeTree(const RowSet& rows, QTreeWidget* tree, const QString& root) {
    tree->clear();
    const int idCol = requireColumn(rows, QStringLiteral("id"));
    const int nameCol = requireColumn(rows, QStringLiteral("name"));
    const int parentCol = requireColumn(rows, QStringLiteral("parentid"));

    // Rows grouped by parent in row order, so a parent listed after its children still
    // collects them, and each sibling group keeps the order of the statement.
    QHash<QString, std::vector<int>> children;
    for (int r = 0; r < rows.size(); ++r)
        children[cell(rows, r, parentCol).trimmed()].push_back(r);

    // Breadth-first from the root; each row is placed once at most, so a cycle or a
    // repeated id cannot loop, and rows that never reach the root are never visited.
    std::vector<bool> placed(rows.size(), false);
    QQueue<std::pair<QTreeWidgetItem*, QString>> pending;
    pending.enqueue({nullptr, root.trimmed()});
    while (!pending.isEmpty()) {
        const auto [parent, id] = pending.dequeue();
        const auto group = children.constFind(id);
        if (group == children.constEnd())
            continue;
        for (int r : *group) {
            if (placed[r])
                continue;
            placed[r] = true;
            auto* node = new QTreeWidgetItem(
                QStringList{cell(rows, r, idCol) + QLatin1Char('-') + cell(rows, r, nameCol)});
            if (parent)
                parent->addChild(node);
            else
                tree->addTopLevelItem(node);
            pending.enqueue({node, cell(rows, r, idCol).trimmed()});
        }
    }
}

QString FindTreeNode(QTreeWidgetItem* first, const QString& text) {
    QTreeWidgetItem* found = nullptr;
    if (text.isEmpty() || !visit(first, text, &found))
        return {};
    if (QTreeWidget* tree = found->treeWidget()) {
        tree->setCurrentItem(found);
        tree->scrollToItem(found); // also opens the collapsed nodes above it
    }
    found->setExpanded(true);
    return found->text(0).trimmed();
}

} // namespace kel
