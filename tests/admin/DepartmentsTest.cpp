/*
 * Tests the department tree on three levels: parsing indented text, writing and reading conf/yx,
 * and editing the tree in its window. In the file one leading tab stands for one level, and in
 * memory a node holds its name and its children. The window reads the file when it is built and
 * saves after each accepted change, so tests prepare the file first and load it again to see the
 * result. Button2 adds a child, Button4 a sibling, Button3 renames and Button1 deletes.
 */
#include "admin/DepartmentFile.h"
#include "admin/DepartmentTreeWidget.h"
#include "admin/TfrmYx.h"
#include "common/TextCodec.h"
#include "support/TestHome.h"

#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace kel::test {
namespace {

DepartmentNode node(const char* name, DepartmentNodes children = {}) {
    return {QString::fromUtf8(name), std::move(children)};
}

// "name(child,child(...))" for a quick look at a whole tree.
QString shape(const DepartmentNodes& nodes) {
    QStringList parts;
    for (const DepartmentNode& n : nodes)
        parts << (n.children.isEmpty() ? n.name : n.name + "(" + shape(n.children) + ")");
    return parts.join(QLatin1Char(','));
}

TEST(DepartmentFile, ReadsIndentedText) {
    struct Case {
        const char* what;
        const char* text;
        const char* tree;
    };
    // A level is the number of leading blanks and tabs together: in "mixed", a blank and a tab
    // make 2, which puts A1x under A1. The first line is level 0 whatever its indent, so after
    // "\t\tA" a line with one tab is its child. Going back up may skip levels; going down may not.
    const Case cases[] = {
        {"tabs", "A\r\n\tA1\r\n\t\tA1x\r\n\tA2\r\nB\r\n", "A(A1(A1x),A2),B"},
        {"blanks count as levels", "A\r\n A1\r\n  A1x\r\n A2\r\nB\r\n",
         "A(A1(A1x),A2),"
         "B"},
        {"mixed", "A\r\n\tA1\r\n \tA1x\r\n", "A(A1(A1x))"},
        {"shallower by two", "A\r\n\tA1\r\n\t\tA1x\r\nB\r\n", "A(A1(A1x)),B"},
        {"indented first line is top level", "\t\tA\r\n\tA1\r\nB", "A(A1),B"},
        {"plain line feeds", "A\n\tA1\n", "A(A1)"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        const DepartmentRead read = ParseDepartments(QString::fromUtf8(c.text));
        EXPECT_TRUE(read.error.isEmpty()) << c.what;
        EXPECT_EQ(shape(read.nodes), QString::fromUtf8(c.tree)) << c.what;
    }
}

// After A1 on level 1 the next line may reach level 2 at most, but "deep" has three tabs. A2 and B
// are well formed yet lost, because reading ends there. The 3 sought in the message fits both the
// line number and the level.
TEST(DepartmentFile, LevelErrorStopsReadingAndKeepsNodesBefore) {
    const DepartmentRead read =
        ParseDepartments(QStringLiteral("A\r\n\tA1\r\n\t\t\tdeep\r\n\tA2\r\nB\r\n"));
    EXPECT_EQ(shape(read.nodes), QStringLiteral("A(A1)"));
    EXPECT_TRUE(read.error.contains(QLatin1String("3"))) << read.error.toStdString();
    EXPECT_TRUE(read.error.contains(QLatin1String("deep"))) << read.error.toStdString();
}

class DepartmentsTest : public KelTest {
protected:
    // Empty both for a missing file and for one without content; a test that must tell them apart
    // also checks that the file exists.
    QByteArray fileBytes() {
        QFile f(path(QStringLiteral("conf/yx")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString appTitle() const { return QGuiApplication::applicationDisplayName(); }
    QTreeWidgetItem* top(TfrmYx& w, int i) { return w.tvYx->topLevelItem(i); }
};

TEST_F(DepartmentsTest, WrittenFileIsGbkCrLfWithTabsAndReadsBackNodeForNode) {
    // The blank at the end of 物理系 is deliberate: trailing blanks belong to the name and must
    // survive the round trip.
    const DepartmentNodes tree = {
        node("师范大学", {node("数学系", {node("应用数学")}), node("物理系 ")}),
        node("工学院"),
    };
    SaveDepartmentFile(tree); // conf/ does not exist yet
    EXPECT_EQ(fileBytes(), codec::toGbk(QStringLiteral("师范大学\r\n\t数学系\r\n\t\t应用数学\r\n"
                                                       "\t物理系 \r\n工学院\r\n")));
    const DepartmentRead read = LoadDepartmentFile();
    EXPECT_TRUE(read.error.isEmpty());
    EXPECT_EQ(read.nodes, tree);
}

TEST_F(DepartmentsTest, LeadingBlanksOfNameAreNotWrittenAsLevels) {
    // Written unchanged, the line would begin with tab, blank, tab and be read as level 3 directly
    // below level 0, which is a level error.
    SaveDepartmentFile({node("甲", {node(" \t乙 ")})});
    EXPECT_EQ(fileBytes(), codec::toGbk(QStringLiteral("甲\r\n\t乙 \r\n")));
}

TEST_F(DepartmentsTest, MissingFileIsEmptyTree) {
    const DepartmentRead read = LoadDepartmentFile();
    EXPECT_TRUE(read.nodes.isEmpty());
    EXPECT_TRUE(read.error.isEmpty());
}

TEST_F(DepartmentsTest, WindowShowsLevelErrorAndKeepsNodesBefore) {
    // Must be in place before the window is built, since the constructor loads the file and
    // reports the error.
    writeFile(QStringLiteral("conf/yx"),
              codec::toGbk(QStringLiteral("甲\r\n\t甲一\r\n\t\t\t深\r\n乙\r\n")));
    TfrmYx w;
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("错误"));
    EXPECT_TRUE(msgs.recorded[0].text.contains(QStringLiteral("深")));
    EXPECT_EQ(shape(DepartmentNodesOf(w.tvYx)), QStringLiteral("甲(甲一)"));
}

TEST_F(DepartmentsTest, SameNameAllowedUnderDifferentParentsRefusedUnderOne) {
    SaveDepartmentFile({node("甲", {node("数学系")}), node("乙")});
    TfrmYx w;
    w.show();
    w.tvYx->setCurrentItem(top(w, 1));
    w.edtName->setText(QStringLiteral("数学系"));
    QTest::mouseClick(w.Button2, Qt::LeftButton); // child of 乙
    EXPECT_TRUE(msgs.recorded.isEmpty());
    EXPECT_EQ(w.tvYx->currentItem()->text(0), QStringLiteral("数学系"));
    EXPECT_EQ(w.tvYx->currentItem()->parent(), top(w, 1));

    // The first add selected the new node, so a parent has to be selected again; otherwise the
    // next child would go below 数学系.
    w.tvYx->setCurrentItem(top(w, 0));
    // The blanks show that names are compared trimmed; the refusal then moves the selection to the
    // node that already has the name.
    w.edtName->setText(QStringLiteral(" 数学系  "));
    QTest::mouseClick(w.Button2, Qt::LeftButton); // child of 甲: already there
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, appTitle());
    EXPECT_EQ(msgs.recorded[0].text, QStringLiteral("名称重复，请重新输入！"));
    EXPECT_EQ(w.tvYx->currentItem(), top(w, 0)->child(0)); // the existing one, selected
    EXPECT_TRUE(top(w, 0)->isExpanded());

    // The window was never closed or told to save: the accepted add is already in the file and the
    // refused one left no trace.
    EXPECT_EQ(LoadDepartmentFile().nodes,
              (DepartmentNodes{node("甲", {node("数学系")}), node("乙", {node("数学系")})}));
}

TEST_F(DepartmentsTest, SiblingComparedTrimmedStoredAsTyped) {
    SaveDepartmentFile({node("甲", {node("数学系")})});
    TfrmYx w;
    w.show();
    w.tvYx->setCurrentItem(top(w, 0)->child(0));
    w.edtName->setText(QStringLiteral("数学系 "));
    QTest::mouseClick(w.Button4, Qt::LeftButton);
    ASSERT_EQ(msgs.texts(), QStringList{QStringLiteral("名称重复，请重新输入！")});

    // Drops the first refusal so that the check below sees the second add alone. The selection is
    // still inside 甲, so the new sibling lands there.
    msgs.clear();
    w.edtName->setText(QStringLiteral("  物理系 "));
    QTest::mouseClick(w.Button4, Qt::LeftButton);
    EXPECT_TRUE(msgs.recorded.isEmpty());
    // The tree keeps the name as typed; the file cannot keep leading blanks.
    EXPECT_EQ(w.edtNewName->text(), QStringLiteral("  物理系 ")); // the new node is selected
    EXPECT_EQ(DepartmentNodesOf(w.tvYx),
              (DepartmentNodes{node("甲", {node("数学系"), node("  物理系 ")})}));
    // The two leading blanks are gone after reading back, while the trailing one is kept.
    EXPECT_EQ(LoadDepartmentFile().nodes,
              (DepartmentNodes{node("甲", {node("数学系"), node("物理系 ")})}));
}

TEST_F(DepartmentsTest, EmptyNamesRefused) {
    SaveDepartmentFile({node("甲")});
    TfrmYx w;
    w.tvYx->setCurrentItem(top(w, 0));
    // Adding reads edtName and renaming reads edtNewName, so both fields are tried with blanks,
    // and each click gives its own message.
    w.edtName->setText(QStringLiteral("   "));
    QTest::mouseClick(w.Button2, Qt::LeftButton);
    w.edtNewName->setText(QStringLiteral(" "));
    QTest::mouseClick(w.Button3, Qt::LeftButton);
    EXPECT_EQ(msgs.texts(),
              (QStringList{QStringLiteral("名称不能为空"), QStringLiteral("名称不能为空")}));
    EXPECT_EQ(LoadDepartmentFile().nodes, DepartmentNodes{node("甲")});
}

TEST_F(DepartmentsTest, TopLevelAddCreatesConfAndRenameAndDeleteSave) {
    TfrmYx w;
    w.edtName->setText(QStringLiteral("甲"));
    QTest::mouseClick(w.Button2, Qt::LeftButton); // nothing selected: top level
    EXPECT_EQ(LoadDepartmentFile().nodes, DepartmentNodes{node("甲")});
    EXPECT_EQ(w.edtNewName->text(), QStringLiteral("甲"));

    // Nothing is selected by hand: the added node became current and filled edtNewName, so the
    // rename, and later the delete, act on it.
    w.edtNewName->setText(QStringLiteral("甲大学"));
    QTest::mouseClick(w.Button3, Qt::LeftButton);
    EXPECT_EQ(LoadDepartmentFile().nodes, DepartmentNodes{node("甲大学")});

    msgs.queueAnswer(true);
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("确认"));
    EXPECT_EQ(msgs.recorded[0].text, QStringLiteral("确定要删除'甲大学'吗？"));
    // Deleting the last node leaves an empty file, not a missing one.
    EXPECT_EQ(fileBytes(), QByteArray());
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("conf/yx"))));
    EXPECT_EQ(w.edtNewName->text(), QString());
}

TEST_F(DepartmentsTest, DeleteRemovesDescendantsOnlyAfterYes) {
    SaveDepartmentFile({node("甲", {node("一", {node("x")})}), node("乙")});
    TfrmYx w;
    w.tvYx->setCurrentItem(top(w, 0));
    // A refused delete keeps both the tree and the selection, so the second click asks about 甲
    // again and takes 一 and x away with it.
    msgs.queueAnswer(false);
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    EXPECT_EQ(DepartmentNodesOf(w.tvYx).size(), 2);
    msgs.queueAnswer(true);
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    EXPECT_EQ(LoadDepartmentFile().nodes, DepartmentNodes{node("乙")});
}

} // namespace
} // namespace kel::test
