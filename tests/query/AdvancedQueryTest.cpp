// The advanced query dialog "高级查询" driven through its controls, over a stand-in of the
// query window that runs the statement it is given.

#include "QueryDialogSupport.h"

#include "app/MenuWindows.h"
#include "query/AdvancedQuery.h"
#include "query/TfrmPrintCard.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace kel::test {
namespace {

// Each inner list gives name, describe, Rtable and type in that order; value() turns a missing
// entry into an empty element. The texts are inserted without XML escaping, so a field with "&" or
// "<" would make the document malformed. The four-argument arg() replaces all places in one pass,
// so a "%1" inside a value stays as it is.
QByteArray fieldConf(const QList<QStringList>& fields) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fields>\n";
    for (const QStringList& f : fields)
        xml += QStringLiteral("<field><name>%1</name><describe>%2</describe><Rtable>%3</Rtable>"
                              "<type>%4</type></field>\n")
                   .arg(f.value(0), f.value(1), f.value(2), f.value(3))
                   .toUtf8();
    return xml + "</fields>\n";
}

// Drives the real dialog against four applicants chosen so that each condition picks out different
// ones. C1 and C2 have certificate numbers, C3 has none and C4 an empty one. C4 alone has xb 2, C2
// alone has jgyj set, and C3 alone has rjxk. The birth dates of C1 and C2, 2008-05-12 and
// 2008-12-05, turn into each other when day and month are swapped. Changing a row here changes the
// expected ids of several tests.
class AdvancedQueryTest : public RegistrationTest {
protected:
    void SetUp() override {
        RegistrationTest::SetUp();
        // Certificate numbers have 17 characters; the last six are characters 12 to 17.
        insertApplicant(
            "C1", QStringLiteral("甲"), "110101199003071234", "4", "2026-01-01 08:00:00",
            {{"flag", "4"}, {"zsbh", "12345678901654321"}, {"xb", "1"}, {"csrq", "2008-05-12"}});
        insertApplicant("C2", QStringLiteral("乙"), "110101199003071235", "4",
                        "2026-01-02 08:00:00",
                        {{"flag", "1"},
                         {"zsbh", "12345678901000777"},
                         {"xb", "1"},
                         {"csrq", "2008-12-05"},
                         {"jgyj", 1}});
        insertApplicant("C3", QStringLiteral("丙"), "110101199003071236", "4",
                        "2026-01-03 08:00:00",
                        {{"flag", "4"}, {"xb", "1"}, {"csrq", "2008-05-13"}, {"rjxk", "A01"}});
        insertApplicant("C4", QStringLiteral("丁"), "110101199003071237", "4",
                        "2026-01-04 08:00:00",
                        {{"flag", "3"}, {"zsbh", ""}, {"xb", "2"}, {"csrq", "1990-01-01"}});
    }
    // The registered action is kept outside the fixture, so one installed by a test would still be
    // there for the next. An empty one takes its place before the base class tears down.
    void TearDown() override {
        setQueryAction(QueryAction::AdvancedQuery, {});
        RegistrationTest::TearDown();
    }
    // The dialog is handed a pointer to the caller's query window, so the caller must declare that
    // window before the dialog to have it destroyed later. The constructor reads
    // conf/FieldConf.xml, so a test with its own fields writes the file before calling this.
    // EXPECT is used because ASSERT needs a function returning void.
    std::unique_ptr<TfrmPrintCard> openDialog(FakeQueryWindow& queryWindow) {
        auto d = std::make_unique<TfrmPrintCard>(dm());
        d->setQueryWindow(&queryWindow);
        reopen(*d);
        QApplication::setActiveWindow(d.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(d.get()));
        return d;
    }
    // Shown again after a query closed it, and active so that focus moves reach it.
    static void reopen(TfrmPrintCard& d) {
        d.show();
        QApplication::setActiveWindow(&d);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
    }
    static void click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    // The order matters: choosing a field fills the value box with that field's own offer, so the
    // value is typed last. A null value, the default, leaves the offered one in place, while an
    // empty but non-null string is still typed.
    static void addCondition(TfrmPrintCard& d, const QString& field, const QString& op,
                             const QString& value = {}) {
        chooseItem(d.cbbField, field);
        chooseItem(d.cbbStyle, op);
        if (!value.isNull())
            typeInto(d.cbbValue, value);
        click(d.Button2);
    }
    // The eight digits go in as year, month, day: "20080512" sets 12 May 2008. The picker moves on
    // to its next part when one is full, so no separators are typed.
    static void typeDate(QDateEdit* picker, const QString& digits) {
        // Tabbing into the picker selects its first part, the year.
        picker->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(picker, digits);
    }
};

TEST_F(AdvancedQueryTest, CertificateModeListsAnyStateWithANumberAndExportModeEveryMatch) {
    struct Case {
        bool exportMode;
        QStringList ids;
    };
    // Both modes run the same condition, sex 1, which C1, C2 and C3 meet. Certificate mode then
    // drops C3 for want of a number, yet keeps C1 with flag 4 and C2 with flag 1, so the flag does
    // not decide. Export mode keeps all three.
    for (const Case& c : {Case{false, {"C1", "C2"}}, Case{true, {"C1", "C2", "C3"}}}) {
        FakeQueryWindow queryWindow(dm().db(), c.exportMode);
        auto d = openDialog(queryWindow);
        chooseItem(d->cbbField, QStringLiteral("性别"));
        EXPECT_EQ(d->cbbValue->currentText(), QStringLiteral("1-男")); // the first code
        click(d->Button2);
        EXPECT_EQ(itemTexts(d->ListBox1), QStringList{QStringLiteral("性别   =    1-男")});
        click(d->Button6);
        EXPECT_EQ(queryWindow.runs, 1);
        EXPECT_EQ(queryWindow.ids, c.ids) << "export mode " << c.exportMode;
        EXPECT_FALSE(d->isVisible());
    }
    EXPECT_TRUE(msgs.recorded.isEmpty());
}

TEST_F(AdvancedQueryTest, DateIsShownYearDayMonthAndComparedAsIsoDate) {
    FakeQueryWindow queryWindow(dm().db(), true);
    auto d = openDialog(queryWindow);
    chooseItem(d->cbbField, QStringLiteral("出生日期"));
    EXPECT_TRUE(d->dtValue->isVisible());
    EXPECT_FALSE(d->cbbValue->isVisible());
    typeDate(d->dtValue, QStringLiteral("20080512"));
    ASSERT_EQ(d->dtValue->date(), QDate(2008, 5, 12));
    click(d->Button2);
    // The list shows 12 May as 2008/12/5, day before month, while the comparison uses 2008-05-12.
    // Were the shown text compared instead, the query would find C2, born on 5 December, and not
    // C1.
    EXPECT_EQ(itemTexts(d->ListBox1), QStringList{QStringLiteral("出生日期   =    2008/12/5")});
    click(d->Button6);
    // 5 December 2008 (C2) reads "2008/5/12" the other way round; it is not 12 May.
    EXPECT_EQ(queryWindow.ids, QStringList{"C1"});

    reopen(*d);
    click(d->Button4); // 全部删除
    EXPECT_EQ(d->ListBox1->count(), 0);
    chooseItem(d->cbbField, QStringLiteral("出生日期"));
    // No date is typed this time: the picker still holds 12 May from the first query, since the
    // same dialog is shown again. "Later than" leaves out C1, born that very day, and C4, born in
    // 1990; C3 is in by a single day.
    chooseItem(d->cbbStyle, QStringLiteral(">"));
    click(d->Button2);
    click(d->Button6);
    EXPECT_EQ(queryWindow.ids, (QStringList{"C2", "C3"}));
}

TEST_F(AdvancedQueryTest, CertificateNumberBooleanAndSubjectTreeConditions) {
    // The file replaces the fixture's field list and must be written before the dialog is
    // constructed. The three fields stand for three ways of giving a value: free text, a fixed
    // pair of choices, and a tree.
    writeFile("conf/FieldConf.xml", fieldConf({{"zsbh", "证书编号", "", ""},
                                               {"jgyj", "认定机构同意", "", "Boolean"},
                                               {"rjxk", "任教学科", "rjxk", "tree"}}));
    FakeQueryWindow queryWindow(dm().db(), true);
    auto d = openDialog(queryWindow);

    chooseItem(d->cbbField, QStringLiteral("证书编号"));
    EXPECT_EQ(d->cbbValue->currentText(), QStringLiteral("请输入最后六位"));
    // Six digits are enough because the condition compares characters 12 to 17 of the number:
    // 12345678901654321 gives 654321, which is C1. The whole number would not match.
    typeInto(d->cbbValue, QStringLiteral("654321"));
    click(d->Button2);
    click(d->Button6);
    EXPECT_EQ(queryWindow.ids, QStringList{"C1"});

    reopen(*d);
    click(d->Button4);
    chooseItem(d->cbbField, QStringLiteral("认定机构同意"));
    EXPECT_FALSE(d->cbbValue->isEditable());
    // A Boolean field offers just two values in a box that cannot be typed into, with "true"
    // first. Adding the condition without touching the box therefore asks for jgyj = 1, which C2
    // alone has.
    EXPECT_EQ(d->cbbValue->count(), 2);
    EXPECT_EQ(d->cbbValue->currentText(), QStringLiteral("true"));
    click(d->Button2);
    click(d->Button6);
    EXPECT_EQ(queryWindow.ids, QStringList{"C2"});

    reopen(*d);
    click(d->Button4);
    chooseItem(d->cbbField, QStringLiteral("任教学科"));
    EXPECT_TRUE(d->tvRjxk->isVisible());
    EXPECT_EQ(d->tvRjxk->height(), 160);
    QTreeWidgetItem* group = nodeReading(d->tvRjxk, QStringLiteral("A-中小学文科"));
    doubleClickNode(d->tvRjxk, group); // a node with children is not a value
    EXPECT_EQ(d->cbbValue->currentText(), QString());
    // Only a leaf sets the value, and its full text goes into the box. The condition then compares
    // the code before the "-", here A01, which is what C3 has stored in rjxk.
    doubleClickNode(d->tvRjxk, group->child(0));
    EXPECT_EQ(d->cbbValue->currentText(), group->child(0)->text(0));
    EXPECT_FALSE(d->tvRjxk->isVisible()); // left for the value box
    click(d->Button2);
    click(d->Button6);
    EXPECT_EQ(queryWindow.ids, QStringList{"C3"});
    EXPECT_TRUE(msgs.recorded.isEmpty());
}

TEST_F(AdvancedQueryTest, FieldsOutsideTheApplicantTableAreRefused) {
    struct Case {
        QStringList field;
        QString value;
    };
    // The first two cases carry a field name that must not become a condition: one is a piece of
    // SQL, the other the photo column. The third has a valid column but a piece of SQL as its code
    // table, so it fails on the values; its value is null because there is nothing to choose or
    // type.
    for (const Case& c :
         {Case{{"xm)or(1=1", "注入", "", ""}, "x"}, Case{{"zp", "照片", "", ""}, "x"},
          Case{{"xb", "性别", "xb;delete from bm", "table"}, QString()}}) {
        writeFile("conf/FieldConf.xml", fieldConf({c.field}));
        FakeQueryWindow queryWindow(dm().db(), true);
        auto d = openDialog(queryWindow);
        // Messages add up over the loop. Clearing them here makes the size of 1 below mean exactly
        // one message for this case, from choosing the field and pressing the button together.
        msgs.clear();
        chooseItem(d->cbbField, c.field[1]);
        if (!c.value.isNull())
            typeInto(d->cbbValue, c.value);
        click(d->Button2);
        if (c.field[2].isEmpty()) // a column outside bm: no condition
            EXPECT_EQ(d->ListBox1->count(), 0) << c.field[0].toStdString();
        else // a code table outside our database: no values
            EXPECT_EQ(d->cbbValue->count(), 0);
        ASSERT_EQ(msgs.recorded.size(), 1);
        EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("错误"));
        EXPECT_TRUE(msgs.recorded[0].text.contains(QStringLiteral("FieldConf.xml")));
        // All four applicants are still there, so the "delete from bm" carried in the third case's
        // table name was not run.
        EXPECT_EQ(count("select count(*) from bm"), 4);
    }
}

TEST_F(AdvancedQueryTest, AMissingFieldConfigurationOffersNoFields) {
    QFile::remove(path("conf/FieldConf.xml"));
    TfrmPrintCard d(dm());
    // The dialog is never shown here: the constructor has already tried the file and reported the
    // failure. It still leaves a usable object with an empty field list. Only the start of the
    // message is compared, as the rest tells the cause.
    EXPECT_EQ(d.cbbField->count(), 0);
    ASSERT_EQ(msgs.recorded.size(), 1);
    EXPECT_EQ(msgs.recorded[0].title, QStringLiteral("注意"));
    EXPECT_TRUE(msgs.recorded[0].text.startsWith(QStringLiteral("xml载入失败\r\r")));
}

TEST_F(AdvancedQueryTest, OpensModallyOverTheQueryWindowAndKeepsItsConditions) {
    installMenuWindows();
    QWidget mainWindow;
    TfrmPrintCard d(dm(), &mainWindow);
    // The installed action is given only the query window, so it has to find the dialog through
    // instance(). That is why d must exist before the action is called.
    ASSERT_EQ(TfrmPrintCard::instance(), &d);
    FakeQueryWindow queryWindow(dm().db(), true);
    QWidget* parentWhileShown = nullptr;
    QObject context;
    // The action blocks in the dialog's modal loop until the dialog closes, so the clicks are
    // queued beforehand and run inside that loop. Each callback must end by closing the dialog, or
    // the call below would not return. The null check turns a dialog that is not modal into a test
    // failure instead of a crash.
    QTimer::singleShot(0, &context, [&] {
        auto* shown = qobject_cast<TfrmPrintCard*>(QApplication::activeModalWidget());
        if (!shown)
            return ADD_FAILURE() << "the advanced query is not shown modally";
        parentWhileShown = shown->parentWidget();
        addCondition(*shown, QStringLiteral("性别"), QStringLiteral("="));
        click(shown->BitBtn1); // 退出
    });
    queryAction(QueryAction::AdvancedQuery)(queryWindow);
    // The dialog belongs to the query window only while it is shown; afterwards it is back with
    // the main window. Leaving with the exit button runs no query, but the condition just added
    // stays for the next opening.
    EXPECT_EQ(parentWhileShown, queryWindow.window());
    EXPECT_EQ(d.parentWidget(), &mainWindow);
    EXPECT_EQ(queryWindow.runs, 0);

    QStringList kept;
    QTimer::singleShot(0, &context, [&] {
        auto* shown = qobject_cast<TfrmPrintCard*>(QApplication::activeModalWidget());
        if (!shown)
            return ADD_FAILURE() << "the advanced query is not shown modally";
        kept = itemTexts(shown->ListBox1);
        click(shown->Button6); // 查询
    });
    queryAction(QueryAction::AdvancedQuery)(queryWindow);
    EXPECT_EQ(kept, QStringList{QStringLiteral("性别   =    1-男")});
    EXPECT_EQ(queryWindow.ids, (QStringList{"C1", "C2", "C3"}));

    QTimer::singleShot(0, &context, [&] {
        auto* shown = qobject_cast<TfrmPrintCard*>(QApplication::activeModalWidget());
        if (!shown)
            return ADD_FAILURE() << "the advanced query is not shown modally";
        // Two deletions are told apart: kept is taken after the one without a selection and must
        // still have one entry, while the list is empty after the one with row 0 selected. Escape
        // then closes the dialog so that the modal call returns.
        click(shown->Button3); // 删除 with nothing selected
        kept = itemTexts(shown->ListBox1);
        clickRow(shown->ListBox1, 0);
        click(shown->Button3);
        QTest::keyClick(shown, Qt::Key_Escape);
    });
    queryAction(QueryAction::AdvancedQuery)(queryWindow);
    EXPECT_EQ(kept.size(), 1);
    EXPECT_EQ(d.ListBox1->count(), 0);
    // The shown list and the conditions behind it have to shrink together; a condition left behind
    // would still filter the next query with nothing on screen to explain it.
    EXPECT_TRUE(d.conditions().isEmpty());
    EXPECT_FALSE(d.isVisible());
}

TEST(AdvancedConditionTest, ValuesAreBoundAndTypedByTheField) {
    struct Case {
        FieldConfEntry field;
        QString op, value;
        QString sql;
        QVariant bound;
    };
    const QDate may12(2008, 5, 12);
    // Each row gives the SQL text with a "?" and the value bound to it, so typed text never
    // becomes part of the statement: "0'1" keeps its quote. "4-高级中学" is bound as "4" and "0101-哲学"
    // as "0101", while "false" becomes 0. The date row has an empty value and takes the picker's
    // date, bound as 2008-05-12.
    const Case cases[] = {
        {{"zgzl", "资格种类", "zgzl", "table"}, "=", "4-高级中学", "a.zgzl=?", "4"},
        {{"jgyj", "同意", "", "Boolean"}, "=", "false", "a.jgyj=?", 0},
        {{"zsbh", "证书编号", "", ""}, "<", "0'1", "substr(a.zsbh,12,6)<?", "0'1"},
        {{"csrq", "出生日期", "", "DateTime"}, ">", "", "a.csrq>?", "2008-05-12"},
        {{"byxx", "毕业学校", "", "yx"}, "=", "北京大学", "a.byxx=?", "北京大学"},
        // Only code-list and tree values are cut at "-": free text is taken whole.
        {{"gzdw", "工作单位", "", ""}, "=", "某市-第一中学", "a.gzdw=?", "某市-第一中学"},
        {{"zsbh", "证书编号", "", ""}, ">", "12-34", "substr(a.zsbh,12,6)>?", "12-34"},
        {{"sxzy", "所学专业", "sxzy", "tree"}, "=", "0101-哲学", "a.sxzy=?", "0101"},
    };
    for (const Case& c : cases) {
        const AdvancedCondition made = MakeAdvancedCondition(c.field, c.op, c.value, may12);
        EXPECT_EQ(made.sql, c.sql);
        EXPECT_EQ(made.value, c.bound) << c.sql.toStdString();
    }
    // An operator or a Boolean word outside the accepted ones is refused with an Error, not passed
    // on. The operator goes into the SQL text itself, where it cannot be bound like a value.
    EXPECT_THROW(MakeAdvancedCondition({"xm", "姓名", "", ""}, "<>", "x"), Error);
    EXPECT_THROW(MakeAdvancedCondition({"jgyj", "同意", "", "Boolean"}, "=", "1"), Error);
}

} // namespace
} // namespace kel::test
