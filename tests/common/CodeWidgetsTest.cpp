/*
 * Checks the helpers that find a code in a combo box, build a tree from parent-linked rows and
 * search that tree, all on real Qt widgets. The tree tests turn short row lists into a RowSet,
 * pass it to FillCodeTree and compare the outcome as one string made by dump. The search tests
 * share a tree filled in SetUp and look at both the returned text and the tree's current item.
 */
#include "admin/CodeWidgets.h"
#include "data/Database.h"
#include "support/TestHome.h"

#include <QComboBox>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace kel {
namespace {

using CodeWidgetsTest = test::KelTest;

// Records every change notification a window could have connected to, with the index the
// list had at that moment.
struct ChangeLog {
    // The connections hold this and list, so a log must not be copied or moved while the list can
    // still signal.
    explicit ChangeLog(QComboBox* list) {
        QObject::connect(list, &QComboBox::editTextChanged,
                         [this, list](const QString&) { editIndexes << list->currentIndex(); });
        QObject::connect(list, &QComboBox::currentTextChanged,
                         [this, list](const QString&) { textIndexes << list->currentIndex(); });
    }
    // One entry per signal, so the size also counts the signals.
    QList<int> editIndexes, textIndexes;
};

TEST_F(CodeWidgetsTest, FindComboCodeTrimsTheCodeAndFiresTheChangeBeforeSelection) {
    // Qt ties editTextChanged to the line edit, which a non-editable list lacks, yet one signal is
    // expected in both modes.
    for (const bool editable : {true, false}) {
        QComboBox list;
        list.setEditable(editable);
        list.addItems({"0-未知", "1-应届毕业生", "2-非应届毕业生"});
        list.setCurrentIndex(0);
        ChangeLog log(&list);

        EXPECT_EQ(FindComboCode(&list, " 1 "), 1) << editable;
        EXPECT_EQ(list.currentIndex(), 0) << "the caller selects";
        EXPECT_EQ(log.editIndexes, QList<int>{0}) << editable;
        EXPECT_EQ(log.textIndexes, QList<int>{0}) << editable;
    }
}

TEST_F(CodeWidgetsTest, FindComboCodeComparesTheWholeUntrimmedItemCode) {
    QComboBox list;
    list.setEditable(true);
    // Searching for "1", the codes are "11", " 1", "1", "1" and "1". The first is longer and the
    // second keeps its space, so index 2 is the first match.
    list.addItems({"11-十一", " 1-带空格", "1", "1-一", "1-重复"});
    ChangeLog log(&list);
    EXPECT_EQ(FindComboCode(&list, "1"), 2) << "an item without \"-\" is its own code";
    list.removeItem(2);
    // With the bare "1" removed, "1-一" moves up to index 2 and wins over the later duplicate.
    EXPECT_EQ(FindComboCode(&list, "1"), 2);
    EXPECT_EQ(FindComboCode(&list, "3"), -1);
    EXPECT_EQ(FindComboCode(&list, ""), -1);
    EXPECT_EQ(log.editIndexes.size(), 2) << "no change handling when nothing is found";
}

// Takes each row as {code, name, parent code} and puts the values in the order of the columns
// below. A row needs at least these three entries.
RowSet codeRows(const QVector<QStringList>& rows) {
    RowSet set;
    // Extra column and mixed case: columns are found by name, case-blind.
    set.columns = {"Name", "bz", "PARENTID", "Id"};
    for (const QStringList& r : rows)
        set.rows.push_back({r[1], QVariant(), r[2], r[0]});
    return set;
}

// "text[child,child]" for every node, siblings separated by ",".
QString dump(QTreeWidgetItem* node) {
    QString out = node->text(0);
    if (node->childCount() == 0)
        return out;
    QStringList kids;
    for (int i = 0; i < node->childCount(); ++i)
        kids << dump(node->child(i));
    return out + "[" + kids.join(",") + "]";
}

QString dump(const QTreeWidget& tree) {
    QStringList top;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        top << dump(tree.topLevelItem(i));
    return top.join(",");
}

TEST_F(CodeWidgetsTest, FillCodeTreeBuildsTheTreeInRowOrder) {
    QTreeWidget tree;
    // A fill that added to the old content instead of replacing it would show this item in the
    // dump.
    tree.addTopLevelItem(new QTreeWidgetItem(QStringList{"stale"}));
    FillCodeTree(codeRows({
                     {"0101", "语文", "01"}, // before its parent
                     {"02", "理科", "001"},
                     {"01", "文科", "001"},
                     {"010101", "古文", "0101"},
                     {"99", "孤立", "98"}, // never reaches the root
                     {"98", "孤立2", "99"},
                     {"0100", "历史", "01"},
                     {"0201", "数学", "02"},
                     {"77", "无父", "76"},
                 }),
                 &tree);
    // Rows are not sorted by code, so "02" precedes "01" and "0101" precedes "0100". "99" and "98"
    // name each other as parent and "77" names an absent one, so all three are left out.
    EXPECT_EQ(dump(tree), "02-理科[0201-数学],01-文科[0101-语文[010101-古文],0100-历史]");
}

TEST_F(CodeWidgetsTest, FillCodeTreeSurvivesACycleUnderTheRoot) {
    QTreeWidget tree;
    // The walk goes from "001" to 1-a, 2-b and 1-c. Code "1" is also the parent of 2-b, so
    // expanding 1-c by its code again would never end.
    FillCodeTree(codeRows({{"1", "a", "001"}, {"2", "b", "1"}, {"1", "c", "2"}}), &tree);
    EXPECT_EQ(dump(tree), "1-a[2-b[1-c]]");
}

TEST_F(CodeWidgetsTest, FillCodeTreeWithoutRowsUnderTheRootIsEmpty) {
    QTreeWidget tree;
    tree.addTopLevelItem(new QTreeWidgetItem(QStringList{"stale"}));
    FillCodeTree(codeRows({{"01", "a", "002"}, {"0101", "b", "01"}}), &tree);
    EXPECT_EQ(tree.topLevelItemCount(), 0);
    // The same rows now have a starting point, because the last argument replaces the default root
    // code "001".
    FillCodeTree(codeRows({{"01", "a", "002"}, {"0101", "b", "01"}}), &tree, "002");
    EXPECT_EQ(dump(tree), "01-a[0101-b]");
}

class FindTreeNodeTest : public test::KelTest {
protected:
    void SetUp() override {
        KelTest::SetUp();
        FillCodeTree(codeRows({{"01", "教育学", "001"},
                               {"0101", "心理学", "01"},
                               {"0102", "数学教育", "01"},
                               {"02", "数学", "001"},
                               {"03", "物理", "001"}}),
                     &tree);
        first = tree.topLevelItem(0);
    }
    QTreeWidget tree;
    // Owned by the tree; refilling the tree would leave this pointer dangling.
    QTreeWidgetItem* first = nullptr;
};

TEST_F(FindTreeNodeTest, ChildIsFoundBeforeTheNextSibling) {
    // The search goes depth first: 01-教育学 and 0101-心理学 lack the text, then 0102-数学教育 contains it
    // and wins over the exact name in 02-数学.
    EXPECT_EQ(FindTreeNode(first, "数学"), "0102-数学教育");
    ASSERT_NE(tree.currentItem(), nullptr);
    EXPECT_EQ(tree.currentItem()->text(0), "0102-数学教育");
    EXPECT_TRUE(tree.currentItem()->isExpanded());
    EXPECT_TRUE(first->isExpanded()) << "the found node is shown";
}

TEST_F(FindTreeNodeTest, FindsLaterSiblingsAndTrimsTheText) {
    tree.topLevelItem(2)->setText(0, " 03-物理 ");
    EXPECT_EQ(FindTreeNode(first, "物"), "03-物理");
    EXPECT_EQ(tree.currentItem(), tree.topLevelItem(2));
}

TEST_F(FindTreeNodeTest, StartsAtTheGivenNodeAndDoesNotClimb) {
    QTreeWidgetItem* psychology = first->child(0);
    // The text exists only in 03-物理, a sibling of the start node's parent. The search covers the
    // start node, what lies below it and its later siblings.
    EXPECT_EQ(FindTreeNode(psychology, "物理"), QString());
    EXPECT_EQ(tree.currentItem(), nullptr) << "nothing selected when not found";
    EXPECT_EQ(FindTreeNode(tree.topLevelItem(1), "教育"), QString());
    // The parent 01-教育学 contains the text too, but the answer is the start node's next sibling.
    EXPECT_EQ(FindTreeNode(psychology, "教育"), "0102-数学教育");
}

} // namespace
} // namespace kel
