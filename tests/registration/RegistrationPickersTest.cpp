/*
 * Works the choosing side of the registration form: code lists, the trees that drop down from
 * them, the school list, the lookup buttons, the field configuration and the photo. Most tests
 * open the form, act through mouse and keys and then read the controls, while msgs records the
 * messages and files hands out the paths a file dialog would return. The qualification type comes
 * first in many of them, because it decides which subject tree is offered. The school tree depends
 * on the file conf/yx, and a photo on the size settings. Lookup and capture run through static
 * hooks that a test replaces with its own functions.
 */
#include "RegistrationWindowSupport.h"

#include "admin/DepartmentFile.h"

#include "common/PhotoCheck.h"
#include "common/TextCodec.h"
#include "query/FieldConf.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace kel::test {
namespace {

class RegistrationPickersTest : public RegistrationTest {};

QTreeWidgetItem* nodeWithText(QTreeWidget* tree, const QString& text) {
    // Without MatchRecursive only top-level nodes would be searched. The result is null when
    // nothing matches, which pick reports as a failure.
    const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Picks a node as the operator does: the tree dropped down, the node in sight, a double click
// (the first click, then the second one within the interval).
void pick(QTreeWidget* tree, QTreeWidgetItem* node) {
    // ASSERT_NE leaves this helper only, and the calling test goes on; this is also why the helper
    // returns void.
    ASSERT_NE(node, nullptr);
    tree->show();
    tree->raise();
    // Opens the parents of the node and brings it into the viewport; otherwise the rectangle taken
    // next would give no point to click.
    tree->scrollToItem(node);
    const QPoint at = tree->visualItemRect(node).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at);
}

TEST_F(RegistrationPickersTest, QualificationTypeDrivesUniversityOpinionAndSubjects) {
    auto w = openWindow();
    w->cbbZgzl->setCurrentIndex(6); // "7-高等学校教师资格"
    EXPECT_TRUE(w->edtGxyj->isEnabled());
    EXPECT_TRUE(w->lblGxyj->isEnabled());
    w->edtGxyj->setText(QStringLiteral("推荐"));
    // The bare code is enough: the list looks it up in the current subject tree and shows an
    // entry.
    w->cbbRjxk->setEditText(QStringLiteral("F"));
    EXPECT_FALSE(w->cbbRjxk->currentText().isEmpty());
    // Leaving the university type has to undo everything that belonged to it: the opinion is
    // emptied as well as disabled, and the subject is dropped because it came from another group.
    w->cbbZgzl->setCurrentIndex(0); // kindergarten, subject group "E"
    EXPECT_FALSE(w->edtGxyj->isEnabled());
    EXPECT_TRUE(w->edtGxyj->text().isEmpty());
    EXPECT_TRUE(w->cbbRjxk->currentText().isEmpty());
    ASSERT_GT(w->tvRjxk->topLevelItemCount(), 0);
    EXPECT_TRUE(w->tvRjxk->topLevelItem(0)->text(0).startsWith(QStringLiteral("E-")));
}

TEST_F(RegistrationPickersTest, SubjectDropDownShowsTheTreeOfTheGroup) {
    auto w = openWindow();
    // isVisible is true only when the parents are shown too, so the window must be on screen
    // before a tree is tested.
    w->show();
    struct Case {
        int type;
        QTreeWidget* tree;
    };
    // Types 3, 4 and 0 lead to three different trees, though the same list is opened each time.
    for (const Case& c : {Case{3, w->TreeView1}, Case{4, w->TreeView2}, Case{0, w->tvRjxk}}) {
        w->cbbZgzl->setCurrentIndex(c.type);
        w->cbbRjxk->showPopup();
        EXPECT_TRUE(c.tree->isVisible()) << c.type;
        c.tree->hide();
    }
}

// A code list narrower than its entries drops down as wide as the longest one, and the entry
// chosen is whole in its tooltip.
TEST_F(RegistrationPickersTest, CodeListsShowTheirEntriesWhole) {
    auto w = openActiveWindow();
    for (QComboBox* list : {w->cbbZgzl, w->cbbZzmm, w->cbbIDStyle, w->cbbyjs, w->ComboBox1}) {
        const std::string name = list->objectName().toStdString();
        ASSERT_GT(list->count(), 1) << name;
        // A disabled list would ignore the F4 that drops it down.
        list->setEnabled(true);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_F4);
        QAbstractItemView* entries = list->view();
        ASSERT_TRUE(entries->isVisible()) << name;
        // The hint for column 0 is the width of the longest entry, so nothing is cut off when the
        // viewport is at least that wide.
        EXPECT_GE(entries->viewport()->width(), entries->sizeHintForColumn(0)) << name;
        QTest::keyClick(entries, Qt::Key_Escape);
        QTest::keyClick(list, Qt::Key_End);
        // End has moved to the last entry, so the tooltip must follow a choice made by key.
        EXPECT_EQ(list->toolTip(), list->itemText(list->count() - 1)) << name;
    }
}

// The code trees drop down inside the window, also from the lists at its right edge and
// bottom, and as wide as their entries: nothing of them runs off the screen.
TEST_F(RegistrationPickersTest, DroppedDownTreesStayInsideTheWindow) {
    auto w = openActiveWindow();
    // A window 784 pixels wide, so that lists near its edges leave little room for a tree to open.
    w->resize(1024 - 240, 700);
    w->cbbZgzl->setCurrentIndex(3);
    for (PickerCombo* list : {w->cbbSxzy, w->cbbJszw, w->cbbRjxk}) {
        // Five pixels from the right edge is the drop-down arrow; a click in the text part need
        // not open the list.
        QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(list->width() - 5, list->height() / 2));
        QTreeWidget* shown = nullptr;
        // Which tree belongs to which list is not spelt out here, so the visible one is searched
        // for. It works only while a single tree is open, hence the hide at the end of the round.
        for (QTreeWidget* tree : w->findChildren<QTreeWidget*>())
            if (tree->isVisible())
                shown = tree;
        ASSERT_NE(shown, nullptr) << list->objectName().toStdString();
        // The geometry of a widget is given in the coordinates of its parent, the rectangle of the
        // window in its own.
        EXPECT_TRUE(w->rect().contains(shown->geometry()))
            << list->objectName().toStdString() << " " << shown->geometry().x() << "+"
            << shown->geometry().width() << " in " << w->width();
        // The cast is needed because QTreeView makes sizeHintForColumn protected while its base
        // class has it public. The call is virtual, so the tree's own version still runs.
        EXPECT_GE(shown->viewport()->width(),
                  static_cast<QAbstractItemView*>(shown)->sizeHintForColumn(0))
            << list->objectName().toStdString();
        shown->hide();
    }
}

TEST_F(RegistrationPickersTest, PickingRulesPerTree) {
    auto w = openActiveWindow();
    w->cbbZgzl->setCurrentIndex(3); // subject group ABC
    // TreeView1: every node but the very first.
    pick(w->TreeView1, w->TreeView1->topLevelItem(0));
    // The double click on the first node is ignored and the list stays empty.
    EXPECT_TRUE(w->cbbRjxk->currentText().isEmpty());
    pick(w->TreeView1, nodeWithText(w->TreeView1, QStringLiteral("A01-语文")));
    EXPECT_EQ(w->cbbRjxk->currentText(), QStringLiteral("A01-语文"));
    // tvSxzy: only below the top level.
    pick(w->tvSxzy, w->tvSxzy->topLevelItem(0));
    EXPECT_TRUE(w->cbbSxzy->currentText().isEmpty());
    pick(w->tvSxzy, w->tvSxzy->topLevelItem(0)->child(0));
    EXPECT_EQ(w->cbbSxzy->currentText(), QStringLiteral("0101-哲学"));
    // tvJszw: only leaves; a pick puts the form into the edited state whatever the flag.
    w->BitBtn4->setEnabled(false);
    // This node has children, so the pick is refused and the list keeps the "D0-无" it held before.
    pick(w->tvJszw, nodeWithText(w->tvJszw, QStringLiteral("A-高等学校教师")));
    EXPECT_EQ(w->cbbJszw->currentText(), QStringLiteral("D0-无"));
    pick(w->tvJszw, nodeWithText(w->tvJszw, QStringLiteral("A2-副教授")));
    EXPECT_EQ(w->cbbJszw->currentText(), QStringLiteral("A2-副教授"));
    // The button was disabled by hand above, so only the pick can have enabled it again.
    EXPECT_TRUE(w->BitBtn4->isEnabled());
    EXPECT_FALSE(w->Button4->isEnabled());
}

TEST_F(RegistrationPickersTest, SchoolPickJoinsTheDepartmentPath) {
    // The file is GBK text with one tab for each level, here university, faculty and department.
    // The pick joins the names from the top down without a separator.
    writeFile(QStringLiteral("conf/yx"),
              codec::toGbk(QStringLiteral("北京大学\r\n\t教育学院\r\n\t\t学前教育系\r\n")));
    auto w = openActiveWindow();
    w->cbbByxx->showPopup();
    pick(w->tvSsyx, nodeWithText(w->tvSsyx, QStringLiteral("学前教育系")));
    EXPECT_EQ(w->cbbByxx->currentText(), QStringLiteral("北京大学教育学院学前教育系"));
    // The school list takes typing.
    EXPECT_FALSE(w->cbbByxx->lineEdit()->isReadOnly());
    EXPECT_TRUE(w->cbbSxzy->lineEdit()->isReadOnly());
}

TEST_F(RegistrationPickersTest, SchoolDropDownWithoutDepartmentFileReportsIt) {
    auto w = openWindow();
    // No conf/yx has been written in this test, so dropping down gives the message and the tree
    // stays closed.
    w->cbbByxx->showPopup();
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("错误"));
    EXPECT_TRUE(msgs.recorded[0].text.contains(QStringLiteral("conf/yx")));
    // isHidden reads the tree's own flag, so the answer does not depend on the window being shown.
    EXPECT_TRUE(w->tvSsyx->isHidden());
}

// A line of conf/yx more than one level deeper than the one before is reported as the
// department window reports it; the schools read before it can still be picked.
TEST_F(RegistrationPickersTest, SchoolDropDownReportsALevelError) {
    // The tabs run 0, 1, 4, 0. The jump from 1 to 4 ends the reading, so "教育学院" is in the tree and
    // "清华大学" is not, although its own line is well formed.
    writeFile(
        QStringLiteral("conf/yx"),
        codec::toGbk(QStringLiteral("北京大学\r\n\t教育学院\r\n\t\t\t\t深处\r\n清华大学\r\n")));
    auto w = openWindow();
    w->show();
    w->cbbByxx->setFocus();
    QTest::keyClick(w->cbbByxx, Qt::Key_F4);
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("错误"));
    // Both windows have to give the same wording, so the text is compared with what the shared
    // loader returns.
    EXPECT_EQ(msgs.recorded[0].text, LoadDepartmentFile().error);
    EXPECT_TRUE(msgs.recorded[0].text.contains(QStringLiteral("深处")));
    EXPECT_TRUE(w->tvSsyx->isVisible());
    EXPECT_NE(nodeWithText(w->tvSsyx, QStringLiteral("教育学院")), nullptr);
    EXPECT_EQ(nodeWithText(w->tvSsyx, QStringLiteral("清华大学")), nullptr);
    // A sound file gives no message.
    msgs.clear();
    // Closed first, so that the last check proves a new drop-down. The file is read again each
    // time: the corrected text works in the window already open.
    w->tvSsyx->hide();
    writeFile(QStringLiteral("conf/yx"),
              codec::toGbk(QStringLiteral("北京大学\r\n\t教育学院\r\n")));
    w->cbbByxx->setFocus();
    QTest::keyClick(w->cbbByxx, Qt::Key_F4);
    EXPECT_TRUE(msgs.recorded.isEmpty());
    EXPECT_TRUE(w->tvSsyx->isVisible());
}

TEST_F(RegistrationPickersTest, StoredCodeIsFoundInItsTree) {
    auto w = openWindow();
    // A stored row holds the bare code. Setting it shows the whole entry, and a code that is not
    // in the tree leaves the list empty instead of showing "ZZ9".
    w->cbbJszw->setEditText(QStringLiteral("B2"));
    EXPECT_EQ(w->cbbJszw->currentText(), QStringLiteral("B2-高级教师"));
    w->cbbJszw->setEditText(QStringLiteral("ZZ9"));
    EXPECT_TRUE(w->cbbJszw->currentText().isEmpty());
}

TEST_F(RegistrationPickersTest, TypingIsDiscardedInCodeLists) {
    auto w = openWindow();
    // Starts with no choice, because a plain QComboBox would jump to the entry beginning with the
    // typed "2".
    w->cbbXb->setCurrentIndex(-1);
    QTest::keyClicks(w->cbbXb, QStringLiteral("2"));
    EXPECT_EQ(w->cbbXb->currentIndex(), -1);
}

TEST_F(RegistrationPickersTest, LookupButtonsNeedATypeAndTheHook) {
    auto w = openWindow();
    w->cbbZgzl->setCurrentIndex(-1);
    // Without a type there is no subject group to list, so the operator is asked to choose one
    // first.
    QTest::mouseClick(w->btnRjxkList, Qt::LeftButton);
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("请选择资格种类！")});
    QString caption;
    // The hook is static and holds caption by reference, so it must not be called after this test
    // has ended.
    Tfrmluru::setCodeListHook([&](Tfrmluru& frm, QComboBox* list, const QString& label) {
        caption = label;
        // Hands back a code alone; the form turns it into the entry "0201-经济学" and counts it as a
        // change, which enables BitBtn6.
        frm.setPickedCode(list, QStringLiteral("0201"));
    });
    QTest::mouseClick(w->btnSxzyList, Qt::LeftButton);
    EXPECT_EQ(caption, QStringLiteral("所学专业列表："));
    EXPECT_EQ(w->cbbSxzy->currentText(), QStringLiteral("0201-经济学"));
    EXPECT_TRUE(w->BitBtn6->isEnabled());
}

TEST_F(RegistrationPickersTest, FieldConfigurationFillsTheHiddenChooser) {
    auto w = openWindow();
    ASSERT_FALSE(w->fieldConf().isEmpty());
    EXPECT_EQ(w->fieldConf().first().name, QStringLiteral("xm"));
    EXPECT_EQ(w->cbbField->itemText(0), QStringLiteral("姓名"));
    // The chooser has one entry for each configured field, in the same order, so an index in it is
    // also an index into fieldConf.
    EXPECT_EQ(w->cbbField->count(), w->fieldConf().size());
    EXPECT_TRUE(w->cbbField->isHidden());
    const auto rjxk = std::find_if(w->fieldConf().begin(), w->fieldConf().end(),
                                   [](const FieldConfEntry& e) { return e.name == "rjxk"; });
    // Must come before the two reads below, which would otherwise dereference the end of the list.
    ASSERT_NE(rjxk, w->fieldConf().end());
    EXPECT_EQ(rjxk->type, QStringLiteral("tree"));
    EXPECT_EQ(rjxk->Rtable, QStringLiteral("rjxk"));
}

TEST_F(RegistrationPickersTest, BrokenFieldConfigurationOnlyTellsSo) {
    // An unclosed element and an empty file fail alike: the constructor reports it once and still
    // builds the form, with no fields to choose from. A file that does not exist is tried after
    // the loop.
    for (const QByteArray& bytes : {QByteArray("<fields><field>"), QByteArray()}) {
        writeFile(QStringLiteral("conf/FieldConf.xml"), bytes);
        Tfrmluru w(dm());
        ASSERT_EQ(msgs.recorded.size(), 1);
        EXPECT_TRUE(msgs.recorded[0].text.startsWith(QStringLiteral("xml载入失败\r\r")));
        EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("注意"));
        EXPECT_TRUE(w.fieldConf().isEmpty());
        EXPECT_EQ(w.cbbField->count(), 0);
        msgs.clear();
    }
    QFile::remove(path(QStringLiteral("conf/FieldConf.xml")));
    Tfrmluru w(dm());
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_TRUE(msgs.recorded[0].text.startsWith(QStringLiteral("xml载入失败")));
}

TEST_F(RegistrationPickersTest, PhotoSizeCheckAtItsEdges) {
    // Width and height must match exactly, while the third value is an upper limit in KB: 2 KB
    // admits 2048 bytes and refuses 2049.
    const PhotoSize size{20, 30, 2};
    EXPECT_TRUE(checkPicData(jpeg(20, 30, 2048), size));
    EXPECT_FALSE(checkPicData(jpeg(20, 30, 2049), size));
    EXPECT_FALSE(checkPicData(jpeg(21, 30), size));
    EXPECT_FALSE(checkPicData(jpeg(20, 31), size));
    EXPECT_FALSE(checkPicData(jpeg(20, 30), PhotoSize{20, 30, 0}));
    // Data that cannot be read as a picture throws, which keeps it apart from a picture of the
    // wrong size.
    EXPECT_THROW(checkPicData(QByteArray("not a picture"), size), Error);
}

TEST_F(RegistrationPickersTest, PhotoFromFileIsCheckedAndKept) {
    setPhotoSize("20", "30", "10");
    writeFile("good.jpg", jpeg(20, 30));
    writeFile("big.jpg", jpeg(40, 60));
    auto w = openWindow();
    files.queuePath(path("good.jpg"));
    QTest::mouseClick(w->Image1, Qt::LeftButton);
    EXPECT_TRUE(msgs.texts().isEmpty());
    // The bytes of the file are kept as they are; packing the picture anew could change them.
    EXPECT_EQ(w->photo(), jpeg(20, 30));
    EXPECT_TRUE(w->BitBtn4->isEnabled());
    files.queuePath(path("big.jpg"));
    QTest::mouseClick(w->Image1, Qt::LeftButton);
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("图片大小不符合要求\r\r") + path("big.jpg") +
                                        QStringLiteral("\r要求：20 × 30 像素，不超过 10 KB")});
    // A refused file also removes the photo accepted before it, so the form never shows an old
    // picture after a failed choice.
    EXPECT_TRUE(w->photo().isEmpty());
}

TEST_F(RegistrationPickersTest, PhotoSettingsMissingOrNotNumbersGiveAClearMessage) {
    writeFile("good.jpg", jpeg(20, 30));
    // An empty setting and one that is no number are treated alike: the message names the section
    // to correct, and no photo is taken over.
    for (const char* x : {"", "abc"}) {
        setPhotoSize(QString::fromLatin1(x), "30", "10");
        auto w = openWindow();
        files.queuePath(path("good.jpg"));
        QTest::mouseClick(w->Image1, Qt::LeftButton);
        ASSERT_EQ(msgs.recorded.size(), 1);
        EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("错误"));
        EXPECT_TRUE(msgs.recorded[0].text.contains(QStringLiteral("[pic]")));
        EXPECT_TRUE(w->photo().isEmpty());
        msgs.clear();
    }
}

TEST_F(RegistrationPickersTest, PhotoSavedWithTheRowAndNullWithoutPicture) {
    setPhotoSize("20", "30", "10");
    writeFile("good.jpg", jpeg(20, 30));
    writeFile("big.jpg", jpeg(40, 60));
    const QString id = idNumber(QStringLiteral("11010119900307123"));
    auto w = openWindow();
    fillValid(*w, QStringLiteral("张三"), id);
    files.queuePath(path("good.jpg"));
    QTest::mouseClick(w->Image1, Qt::LeftButton);
    QTest::mouseClick(w->BitBtn4, Qt::LeftButton);
    EXPECT_EQ(dm().db().scalar("select zp from bm").toByteArray(), jpeg(20, 30));
    // Loaded again, the photo is shown; a rejected file empties it and the update stores NULL.
    dm().bmADOQuery->first();
    // Loads the current row of the query into the form, which is why the query is moved to the
    // first row beforehand.
    w->DBGrid1CellClick();
    EXPECT_EQ(w->photo(), jpeg(20, 30));
    files.queuePath(path("big.jpg"));
    QTest::mouseClick(w->Image1, Qt::LeftButton);
    // Drops the message about the refused picture, so that only the one from the update is
    // compared.
    msgs.clear();
    QTest::mouseClick(w->BitBtn6, Qt::LeftButton);
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("信息更新成功！")});
    // The column must hold NULL and not a blob of length zero.
    EXPECT_TRUE(dm().db().scalar("select zp from bm").isNull());
}

} // namespace
} // namespace kel::test

namespace kel::test {
namespace {

TEST_F(RegistrationPickersTest, CaptureLoadsTheFileTheCaptureWindowLeaves) {
    writeFile("temp.jpg", jpeg(5, 5)); // a stale picture of an earlier capture
    auto w = openWindow();
    QVector<bool> runs;
    // The flag tells the two buttons apart: false for Button12, true for Button16. The file must
    // be gone before each run, otherwise a run that takes no picture would load the one left by
    // the run before.
    Tfrmluru::setCaptureHook([&](QWidget*, bool webcam) {
        runs << webcam;
        EXPECT_FALSE(QFile::exists(path("temp.jpg")));
        if (!webcam)
            writeFile("temp.jpg", jpeg(20, 30));
    });
    // Disabled by hand, so that the later check shows the captured picture itself marks the form
    // as changed.
    w->BitBtn4->setEnabled(false);
    QTest::mouseClick(w->Button12, Qt::LeftButton);
    EXPECT_EQ(w->photo(), jpeg(20, 30));
    EXPECT_TRUE(w->BitBtn4->isEnabled());
    // A webcam run that leaves no picture changes nothing.
    QTest::mouseClick(w->Button16, Qt::LeftButton);
    EXPECT_EQ(w->photo(), jpeg(20, 30));
    EXPECT_EQ(runs, (QVector<bool>{false, true}));
}

} // namespace
} // namespace kel::test
