#pragma once
// Choosing codes in lists and trees filled from the code tables.

#include <QComboBox>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

namespace kel {
class Dataset;
struct RowSet;

// A list whose drop-down is a picker tree of the window instead of its own item list.
class PickerCombo : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override { emit dropDown(); }
signals:
    void dropDown();
};

// Index of the first item whose text before the first "-" equals the trimmed code, or -1.
// When found, the list's change handling runs as if the operator had typed into it: the combo
// emits editTextChanged and then currentTextChanged, both with its current text, before the
// caller selects the item (the current index is left alone). A window's handler connected to
// either signal runs once.
int FindComboCode(QComboBox* list, const QString& code);

// Rebuilds the tree from rows with the columns id, name, parentid; rows under root become
// top nodes, every node reads id + "-" + name, rows that never reach root are left out.
void FillCodeTree(const RowSet& rows, QTreeWidget* tree,
                  const QString& root = QStringLiteral("001"));

// Depth-first from first (then its next siblings); selects and expands the first node whose
// text contains text and returns its trimmed text, or empty.
QString FindTreeNode(QTreeWidgetItem* first, const QString& text);

} // namespace kel
