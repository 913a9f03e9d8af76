/*
 * Helpers that work dialog widgets through key and mouse events, so the widgets' own handlers run
 * as they do for a user, plus a query window that runs the SQL it is given and keeps the ids
 * found. Assertions in the helpers end only the helper, not the calling test.
 */
#include "QueryDialogSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTreeWidget>

namespace kel::test {

// The ids are replaced on each run, in the order the query returns them, while runs keeps
// counting.
void FakeQueryWindow::showAdvancedQueryRows(const QString& sql, const QVariantList& values) {
    ++runs;
    statement = sql;
    ids.clear();
    const RowSet rows = db_.query(sql, values);
    const int id = rows.columnIndex(QStringLiteral("id"));
    for (const auto& row : rows.rows)
        ids << row.value(id).toString();
}

// Starts at the top and steps down at most count() times, so a missing text ends in a failed
// assertion, not an endless loop.
void chooseItem(QComboBox* list, const QString& text) {
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < list->count() && list->currentText() != text; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->currentText(), text);
}

// The old content is selected and deleted first, so the text replaces it.
void typeInto(QWidget* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    // Chinese comes as the key text an input method delivers.
    for (const QChar c : text)
        if (c.unicode() < 0x80)
            QTest::keyClick(edit, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void clickRow(QListWidget* list, int row) {
    QListWidgetItem* item = list->item(row);
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

void doubleClickNode(QTreeWidget* tree, QTreeWidgetItem* node) {
    ASSERT_NE(node, nullptr);
    // Scrolling comes first, because a node outside the viewport has no position that could be
    // clicked.
    tree->scrollToItem(node);
    const QPoint at = tree->visualItemRect(node).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
}

// Searches all levels and gives the first exact match, or null, which doubleClickNode reports as a
// failure.
QTreeWidgetItem* nodeReading(QTreeWidget* tree, const QString& text) {
    const QList<QTreeWidgetItem*> found =
        tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

QStringList itemTexts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

} // namespace kel::test
