/*
 * Works the registration window as an operator would: adding, updating, loading, clearing and
 * deleting applicants, and leaving the ID number field. A typical test inserts rows, opens the
 * window, fills the form, queues the answers to coming questions and clicks a button, then checks
 * the messages, the bm table and the form. BitBtn4 adds, BitBtn6 updates, BitBtn5 deletes and
 * BitBtn2 empties the form. Messages pile up in msgs, so msgs.clear() separates one step from the
 * next. Tests that depend on focus changes need openActiveWindow.
 */
#include "RegistrationWindowSupport.h"

#include "data/Session.h"
#include "data/WriterLock.h"
#include "registration/RegistrationOps.h"
#include "support/KelctlRunner.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTableView>
#include <QTest>

#include <functional>

namespace kel::test {
namespace {

// An add and an update report success in different words, so the text also tells which of the two
// took place. kNumbered is the refusal that both give for a record with a certificate number.
const QString kSaved = QStringLiteral("信息保存成功！");
const QString kUpdated = QStringLiteral("信息更新成功！");
const QString kNumbered = QStringLiteral("此记录已有证书编号，不能修改！");

class RegistrationWindowTest : public RegistrationTest {
protected:
    // Both numbers are built with the fixture, before SetUp runs, which works because idNumber is
    // static. Digits 7 to 14 hold the birth date, 1990-03-07 in id1 and 1985-11-20 in id2. Digit
    // 17 is 3 in both, and an odd digit there means a man.
    QString id1 = idNumber(QStringLiteral("11010119900307123"));
    QString id2 = idNumber(QStringLiteral("11010119851120453"));
    // A mouse click on a disabled button does nothing, so the state is checked first. A failed
    // check ends this helper, not the test that called it.
    void click(QPushButton* b) {
        ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
};

// Starts from an empty database, adds one applicant with untidy input and compares the stored
// columns one by one. The expected values come from three places: the form as fillValid leaves it,
// the session values of SetUp and the fixed clock.
TEST_F(RegistrationWindowTest, AddWritesTheWholeRecordAndCounts) {
    auto w = openWindow();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("教师资格录入"));
    EXPECT_EQ(w->lblCount->text(), QStringLiteral("人数：0"));
    // An empty database leaves the form empty, with the defaults of a new applicant.
    EXPECT_TRUE(w->edtXm->text().isEmpty());
    EXPECT_EQ(w->cbbZgzl->currentIndex(), -1);
    EXPECT_EQ(w->edtGzdw->text(), QStringLiteral("无"));
    EXPECT_EQ(w->cbbJszw->currentText(), QStringLiteral("D0-无"));
    EXPECT_TRUE(w->BitBtn4->isEnabled());
    // Blanks around and inside the name are dropped and the full stop becomes a middle dot, so
    // this is stored as 王小·明.
    fillValid(*w, QStringLiteral(" 王 小.明 "), id1.toLower());
    w->edtYb->setText(QStringLiteral("100875"));
    w->edtJddwName->setText(QStringLiteral("  鉴定中心 "));
    click(w->BitBtn4);

    ASSERT_EQ(msgs.texts(), QStringList{kSaved});
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("提示"));
    ASSERT_EQ(count("select count(*) from bm"), 1);
    const RowSet row = dm().db().query(QStringLiteral("select * from bm"));
    // Gives an empty text for NULL as well, which is why the photo is tested with isNull further
    // down.
    auto col = [&](const char* c) { return row.value(0, QLatin1String(c)).toString(); };
    EXPECT_EQ(col("id").size(), 30);
    EXPECT_EQ(col("xm"), QStringLiteral("王小·明"));
    EXPECT_EQ(col("sfzh"), id1);
    // The lists store their codes and not the texts shown: typeIndex 3 gives 4, the first ID type
    // gives 1 and the second education gives 20.
    EXPECT_EQ(col("zgzl"), QStringLiteral("4"));
    EXPECT_EQ(col("zjlx"), QStringLiteral("1"));
    EXPECT_EQ(col("zgxl"), QStringLiteral("20"));
    EXPECT_EQ(col("rjxk"), QStringLiteral("A01"));
    EXPECT_EQ(col("sxzy"), QStringLiteral("0101"));
    EXPECT_EQ(col("jszw"), QStringLiteral("D0"));
    EXPECT_EQ(col("graduateid"), QStringLiteral("1"));
    EXPECT_EQ(col("jddwname"), QStringLiteral("鉴定中心"));
    // rdjgyj[2], which fillValid checks, is stored as flag 3.
    EXPECT_EQ(col("flag"), QStringLiteral("3"));
    EXPECT_EQ(col("jgyj"), QStringLiteral("1"));
    EXPECT_EQ(col("lrsj"), QStringLiteral("2026-12-16 09:30:15"));
    EXPECT_EQ(col("tbsj"), QStringLiteral("2026-12-16"));
    EXPECT_EQ(col("pcid"), QStringLiteral("2026001"));
    EXPECT_EQ(col("bmd"), QStringLiteral("7"));
    EXPECT_EQ(col("user"), QStringLiteral("op1"));
    EXPECT_TRUE(row.value(0, QStringLiteral("zp")).isNull());
    EXPECT_EQ(w->lblCount->text(), QStringLiteral("人数：1"));
    // After the save nothing is pending, so add and update are closed and the work history is
    // open.
    EXPECT_FALSE(w->BitBtn4->isEnabled());
    EXPECT_FALSE(w->BitBtn6->isEnabled());
    EXPECT_TRUE(w->Button4->isEnabled());
}

// Each refusal leaves the database as it was and says why, with "注意".
TEST_F(RegistrationWindowTest, AddRefusals) {
    // prepare puts one obstacle in the way of an otherwise valid add, and message is the exact
    // refusal expected for it.
    struct Case {
        const char* what;
        std::function<void(Tfrmluru&)> prepare;
        QString message;
    };
    const QString name = QStringLiteral("李雷");
    const QVector<Case> cases = {
        {"expired batch",
         [](Tfrmluru&) {
             // The fixed clock stands at 2026-12-16, one day past the last valid day.
             globals().BatchValidBegin = QStringLiteral("2026-01-01");
             globals().BatchValidEnd = QStringLiteral("2026-12-15");
         },
         RegistrationOps::expiredText()},
        {"certificate number", [](Tfrmluru& w) { w.edtZsbh->setText(QStringLiteral("ZS1")); },
         kNumbered},
        {"restricted person",
         [&](Tfrmluru&) {
             dm().db().exec(QStringLiteral("insert into xzk (xm, sfzh) values (?, ?)"),
                            {name, id1});
         },
         name + id1 + QStringLiteral("是被限制人员，添加失败")},
        {"type limit 2",
         [&](Tfrmluru&) {
             // Types 1 and 2 are taken and BatchMaxTypes is 2, so the type 4 in the form would be
             // a third one.
             insertApplicant("R1", name, id1, "1", "2026-01-01 08:00:00");
             insertApplicant("R2", name, id1, "2", "2026-01-01 08:00:01");
         },
         name + id1 + QStringLiteral("申请资格种类达到最大数")},
        {"existing person",
         [&](Tfrmluru&) { insertApplicant("R1", name, id1, "4", "2026-01-01 08:00:00"); },
         name + QLatin1Char('-') + id1 + QStringLiteral("已经存在，不能增加")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one database and one set of session values, so what the previous case
        // left behind is removed first.
        dm().db().exec(QStringLiteral("delete from bm"));
        dm().db().exec(QStringLiteral("delete from xzk"));
        globals().BatchValidBegin.clear();
        globals().BatchValidEnd.clear();
        auto w = openWindow();
        fillValid(*w, name, id1);
        // Runs after the window is open and the form is filled. The add therefore has to look at
        // the database and the session values at the moment of the click, not at what the window
        // loaded earlier.
        c.prepare(*w);
        // Counted after prepare, because two of the cases insert rows into bm themselves.
        const int before = count("select count(*) from bm");
        QTest::mouseClick(w->BitBtn4, Qt::LeftButton);
        ASSERT_EQ(msgs.texts(), QStringList{c.message});
        EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("注意"));
        EXPECT_EQ(count("select count(*) from bm"), before);
        EXPECT_EQ(w->edtXm->text(), name); // the form keeps its content
        msgs.clear();
    }
}

// The person holds type 2 and now applies for type 4. That is within the limit of two and not the
// same type again, so the add gets as far as the question about the repeated number. Yes empties
// the number and saves nothing; no saves a second row.
TEST_F(RegistrationWindowTest, SecondTypeAsksAboutTheDuplicateIdNumber) {
    const QString name = QStringLiteral("韩梅梅");
    insertApplicant("R1", name, id1, "2", "2026-01-01 08:00:00");
    const QString question = QStringLiteral("身份证号重复，请仔细检查，是否重新输入？");
    {
        auto w = openWindow();
        // The window opens with R1 loaded. Nothing has been changed yet, so emptying the form asks
        // no question.
        w->BitBtn2->click();
        fillValid(*w, name, id1);
        msgs.queueAnswer(true); // choose again
        QTest::mouseClick(w->BitBtn4, Qt::LeftButton);
        ASSERT_EQ(msgs.texts(), QStringList{question});
        EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("注意"));
        EXPECT_EQ(msgs.recorded[0].buttons, MsgButtons::YesNo);
        EXPECT_TRUE(w->edtSfzh->text().isEmpty());
        EXPECT_EQ(count("select count(*) from bm"), 1);
    }
    msgs.clear();
    auto w = openWindow();
    w->BitBtn2->click();
    fillValid(*w, name, id1);
    msgs.queueAnswer(false); // go on
    QTest::mouseClick(w->BitBtn4, Qt::LeftButton);
    EXPECT_EQ(msgs.texts(), (QStringList{question, kSaved}));
    EXPECT_EQ(count("select count(*) from bm where sfzh=? and zgzl='4'", {id1}), 1);
}

// typeIndex 1 is primary school, for which the chosen education is too low. Yes sets the education
// list back to no choice, and nothing is saved.
TEST_F(RegistrationWindowTest, SelectionQuestionResetsTheEducationList) {
    auto w = openWindow();
    // fillValid chooses an education that is high enough, so the low one has to be set after it.
    fillValid(*w, QStringLiteral("张三"), id1, 1); // primary school
    w->cbbZgxl->setCurrentIndex(5);                // 其他中专
    msgs.queueAnswer(true);
    QTest::mouseClick(w->BitBtn4, Qt::LeftButton);
    EXPECT_EQ(msgs.texts(),
              QStringList{QStringLiteral("申请小学教师资格需要中师及以上学历，是否重新选择？")});
    EXPECT_EQ(w->cbbZgxl->currentIndex(), -1);
    EXPECT_EQ(count("select count(*) from bm"), 0);
}

// Opening the window loads the first row without a click. Stored codes come back as code and name,
// the applicant's name is trimmed, and the loading itself must not count as an edit.
TEST_F(RegistrationWindowTest, LoadFillsTheFormAndTheButtons) {
    insertApplicant("R1", QStringLiteral(" 张三 "), id1, "7", "2026-01-01 08:00:00",
                    {{"zjlx", "1"},
                     {"xb", "2"},
                     {"zgxl", "20"},
                     {"jszw", "A1"},
                     {"sxzy", "0101"},
                     {"rjxk", "F"},
                     {"csrq", "1990-03-07"},
                     {"wyhyjDate", "2026-05-01"},
                     {"ms", " 良好 "},
                     {"gxyj", "同意推荐"},
                     {"flag", "2"},
                     {"msPassed", 1}});
    auto w = openWindow();
    EXPECT_EQ(w->edtXm->text(), QStringLiteral("张三"));
    EXPECT_EQ(w->edtMs->text(), QStringLiteral(" 良好 ")); // kept as stored
    EXPECT_EQ(w->cbbZgzl->currentText(), QStringLiteral("7-高等学校教师资格"));
    EXPECT_EQ(w->cbbXb->currentText(), QStringLiteral("2-女"));
    EXPECT_EQ(w->cbbJszw->currentText(), QStringLiteral("A1-教授"));
    EXPECT_TRUE(w->cbbSxzy->currentText().startsWith(QStringLiteral("0101-")));
    EXPECT_TRUE(w->cbbRjxk->currentText().startsWith(QStringLiteral("F")));
    EXPECT_TRUE(w->edtGxyj->isEnabled());
    EXPECT_EQ(w->edtGxyj->text(), QStringLiteral("同意推荐"));
    EXPECT_EQ(w->dtCsrq->date(), QDate(1990, 3, 7));
    // Show puts today into the committee and form-fill dates.
    EXPECT_EQ(w->dtpWyhyj->date(), QDate(2026, 12, 16));
    // flag 2 belongs to the second button, just as flag 3 belongs to the third.
    EXPECT_TRUE(w->rdjgyj[1]->isChecked());
    EXPECT_FALSE(w->BitBtn4->isEnabled());
    EXPECT_FALSE(w->BitBtn6->isEnabled());
    // An unchanged record can be deleted and its work history opened, but there is nothing to
    // save.
    EXPECT_TRUE(w->BitBtn5->isEnabled());
    EXPECT_TRUE(w->Button4->isEnabled());
    EXPECT_FALSE(w->GroupBox2->isEnabled());
    // The row's msPassed has to come through to the record that formInput builds.
    EXPECT_TRUE(w->formInput().record.msPassed);
    // Any change now is an edit.
    w->edtRemark->setText(QStringLiteral("x"));
    EXPECT_TRUE(w->BitBtn4->isEnabled());
    EXPECT_TRUE(w->BitBtn6->isEnabled());
    // The work history is closed while an edit is pending.
    EXPECT_FALSE(w->Button4->isEnabled());
}

// Updates R1 with its own name, number and type, changing the remark. The row has to keep its id
// and its photo and may not turn into a second row.
TEST_F(RegistrationWindowTest, UpdateKeepsTheRowAndMovesItToTheEnd) {
    insertApplicant("R1", QStringLiteral("张三"), id1, "4", "2026-01-01 08:00:00",
                    {{"zp", jpeg(20, 30)}});
    insertApplicant("R2", QStringLiteral("李四"), id2, "4", "2026-01-02 08:00:00");
    auto w = openWindow();
    select(*w, "R1");
    fillValid(*w, QStringLiteral("张三"), id1);
    w->edtRemark->setText(QStringLiteral("补材料"));
    // The same name, number and type as the row itself: no existence test.
    QTest::mouseClick(w->BitBtn6, Qt::LeftButton);
    ASSERT_EQ(msgs.texts(), QStringList{kUpdated});
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("注意"));
    EXPECT_EQ(count("select count(*) from bm"), 2);
    EXPECT_EQ(value("select remark from bm where id='R1'"), QStringLiteral("补材料"));
    // fillValid leaves the photo alone, so the row must still hold the very bytes it was inserted
    // with.
    EXPECT_EQ(dm().db().scalar("select zp from bm where id='R1'").toByteArray(), jpeg(20, 30));
    // Button2 reads the full list again, sorted by lrsj. R1 began with the earlier time, so it can
    // stand after R2 only if the update gave it a later one.
    w->Button2->click();
    dm().bmADOQuery->last();
    EXPECT_EQ(dm().bmADOQuery->text("id"), QStringLiteral("R1"));
}

// R1 and R2 are the same person with types 4 and 3. Giving R2 type 4 would make it equal to R1 in
// name, number and type, so the update is refused and R2 keeps type 3.
TEST_F(RegistrationWindowTest, UpdateIntoAnotherExistingApplicantIsRefused) {
    insertApplicant("R1", QStringLiteral("张三"), id1, "4", "2026-01-01 08:00:00");
    insertApplicant("R2", QStringLiteral("张三"), id1, "3", "2026-01-02 08:00:00");
    auto w = openWindow();
    select(*w, "R2");
    fillValid(*w, QStringLiteral("张三"), id1, 3);
    QTest::mouseClick(w->BitBtn6, Qt::LeftButton);
    EXPECT_EQ(msgs.texts(),
              QStringList{QStringLiteral("张三-") + id1 + QStringLiteral("已经存在，不能更新")});
    EXPECT_EQ(value("select zgzl from bm where id='R2'"), QStringLiteral("3"));
}

// A certificate number locks the record in the form against both add and update. Emptying the form
// lifts the lock, because the number goes with the old record, and the next applicant can be
// added.
TEST_F(RegistrationWindowTest, NumberedRecordCanNeitherBeAddedOverNorUpdated) {
    insertApplicant("R1", QStringLiteral("张三"), id1, "4", "2026-01-01 08:00:00",
                    {{"zsbh", "ZS2026001"}, {"flag", "4"}});
    auto w = openWindow();
    EXPECT_EQ(w->edtZsbh->text(), QStringLiteral("ZS2026001"));
    // flag 4 fits none of the three buttons, so none of them is checked.
    EXPECT_FALSE(w->rdjgyj[0]->isChecked() || w->rdjgyj[1]->isChecked() ||
                 w->rdjgyj[2]->isChecked());
    // typeIndex 2 would turn the record into type 3. The type 4 read back below shows that neither
    // click wrote anything.
    fillValid(*w, QStringLiteral("张三"), id1, 2);
    QTest::mouseClick(w->BitBtn4, Qt::LeftButton);
    QTest::mouseClick(w->BitBtn6, Qt::LeftButton);
    EXPECT_EQ(msgs.texts(), (QStringList{kNumbered, kNumbered}));
    EXPECT_EQ(count("select count(*) from bm"), 1);
    EXPECT_EQ(value("select zgzl from bm"), QStringLiteral("4"));
    msgs.clear();
    // The refused values are still unsaved changes: clearing gives them up after asking.
    msgs.queueAnswer(true);
    w->BitBtn2->click();
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("当前记录已修改，是否放弃修改？")});
    msgs.clear();
    EXPECT_TRUE(w->edtZsbh->text().isEmpty());
    EXPECT_EQ(w->edtGzdw->text(), QStringLiteral("无"));
    EXPECT_EQ(w->cbbJszw->currentText(), QStringLiteral("D0-无"));
    EXPECT_FALSE(w->BitBtn5->isEnabled());
    fillValid(*w, QStringLiteral("王五"), id2);
    QTest::mouseClick(w->BitBtn4, Qt::LeftButton);
    EXPECT_EQ(msgs.texts(), QStringList{kSaved});
    EXPECT_EQ(count("select count(*) from bm"), 2);
}

// The trigger makes SQLite abort an update of bm, so the save passes the window's own checks and
// fails in the database. It is the way to reach the failure path without a broken file.
TEST_F(RegistrationWindowTest, RefusedSaveKeepsThePreviousRow) {
    insertApplicant("R1", QStringLiteral("张三"), id1, "4", "2026-01-01 08:00:00",
                    {{"remark", "旧"}});
    auto w = openWindow();
    fillValid(*w, QStringLiteral("张三"), id1);
    w->edtRemark->setText(QStringLiteral("新"));
    dm().db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON bm BEGIN "
                                  "SELECT RAISE(ABORT, 'refused by test'); END"));
    QTest::mouseClick(w->BitBtn6, Qt::LeftButton);
    // The general failure comes first, then the database's own text under the title 错误.
    ASSERT_EQ(msgs.recorded.size(), 2);
    EXPECT_EQ(msgs.recorded[0].text, QStringLiteral("保存失败"));
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("注意"));
    EXPECT_EQ(msgs.recorded[1].title, QStringLiteral("错误"));
    EXPECT_TRUE(msgs.recorded[1].text.contains(QStringLiteral("refused by test")));
    EXPECT_EQ(value("select remark from bm"), QStringLiteral("旧"));
    // Back in Browse means that the failed edit has been given up and does not linger for the next
    // command.
    EXPECT_EQ(dm().bmADOQuery->state(), Dataset::State::Browse);
}

// While another program writes (kelctl, another station's window on the same folder), a save
// is refused at once with the message that names the lock, and the typed record stays in the
// form, so that the same click saves it once the other program is done.
TEST_F(RegistrationWindowTest, ASaveRefusedWhileAnotherProgramWritesKeepsTheTypedRecord) {
    auto w = openWindow();
    fillValid(*w, QStringLiteral("王小明"), id1);
    w->edtRemark->setText(QStringLiteral("备注"));
    QProcess holder;
    // The lock is taken once the window is open and the form is filled, so the add is the first
    // step to meet it.
    ASSERT_TRUE(holdWriterLock(holder, path(QStringLiteral("Data/bmk.lock"))));
    click(w->BitBtn4);
    ASSERT_FALSE(msgs.recorded.isEmpty());
    EXPECT_TRUE(msgs.recorded.last().text.contains(kWriterBusyText))
        << msgs.texts().join('|').toStdString();
    EXPECT_EQ(count("select count(*) from bm"), 0);
    EXPECT_EQ(w->edtXm->text(), QStringLiteral("王小明"));
    EXPECT_EQ(w->edtSfzh->text(), id1);
    EXPECT_EQ(w->edtRemark->text(), QStringLiteral("备注"));

    // The lock ends with the process that holds it, so the test waits for the exit before it tries
    // again.
    holder.kill();
    holder.waitForFinished();
    msgs.clear();
    // click also asserts that BitBtn4 is still enabled after the refusal.
    click(w->BitBtn4);
    EXPECT_EQ(msgs.texts(), QStringList{kSaved});
    EXPECT_EQ(value("select remark from bm where sfzh = ?", {id1}), QStringLiteral("备注"));
}

// Deletes both applicants in turn, because what follows differs: with a row left, the list's new
// current row is shown in the form; with none left, the form is empty and its buttons are closed.
TEST_F(RegistrationWindowTest, DeleteTakesTheWorkHistoryAlong) {
    insertApplicant("R1", QStringLiteral("张三"), id1, "4", "2026-01-01 08:00:00");
    insertApplicant("R2", QStringLiteral("李四"), id2, "4", "2026-01-02 08:00:00");
    dm().db().exec("insert into grjl (bmid, qsj, zsj, dw) values ('R1', '2001', '2005', 'a'), "
                   "('R2', '2001', '2005', 'b')");
    auto w = openWindow();
    select(*w, "R1");
    msgs.queueAnswer(true);
    QTest::mouseClick(w->BitBtn5, Qt::LeftButton);
    ASSERT_EQ(msgs.texts(),
              QStringList{QStringLiteral("确定要删除'张三-") + id1 + QStringLiteral("'吗？")});
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("确认"));
    EXPECT_EQ(count("select count(*) from bm where id='R1'"), 0);
    // The history row that remains is the one belonging to R2.
    EXPECT_EQ(count("select count(*) from grjl"), 1);
    EXPECT_EQ(w->lblCount->text(), QStringLiteral("人数：1"));
    // The row the list now highlights is the current record, shown, nothing to update yet.
    EXPECT_EQ(dm().bmADOQuery->text(QStringLiteral("id")), QStringLiteral("R2"));
    EXPECT_EQ(w->edtXm->text(), QStringLiteral("李四"));
    EXPECT_FALSE(w->BitBtn6->isEnabled());
    EXPECT_TRUE(w->BitBtn5->isEnabled());
    // The last one deleted: an empty form that nothing updates or deletes.
    msgs.queueAnswer(true);
    QTest::mouseClick(w->BitBtn5, Qt::LeftButton);
    EXPECT_EQ(count("select count(*) from bm"), 0);
    EXPECT_TRUE(w->edtXm->text().isEmpty());
    EXPECT_FALSE(w->BitBtn6->isEnabled());
    EXPECT_FALSE(w->BitBtn5->isEnabled());
}

// The table is empty, so there is no current record whose history could be opened.
TEST_F(RegistrationWindowTest, WorkHistoryNeedsAnApplicant) {
    auto w = openWindow();
    QTest::mouseClick(w->Button4, Qt::LeftButton);
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("首先选择一条记录")});
}

// The ID rule runs each time the operator leaves the number, changed or not: after "No" to
// the question, and after choosing the resident ID card for a number typed before.
TEST_F(RegistrationWindowTest, IdRuleRunsOnEveryFocusLoss) {
    const QString question = QStringLiteral("您输入的身份证号有误，请仔细检查，是否重新输入？");
    auto w = openActiveWindow();
    QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
    // Kept for comparison, because a wrong number must not change the birth date.
    const QDate before = w->dtCsrq->date();
    w->edtSfzh->setFocus();
    // The right character is 6: the weighted sum of the 17 digits is 193, which leaves 6 on
    // division by 11, and 6 stands for 6.
    QTest::keyClicks(w->edtSfzh, id2.left(17) + QStringLiteral("0")); // wrong check character
    QTest::keyClick(w->edtSfzh, Qt::Key_Tab);
    EXPECT_TRUE(msgs.recorded.isEmpty()); // no ID type chosen yet: not a resident ID card
    w->cbbIDStyle->setFocus();
    // Nothing is chosen in the list yet, so one step down picks its first item.
    QTest::keyClick(w->cbbIDStyle, Qt::Key_Down);
    ASSERT_EQ(w->cbbIDStyle->currentText(), QStringLiteral("1-身份证"));
    // Two rounds with the same number show that the question does not depend on a change of the
    // text.
    for (int leave = 0; leave < 2; ++leave) {
        msgs.queueAnswer(false); // keep the number
        w->edtSfzh->setFocus();
        QTest::keyClick(w->edtSfzh, Qt::Key_Tab);
        ASSERT_EQ(msgs.texts(), QStringList{question}) << leave;
        EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("注意"));
        msgs.clear();
        EXPECT_EQ(w->edtSfzh->text(), id2.left(17) + QStringLiteral("0"));
        EXPECT_EQ(w->dtCsrq->date(), before);
    }
    // The right number derives birth date and sex; leaving it again derives them again.
    w->edtSfzh->setFocus();
    // Selected whole, so that the typed number replaces the wrong one that was kept.
    w->edtSfzh->selectAll();
    QTest::keyClicks(w->edtSfzh, id2);
    QTest::keyClick(w->edtSfzh, Qt::Key_Tab);
    EXPECT_TRUE(msgs.recorded.isEmpty());
    EXPECT_EQ(w->dtCsrq->date(), QDate(1985, 11, 20));
    EXPECT_EQ(w->cbbXb->currentText(), QStringLiteral("1-男"));
    // The sex is set against the number on purpose. Leaving the unchanged number turns it back to
    // 1-男, because digit 17 is odd.
    w->cbbXb->setFocus();
    QTest::keyClick(w->cbbXb, Qt::Key_Down);
    ASSERT_EQ(w->cbbXb->currentText(), QStringLiteral("2-女"));
    w->edtSfzh->setFocus();
    w->edtXm->setFocus();
    EXPECT_EQ(w->cbbXb->currentText(), QStringLiteral("1-男"));
    EXPECT_TRUE(msgs.recorded.isEmpty());
}

// "是" to the question means the operator types the number again: the number is cleared and
// the focus goes back to it, not on to the next field.
TEST_F(RegistrationWindowTest, AnsweringYesToTheIdQuestionReturnsTheFocusToTheNumber) {
    auto w = openActiveWindow();
    QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
    w->cbbIDStyle->setFocus();
    QTest::keyClick(w->cbbIDStyle, Qt::Key_Down);
    ASSERT_EQ(w->cbbIDStyle->currentText(), QStringLiteral("1-身份证"));
    w->edtSfzh->setFocus();
    QTest::keyClicks(w->edtSfzh, id2.left(17) + QStringLiteral("0"));
    msgs.queueAnswer(true);
    QTest::keyClick(w->edtSfzh, Qt::Key_Tab);
    ASSERT_EQ(msgs.recorded.size(), 1);
    // The focus may come back in a later event and not during the key press. The loop lets events
    // run for up to 100 times 10 ms, about one second, and stops as soon as the field has the
    // focus.
    for (int i = 0; i < 100 && QApplication::focusWidget() != w->edtSfzh; ++i)
        QTest::qWait(10);
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(w->edtSfzh));
    EXPECT_TRUE(w->edtSfzh->text().isEmpty());
    QTest::keyClicks(w->edtSfzh, id2);
    QTest::keyClick(w->edtSfzh, Qt::Key_Tab);
    // Still one, since the messages were not cleared after the question.
    EXPECT_EQ(msgs.recorded.size(), 1); // the right number asks nothing
    EXPECT_EQ(w->dtCsrq->date(), QDate(1985, 11, 20));
}

// Old 15-character numbers: a final "X" is a woman's number; a letter among the date
// characters is a wrong number the operator is asked to type again, not a general error.
TEST_F(RegistrationWindowTest, FifteenCharacterNumbersOnLeaving) {
    auto w = openActiveWindow();
    QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
    w->cbbIDStyle->setFocus();
    QTest::keyClick(w->cbbIDStyle, Qt::Key_Down);
    w->edtSfzh->setFocus();
    // Read as area 110101, birth date 851120 and serial 45x. The year has two digits here and
    // stands for 1985.
    QTest::keyClicks(w->edtSfzh, QStringLiteral("11010185112045x"));
    QTest::keyClick(w->edtSfzh, Qt::Key_Tab);
    EXPECT_TRUE(msgs.recorded.isEmpty());
    EXPECT_EQ(w->dtCsrq->date(), QDate(1985, 11, 20));
    EXPECT_EQ(w->cbbXb->currentText(), QStringLiteral("2-女"));

    // The X stands in turn in the year (8X), the month (1X) and the day (2X).
    for (const char* wrong : {"1101018X1120451", "110101851X20451", "11010185112X451"}) {
        SCOPED_TRACE(wrong);
        w->edtSfzh->setFocus();
        w->edtSfzh->selectAll();
        QTest::keyClicks(w->edtSfzh, QString::fromLatin1(wrong));
        msgs.queueAnswer(false);
        QTest::keyClick(w->edtSfzh, Qt::Key_Tab);
        EXPECT_EQ(msgs.texts(),
                  QStringList{QStringLiteral("您输入的身份证号有误，请仔细检查，是否重新输入？")});
        msgs.clear();
        EXPECT_EQ(w->dtCsrq->date(), QDate(1985, 11, 20));
        // The serial 451 is odd and would give a man, so the value left from the number before
        // shows that nothing was derived.
        EXPECT_EQ(w->cbbXb->currentText(), QStringLiteral("2-女"));
    }
}

// A stored number ending in a lower-case "x" is stored in capitals by its own update; the
// existence test does not find the applicant itself.
TEST_F(RegistrationWindowTest, UpdateNeverCollidesWithItself) {
    const QString upper = idNumber(QStringLiteral("11010519491231002"));
    ASSERT_TRUE(upper.endsWith(QLatin1Char('X')));
    // Stored with the small x, while the update writes the capital one. The row's old and new
    // numbers differ as text, which is when it could be mistaken for another applicant.
    insertApplicant("R1", QStringLiteral("张三"), upper.toLower(), "4", "2026-01-01 08:00:00");
    auto w = openWindow();
    select(*w, "R1");
    // Passes the number back as the form loaded it, so the change to a capital comes from the
    // update and not from the test.
    fillValid(*w, QStringLiteral("张三"), w->edtSfzh->text());
    w->edtRemark->setText(QStringLiteral("补材料"));
    QTest::mouseClick(w->BitBtn6, Qt::LeftButton);
    ASSERT_EQ(msgs.texts(), QStringList{kUpdated});
    EXPECT_EQ(count("select count(*) from bm"), 1);
    EXPECT_EQ(value("select sfzh from bm where id='R1'"), upper);
    EXPECT_EQ(value("select remark from bm where id='R1'"), QStringLiteral("补材料"));
}

// An 18-character number and a code with its name are shown from their first character, the
// number whole, in the form and in the list.
TEST_F(RegistrationWindowTest, NumbersAndCodesAreNotCutOff) {
    const QString number = idNumber(QStringLiteral("11010119900307123"));
    insertApplicant("R1", QStringLiteral("张三"), number, "4", "2026-01-01 08:00:00",
                    {{"sxzy", "0403"}, {"txdz", "北京市海淀区学院路一号北京师范大学东门"}});
    auto w = openWindow(); // as wide as a 1024x768 screen, less high
    w->show();
    ASSERT_EQ(w->edtSfzh->text(), number);
    ASSERT_EQ(w->cbbSxzy->currentText(), QStringLiteral("0403-小学教育"));
    // Each shows its start: the cursor (which the edit keeps in view) stands at the front.
    for (QLineEdit* e : {w->edtSfzh, w->edtTxdz, w->cbbSxzy->lineEdit()})
        EXPECT_EQ(e->cursorPosition(), 0) << e->text().toStdString();
    // The width needed is measured with the control's own font and style, so the check holds on
    // desktops with other fonts or frames.
    const int frame =
        2 * w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w->edtSfzh);
    EXPECT_LE(w->edtSfzh->fontMetrics().horizontalAdvance(number) + frame + 4 + 1,
              w->edtSfzh->width());
    const int column = dm().bmADOQuery->columnIndex(QStringLiteral("sfzh"));
    // Qt's item views leave the focus margin plus one pixel free on either side of a cell's text.
    const int cellMargins =
        2 * (w->DBGrid1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    EXPECT_LE(w->DBGrid1->fontMetrics().horizontalAdvance(number) + cellMargins,
              w->DBGrid1->columnWidth(column));
    // Name and number fit side by side in the list, also beside a vertical scroll bar.
    EXPECT_LE(w->DBGrid1->columnViewportPosition(column) + w->DBGrid1->columnWidth(column) +
                  w->DBGrid1->style()->pixelMetric(QStyle::PM_ScrollBarExtent),
              w->DBGrid1->width() - 2 * w->DBGrid1->frameWidth());
}

// close() returns false when the window ignores the close event, and the window has to stay on the
// screen.
TEST_F(RegistrationWindowTest, CloseRequestIsIgnored) {
    auto w = openWindow();
    w->show();
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
}

} // namespace
} // namespace kel::test
