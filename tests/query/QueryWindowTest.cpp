/*
 * Drives the real query window with simulated mouse, key and input-method events against a small
 * database, then checks what an operator would see. A test usually inserts its applicants, opens
 * the window in one of its modes, ticks criteria and clicks Button14 to fill ListBox1; Button5
 * then moves selected entries to ListBox2, the chosen list that an export stages in querytemp.
 * Message boxes and file dialogs are answered by the fixture's msgs and files, so a dialog's
 * answer must be queued before the click that opens it. The later tests cover the roster field
 * chooser, the staging lock against another program, the buttons that run registered actions, the
 * tree pickers and the menu items.
 */
#include "app/MenuWindows.h"
#include "app/TfrmMain.h"
#include "common/Messages.h"
#include "common/TextCodec.h"
#include "data/WriterLock.h"
#include "exchange/WorkbookReader.h"
#include "query/ApplicantList.h"
#include "query/TFrmquery.h"
#include "registration/Tfrmluru.h"
#include "support/KelctlRunner.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace kel::test {
namespace {

// One row for the bm table, filled by position, so the order of the fields must match the braces
// in the tests. The values are kept as text, and a null pointer is not the same as "": the first
// is stored as NULL, the second as an empty string, and some tests need both.
struct Applicant {
    const char* id;
    const char* xm;
    const char* sfzh;
    const char* zgzl;
    const char* flag;
    const char* zsbh; // nullptr: NULL
    const char* cjdw; // nullptr: NULL
    const char* lrsj;
};

// Each test starts from the code tables inserted in SetUp and adds its own applicants. The
// expected entry texts spell out names from those tables, so changing a code name here changes
// what many tests must expect.
class QueryWindowTest : public KelTest {
protected:
    void SetUp() override {
        KelTest::SetUp();
        // Table, id, name and parent. "0101" and "0102" hang under "01", which makes "01" a node
        // with children; the picker test relies on that, and on "0102" being the second child.
        const char* codes[][4] = {
            {"zgzl", "1", "幼儿园教师资格", nullptr},   {"zgzl", "2", "小学教师资格", nullptr},
            {"zgzl", "3", "高级中学教师资格", nullptr}, {"sxzy", "01", "哲学", "001"},
            {"sxzy", "0101", "哲学类", "01"},           {"sxzy", "0102", "逻辑学", "01"},
        };
        for (const auto& c : codes) {
            // Only sxzy rows carry a parent, so a fourth value selects the insert with parentid.
            // In the other branch the table name is concatenated because SQL cannot bind a table
            // name as a value; it comes from the literals above.
            if (c[3])
                dm().db().exec(
                    QStringLiteral("insert into sxzy (id, name, parentid) values (?, ?, ?)"),
                    {c[1], QString::fromUtf8(c[2]), c[3]});
            else
                dm().db().exec(QStringLiteral("insert into ") + QLatin1String(c[0]) +
                                   QStringLiteral(" (id, name) values (?, ?)"),
                               {c[1], QString::fromUtf8(c[2])});
        }
        dm().db().exec(QStringLiteral("insert into cjdw (cjdw) values ('市教育局'), ('区教育局')"));
    }

    // Workplace and school are the same for every applicant, which is why each expected text
    // contains "一中-师范大学". The major defaults to "0101", shown as 哲学类.
    void add(const Applicant& a, const char* major = "0101") {
        // An empty QVariant is bound as NULL, while "" stays an empty string.
        const auto text = [](const char* s) {
            return s ? QVariant(QString::fromUtf8(s)) : QVariant();
        };
        dm().db().exec(QStringLiteral("insert into bm (id, xm, sfzh, zgzl, flag, zsbh, cjdw, lrsj, "
                                      "gzdw, byxx, sxzy) values (?, ?, ?, ?, ?, ?, ?, ?, "
                                      "'一中', '师范大学', ?)"),
                       {text(a.id), text(a.xm), text(a.sfzh), text(a.zgzl), text(a.flag),
                        text(a.zsbh), text(a.cjdw), text(a.lrsj), text(major)});
    }

    // The caller owns the window, and destroying it is how a test closes it. It is shown at once
    // because isVisible() is false for children of a window that is not shown.
    std::unique_ptr<TFrmquery> open(QueryMode mode) {
        auto w = std::make_unique<TFrmquery>(dm(), mode);
        w->show();
        return w;
    }

    // Text arrives as an input method commits it (Chinese is typed that way).
    static void type(QWidget* input, const QString& text) {
        // sendEvent delivers the commit before it returns, so the text is in place for the next
        // step. A commit inserts at the cursor and does not clear the input first; the tests type
        // into inputs that are still empty.
        input->setFocus();
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(input, &commit);
    }
    // Space toggles the box, so a second call on the same box unchecks it again.
    static void check(QCheckBox* box) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
    }
    static void click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    // Clicks entry row of a list, with Ctrl to add it to the selection.
    static void pick(ApplicantListView* list, int row, bool add = false) {
        // The rectangle is in viewport coordinates, so the click has to go to the viewport and not
        // to the list itself.
        const QRect r = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton,
                          add ? Qt::ControlModifier : Qt::NoModifier, r.center());
    }
    // Reads the entries behind the list, whereas ids() asks the model for the id stored under
    // Qt::UserRole. Checking both shows that text and id still belong together row by row.
    static QStringList texts(const ApplicantListView* list) {
        QStringList t;
        for (const ApplicantEntry& e : list->applicants()->entries())
            t << e.text;
        return t;
    }
    static QStringList ids(const ApplicantListView* list) {
        QStringList t;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            t << list->model()->index(row, 0).data(Qt::UserRole).toString();
        return t;
    }
    // Reads the staged set straight from the table, in the order the rows were inserted.
    QStringList staged() {
        QStringList t;
        const RowSet rows =
            dm().db().query(QStringLiteral("select id from querytemp order by rowid"));
        for (int r = 0; r < rows.size(); ++r)
            t << rows.value(r, QStringLiteral("id")).toString();
        return t;
    }
};

TEST_F(QueryWindowTest, RepeatedCriteriaAccumulateAndAllDataStartsAfresh) {
    // Table order and entry time differ here: a2 is inserted second but has the earliest time.
    // Sorting by time would give a2, a1, a3, so the order a1, a2, a3 expected later for Button1
    // can only be the table's.
    add({"a1", "Anna", "110101199001010011", "3", "3", nullptr, "市教育局", "2024-01-02 08:00:00"});
    add({"a2", "Bob", "110101199001010022", "2", "4", "20241100000000123", nullptr,
         "2024-01-01 08:00:00"});
    // The empty collection unit leaves an empty part in the text, hence the double dash in
    // "逻辑学--1".
    add({"a3", "Annabel", "110101199001010033", "1", "1", nullptr, "", "2024-01-03 08:00:00"},
        "0102");
    auto w = open(QueryMode::Export);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("数据导出"));
    EXPECT_FALSE(w->Edit1->isEnabled());
    // A criterion's input is enabled only once its box is ticked, so ticking has to come before
    // typing.
    check(w->chkXm);
    EXPECT_TRUE(w->Edit1->isEnabled());
    type(w->Edit1, QStringLiteral("Anna"));
    click(w->Button14);
    click(w->Button14);
    // Ordered by entry time, the nine parts, the id beside each entry.
    const QStringList once = {
        "Anna-110101199001010011-3-高级中学教师资格-一中-师范大学-哲学类-市教育局-3-同意-",
        "Annabel-110101199001010033-1-幼儿园教师资格-一中-师范大学-逻辑学--1-暂不处理-"};
    // Each applicant once in a list, however many queries found them.
    EXPECT_EQ(texts(w->ListBox1), once);
    EXPECT_EQ(ids(w->ListBox1), (QStringList{"a1", "a3"}));
    // The second figure counts what the latest query found. It still says 2 after the repeated
    // click, although that click added nothing to the list.
    EXPECT_EQ(w->Label1->text(), QStringLiteral("总人数：2   本次查询出2人"));
    EXPECT_EQ(w->Label2->text(), QStringLiteral("人数：0"));
    EXPECT_TRUE(msgs.recorded.isEmpty());
    // Chosen, found again and chosen again: still once in the chosen list.
    click(w->Button3);
    // Button3 inverts the selection; with nothing selected before, both entries are now selected
    // and move to the chosen list.
    click(w->Button5);
    // The moved entries have left ListBox1, so this query lists them there a second time. Moving
    // them again must not double them in ListBox2.
    click(w->Button14);
    click(w->Button3);
    click(w->Button5);
    EXPECT_EQ(ids(w->ListBox2), (QStringList{"a1", "a3"}));
    EXPECT_EQ(w->Label2->text(), QStringLiteral("人数：2"));

    click(w->Button1); // 全部数据: every applicant, in the table's order, the list afresh
    EXPECT_EQ(ids(w->ListBox1), (QStringList{"a1", "a2", "a3"}));
    EXPECT_EQ(w->Label1->text(), QStringLiteral("人数：3"));
    // The chosen list held two entries until now; loading all data empties it as well.
    EXPECT_EQ(w->Label2->text(), QStringLiteral("人数：0"));
    // Both lists scroll as wide as the widest entry plus 50 pixels.
    const int widest = w->ListBox1->fontMetrics().horizontalAdvance(texts(w->ListBox1).at(1));
    // The hint is read from row 0, while the widest text is that of row 1, so the width is shared
    // by the rows and not measured for each one.
    const QSize item = w->ListBox1->model()->index(0, 0).data(Qt::SizeHintRole).toSize();
    EXPECT_NEAR(item.width(), widest + 50, 2);
    // Moves Anna's entry alone, which is narrower than Bob's, so an extent measured from the
    // chosen list's own content would come out too small.
    pick(w->ListBox1, 0);
    click(w->Button5); // the chosen list has the same extent
    for (ApplicantListView* list : {w->ListBox1, w->ListBox2}) {
        // Item views postpone their layout. Forcing it here brings the scroll bar's range up to
        // date; that range is the content width less the viewport width.
        list->doItemsLayout();
        EXPECT_NEAR(list->horizontalScrollBar()->maximum(),
                    item.width() - list->viewport()->width(), 8);
    }

    click(w->Button23); // 清空列表
    EXPECT_EQ(w->ListBox1->model()->rowCount(), 0);
    EXPECT_EQ(w->Label1->text(), QStringLiteral("人数：0"));
}

TEST_F(QueryWindowTest, CriteriaFindExactlyWhatTheyName) {
    // The u rows differ in their collection unit, q1 and q2 only by a quote. The p rows are pairs
    // that LIKE wildcards would confuse: as a pattern, "0%" would also find 1000, and "a_" would
    // also find axb.
    add({"u1", "甲", "1", "3", "3", nullptr, "市教育局", "2024-01-01 08:00:00"});
    add({"u2", "乙", "2", "3", "3", nullptr, "", "2024-01-02 08:00:00"});
    add({"u3", "丙", "3", "3", "3", nullptr, nullptr, "2024-01-03 08:00:00"});
    add({"q1", "O'Brien", "4", "2", "3", nullptr, "区教育局", "2024-01-04 08:00:00"});
    add({"q2", "OBrien", "5", "2", "3", nullptr, "区教育局", "2024-01-05 08:00:00"});
    add({"p1", "100%", "6", "1", "3", nullptr, "区教育局", "2024-01-06 08:00:00"});
    add({"p2", "1000", "7", "1", "3", nullptr, "区教育局", "2024-01-07 08:00:00"});
    add({"p3", "a_b", "8", "1", "3", nullptr, "区教育局", "2024-01-08 08:00:00"});
    add({"p4", "axb", "9", "1", "3", nullptr, "区教育局", "2024-01-09 08:00:00"}, "0102");
    // The box is a pointer to member because every case opens a window of its own, so no widget
    // exists yet when the table is built.
    struct Case {
        QCheckBox* TFrmquery::*box;
        const char* typed; // nullptr: leave the input empty
        QStringList found;
    };
    const Case cases[] = {
        // An empty collection unit finds exactly the applicants without one.
        {&TFrmquery::chkCjdw, nullptr, {"u2", "u3"}},
        {&TFrmquery::chkCjdw, "市教", {"u1"}},
        // Quotes, "%" and "_" are matched as typed.
        {&TFrmquery::chkXm, "O'B", {"q1"}},
        {&TFrmquery::chkXm, "0%", {"p1"}},
        {&TFrmquery::chkXm, "a_", {"p3"}},
        {&TFrmquery::chkSfzh, "4", {"q1"}},
        // The major by the name after its code.
        {&TFrmquery::chkSxzy, "0102-逻辑学", {"p4"}},
    };
    // Results accumulate within one window, so a fresh one for each case keeps an earlier find out
    // of the comparison.
    for (const Case& c : cases) {
        auto w = open(QueryMode::Export);
        QCheckBox* box = (*w).*c.box;
        check(box);
        if (c.typed) {
            // Pairs each box with the widget that takes its text; for the editable combo boxes
            // that is their line edit. A new case that types text needs its box listed here, or
            // input stays null and type() would dereference it.
            const std::pair<QCheckBox*, QWidget*> inputs[] = {
                {w->chkCjdw, w->ComboBox2->lineEdit()},
                {w->chkXm, w->Edit1},
                {w->chkSfzh, w->Edit2},
                {w->chkSxzy, w->cbbSxzy->lineEdit()}};
            QWidget* input = nullptr;
            for (const auto& [b, i] : inputs)
                if (b == box)
                    input = i;
            type(input, QString::fromUtf8(c.typed));
        }
        click(w->Button14);
        EXPECT_EQ(ids(w->ListBox1), c.found) << (c.typed ? c.typed : "(empty)");
    }
    EXPECT_TRUE(msgs.recorded.isEmpty());

    // The qualification type chosen in its list, together with a second criterion.
    auto w = open(QueryMode::Export);
    check(w->chkZgzl);
    w->CbbZgzl->setFocus();
    QTest::keyClick(w->CbbZgzl, Qt::Key_Down); // 1-幼儿园教师资格
    EXPECT_EQ(w->CbbZgzl->currentText(), QStringLiteral("1-幼儿园教师资格"));
    check(w->chkXm);
    // Type 1 covers p1 to p4, and the name part "a" leaves a_b and axb of those.
    type(w->Edit1, QStringLiteral("a"));
    click(w->Button14);
    EXPECT_EQ(ids(w->ListBox1), (QStringList{"p3", "p4"}));
}

TEST_F(QueryWindowTest, EmptyCriteriaAreRefusedAndChangeNothing) {
    add({"a1", "Anna", "1", "3", "3", nullptr, nullptr, "2024-01-01 08:00:00"});
    auto w = open(QueryMode::Export);
    // Fills the list first, so that a refused query that cleared or changed it would show at the
    // end.
    click(w->Button1);
    // The collection unit is missing here because leaving it empty is a valid query: it finds the
    // applicants without one.
    const std::pair<QCheckBox * TFrmquery::*, const char*> cases[] = {
        {&TFrmquery::chkXm, "请输入姓名！"},       {&TFrmquery::chkSfzh, "请输入证件号码！"},
        {&TFrmquery::chkZgzl, "请选择资格种类！"}, {&TFrmquery::chkZsbh, "请输入证书编号！"},
        {&TFrmquery::chkGzdw, "请输入工作单位！"}, {&TFrmquery::chkByxx, "请选择毕业院校！"},
        {&TFrmquery::chkSxzy, "请选择所学专业！"}, {&TFrmquery::chkState, "请选择数据状态！"},
    };
    // Input prompts of a search window: a plain box under the application's title.
    click(w->Button14);
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("请先选择查询条件！")});
    EXPECT_EQ(msgs.recorded[0].title, QGuiApplication::applicationDisplayName());
    EXPECT_EQ(msgs.recorded[0].icon, MsgIcon::None);
    // Each pass ticks one box, expects one message and unticks the box again, so the next pass has
    // a single empty criterion too.
    for (const auto& [box, message] : cases) {
        msgs.clear();
        check((*w).*box);
        click(w->Button14);
        // Stops the test when nothing was recorded, since the next lines read element 0.
        ASSERT_EQ(msgs.recorded.size(), 1) << message;
        EXPECT_EQ(msgs.recorded[0].title, QGuiApplication::applicationDisplayName());
        EXPECT_EQ(msgs.recorded[0].text, QString::fromUtf8(message));
        check((*w).*box); // unchecked again
    }
    EXPECT_EQ(ids(w->ListBox1), QStringList{"a1"});
    // The label keeps the plain form that Button1 gave it; a query that ran would have added its
    // own count.
    EXPECT_EQ(w->Label1->text(), QStringLiteral("人数：1"));
}

TEST_F(QueryWindowTest, CertificateModeListsOnlyIssuedApplicants) {
    // Only c1 has both state 4 and a certificate number. c2 has an empty number, c3 has NULL, and
    // c4 has a number but state 3, so each of the others fails on one condition.
    add({"c1", "Anna", "1", "3", "4", "20241100000000001", nullptr, "2024-01-01 08:00:00"});
    add({"c2", "Anna2", "2", "3", "4", "", nullptr, "2024-01-02 08:00:00"});
    add({"c3", "Anna3", "3", "3", "4", nullptr, nullptr, "2024-01-03 08:00:00"});
    add({"c4", "Anna4", "4", "3", "3", "20241100000000004", nullptr, "2024-01-04 08:00:00"});
    auto w = open(QueryMode::Certificate);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("证书打印"));
    // The state is fixed at "已发证"; the export buttons are gone, the print buttons moved.
    EXPECT_FALSE(w->chkState->isEnabled());
    EXPECT_EQ(w->ComboBox1->currentText(), QStringLiteral("4-已发证"));
    for (QWidget* hidden : {w->Button8, w->Button9, w->Button10, w->Button20})
        EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
    for (QPushButton* b : {w->Button11, w->Button12, w->Button13})
        EXPECT_EQ(b->x(), 824);

    // The restriction must hold for both ways of filling the list: loading all data and searching
    // by a criterion. The list is cleared in between, so the second result comes from the search
    // alone.
    click(w->Button1);
    EXPECT_EQ(ids(w->ListBox1), QStringList{"c1"});
    click(w->Button23);
    check(w->chkXm);
    type(w->Edit1, QStringLiteral("Anna"));
    click(w->Button14);
    EXPECT_EQ(ids(w->ListBox1), QStringList{"c1"});
    // The double dash after 哲学类 is the NULL collection unit.
    EXPECT_EQ(texts(w->ListBox1).at(0),
              QStringLiteral("Anna-1-3-高级中学教师资格-一中-师范大学-哲学类--4-已发证-"
                             "20241100000000001"));
}

TEST_F(QueryWindowTest, ChosenApplicantsAreStagedByIdEachOnce) {
    // Names and numbers holding "-" no longer shift the parts that identify an applicant.
    add({"d1", "张-三", "1-2", "3", "3", nullptr, nullptr, "2024-01-01 08:00:00"});
    // d1 and d2 join to the same text: 张-三 with 1-2 and 张 with 三-1-2 both read "张-三-1-2". Only the
    // id tells the two entries apart.
    add({"d2", "张", "三-1-2", "3", "3", nullptr, nullptr, "2024-01-02 08:00:00"});
    add({"d3", "李四", "3", "3", "3", nullptr, nullptr, "2024-01-03 08:00:00"});
    auto w = open(QueryMode::Export);
    check(w->chkXm);
    type(w->Edit1, QStringLiteral("张"));
    click(w->Button14);
    click(w->Button14);
    ASSERT_EQ(ids(w->ListBox1), (QStringList{"d1", "d2"}));
    pick(w->ListBox1, 0);
    click(w->Button5); // >>
    // Found again and chosen again, an applicant is still once in the chosen list.
    click(w->Button14);
    // d1 left the list and was found again, so it now stands behind d2, which had stayed. That is
    // why row 1 is picked next.
    ASSERT_EQ(ids(w->ListBox1), (QStringList{"d2", "d1"}));
    pick(w->ListBox1, 1);
    click(w->Button5);
    EXPECT_EQ(ids(w->ListBox2), (QStringList{"d1"}));
    EXPECT_EQ(ids(w->ListBox1), (QStringList{"d2"}));
    EXPECT_EQ(w->Label1->text(), QStringLiteral("人数：1"));
    EXPECT_EQ(w->Label2->text(), QStringLiteral("人数：1"));

    // The window's roster (no fields chosen) stages the chosen list and writes the name only.
    click(w->Button20);
    // The queued path has no extension; the file is written, and named in the message, with .xlsx
    // added.
    files.queuePath(path(QStringLiteral("名册")));
    click(w->Button10);
    EXPECT_EQ(staged(), QStringList{"d1"});
    const WorkbookSheet sheet = readWorkbook(path(QStringLiteral("名册.xlsx")));
    EXPECT_EQ(sheet.headings, QStringList{"姓名"});
    ASSERT_EQ(sheet.rows.size(), 1);
    EXPECT_EQ(sheet.rows[0], QStringList{"张-三"});
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("导出完毕，共导出1条数据！") +
                                        WrittenFilesText({path(QStringLiteral("名册.xlsx"))})});
    EXPECT_FALSE(w->Label3->isVisible());
    EXPECT_TRUE(w->Button10->isEnabled());
    EXPECT_EQ(w->Gauge1->maximum(), 1); // the export's own progress ran last, on the gauge

    // "<<" and "重置" bring entries back; "反选" picks the others.
    w->ListBox1->setFocus();
    click(w->Button2); // 全选
    click(w->Button3); // 反选: nothing selected
    // With nothing selected this moves nothing, so the chosen list stays at one entry.
    click(w->Button5);
    EXPECT_EQ(w->ListBox2->model()->rowCount(), 1);
    // The returned entry goes to the end of ListBox1, giving d2, d1 and not the original order.
    click(w->Button7); // 重置
    EXPECT_EQ(ids(w->ListBox1), (QStringList{"d2", "d1"}));
    EXPECT_EQ(w->Label2->text(), QStringLiteral("人数：0"));
}

TEST_F(QueryWindowTest, RosterFieldChooser) {
    auto w = open(QueryMode::Export);
    EXPECT_FALSE(w->ListBox3->isVisible());
    EXPECT_EQ(w->Button20->pos(), QPoint(888, 498));
    // Switches to the roster mode: the group box and this button disappear, and the two field
    // lists with their buttons take over.
    click(w->Button20);
    EXPECT_FALSE(w->GroupBox1->isVisible());
    EXPECT_FALSE(w->Button20->isVisible());
    // The element type is spelled out because the pointers are of different widget classes, from
    // which a braced list cannot deduce a common one.
    for (QWidget* shown : std::initializer_list<QWidget*>{w->ListBox3, w->ListBox4, w->Button10,
                                                          w->Button25, w->Label4, w->Label5})
        EXPECT_TRUE(shown->isVisible()) << shown->objectName().toStdString();
    EXPECT_TRUE(w->Button8->isVisible());
    EXPECT_EQ(w->Gauge1->geometry().left(), 535);
    EXPECT_EQ(w->Gauge1->width(), 360);
    EXPECT_EQ(w->ListBox3->count(), 48);
    EXPECT_EQ(w->Label4->text(), QStringLiteral("字段数：48"));
    EXPECT_FALSE(w->Button19->isEnabled());
    EXPECT_FALSE(w->Button22->isEnabled());

    // Does for a plain QListWidget what pick() does for an applicant list; clicking also makes
    // that list the one the move buttons act on.
    const auto pickField = [](QListWidget* list, int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    };
    pickField(w->ListBox3, 1); // 性别
    click(w->Button18);        // >
    pickField(w->ListBox3, 1); // 出生日期 (now second)
    click(w->Button18);
    EXPECT_EQ(w->Label5->text(), QStringLiteral("字段数：2"));
    EXPECT_TRUE(w->Button19->isEnabled());
    pickField(w->ListBox4, 0);
    click(w->Button25); // 上移 at the top
    // The message takes the place of the field count in the label under the same list.
    EXPECT_EQ(w->Label5->text(), QStringLiteral("已经到顶,不能再上移了!"));
    EXPECT_EQ(w->ListBox4->item(0)->text(), QStringLiteral("性别"));
    // Only two fields are chosen, so one step down takes 性别 from row 0 to the last row, and the
    // next step is refused.
    click(w->Button26); // 下移
    EXPECT_EQ(w->ListBox4->item(1)->text(), QStringLiteral("性别"));
    click(w->Button26); // at the bottom
    EXPECT_EQ(w->Label5->text(), QStringLiteral("已经到尾，不能再下移了!"));
    pickField(w->ListBox3, 0);
    click(w->Button25); // the available list reports in its own label
    EXPECT_EQ(w->Label4->text(), QStringLiteral("已经到顶,不能再上移了!"));
    // A field picked by keys is the one that moves, in its own list.
    pickField(w->ListBox4, 1);
    // No click here: focus and an arrow key alone must make ListBox3 the target, although ListBox4
    // was clicked last and still has a row selected.
    w->ListBox3->setFocus();
    QTest::keyClick(w->ListBox3, Qt::Key_Down);
    const QString picked = w->ListBox3->currentItem()->text();
    const int at = w->ListBox3->currentRow();
    // A field in row 0 could not move up, and item(at - 1) would be null.
    ASSERT_GT(at, 0);
    click(w->Button25); // 上移
    EXPECT_EQ(w->ListBox3->item(at - 1)->text(), picked);
    EXPECT_EQ(w->ListBox4->item(1)->text(), QStringLiteral("性别")); // the other list as it was

    click(w->Button21); // >> all
    EXPECT_EQ(w->ListBox3->count(), 0);
    // Button18 and Button21 take from ListBox3, Button19 and Button22 from ListBox4; each pair is
    // disabled while its source list is empty.
    EXPECT_FALSE(w->Button18->isEnabled());
    EXPECT_FALSE(w->Button21->isEnabled());
    EXPECT_TRUE(w->Button22->isEnabled());
    // The moved fields are added behind those already chosen, so 出生日期 keeps the first place it got
    // when 性别 was moved down.
    EXPECT_EQ(w->ListBox4->item(0)->text(), QStringLiteral("出生日期"));
    click(w->Button22); // << all
    EXPECT_EQ(w->ListBox4->count(), 0);
    EXPECT_FALSE(w->Button19->isEnabled());
    EXPECT_TRUE(w->Button18->isEnabled());
}

TEST_F(QueryWindowTest, AdvancedRowsReplaceTheListWithoutTheCollectionUnit) {
    add({"v1", "Anna", "1", "3", "2", "20241100000000001", "市教育局", "2024-01-01 08:00:00"});
    add({"v2", "Bob", "2", "2", "3", nullptr, "市教育局", "2024-01-02 08:00:00"});
    auto w = open(QueryMode::Certificate);
    EXPECT_EQ(openQueryWindow(), w.get());
    click(w->Button1);
    // Puts an entry into the chosen list directly, so that its removal by the advanced query can
    // be seen.
    w->ListBox2->applicants()->append({{"v2", "x"}});
    w->showAdvancedQueryRows(
        QStringLiteral("select * from bm as a where zsbh<>'' and not(zsbh is null) and a.xm = ?"),
        {QStringLiteral("Anna")});
    // Unlike the entries of an ordinary query, this text has the major's code before its name and
    // goes from the major straight to the state, although v1 has a collection unit. v1 is in state
    // 2, so the certificate mode's fixed state does not filter these rows.
    EXPECT_EQ(texts(w->ListBox1),
              QStringList{"Anna-1-3-高级中学教师资格-一中-师范大学-0101-哲学类-2-不同意-"
                          "20241100000000001"});
    EXPECT_EQ(ids(w->ListBox1), QStringList{"v1"});
    EXPECT_EQ(w->ListBox2->model()->rowCount(), 0);
    EXPECT_EQ(w->Label1->text(), QStringLiteral("人数：1"));
    EXPECT_EQ(w->Label2->text(), QStringLiteral("人数：0"));
    // Destroying the window must also withdraw it from openQueryWindow(), or callers would be left
    // with a dangling pointer.
    w.reset();
    EXPECT_EQ(openQueryWindow(), nullptr);
}

// The staged set is one table of the database: from the staging to the end of its export it
// is the window's, and another program that would stage its own meanwhile (kelctl, while the
// operator is in the save dialog) is told to wait.
TEST_F(QueryWindowTest, AnotherProgramCannotStageWhileTheWindowExports) {
    add({"d1", "张三", "1", "3", "3", nullptr, nullptr, "2024-01-01 08:00:00"});
    add({"d2", "李四", "2", "3", "3", nullptr, nullptr, "2024-01-02 08:00:00"});
    auto w = open(QueryMode::Export);
    click(w->Button1); // 全部数据
    ASSERT_EQ(ids(w->ListBox1), (QStringList{"d1", "d2"}));
    pick(w->ListBox1, 0);
    click(w->Button5); // >>
    click(w->Button20);
    ProgramRun other;
    // Runs while the save dialog is open, when the window has already staged its set but has not
    // yet written the file. The other program is run to its end inside this callback.
    files.whileOpen = [&](const ScriptedFileDialogs::Request&) {
        other = runProgram(QStringLiteral(KEL_KELCTL),
                           {QStringLiteral("--home"), home(), QStringLiteral("export-merge"),
                            QStringLiteral("--out"), path(QStringLiteral("other.db"))});
    };
    files.queuePath(path(QStringLiteral("名册")));
    click(w->Button10);
    files.whileOpen = {};
    EXPECT_NE(other.status, 0);
    EXPECT_TRUE(other.err.contains(kWriterBusyText)) << other.err.toStdString();
    // The refused program must have left the window's staged row alone, and the workbook must hold
    // that same applicant.
    EXPECT_EQ(staged(), QStringList{"d1"});
    const WorkbookSheet sheet = readWorkbook(path(QStringLiteral("名册.xlsx")));
    ASSERT_EQ(sheet.rows.size(), 1);
    EXPECT_EQ(sheet.rows[0], QStringList{"张三"});
    // Once the export is over, the other program stages and exports as usual.
    w.reset();
    // The window was built on the data module, so it is destroyed first; after the reset this
    // process no longer stands in the other program's way.
    resetDataModule();
    other = runProgram(QStringLiteral(KEL_KELCTL),
                       {QStringLiteral("--home"), home(), QStringLiteral("export-merge"),
                        QStringLiteral("--out"), path(QStringLiteral("other.db"))});
    EXPECT_EQ(other.status, 0) << other.err.toStdString();
}

TEST_F(QueryWindowTest, ButtonsOfOtherPartsRunTheirActionOrSaySo) {
    auto w = open(QueryMode::Export);
    // Neither button has an action here, so each click gives one message; the final count of 2
    // shows that the later export added none.
    click(w->Button8);
    click(w->Button4);
    EXPECT_EQ(msgs.texts(),
              (QStringList{"此功能在当前版本中尚不可用", "此功能在当前版本中尚不可用"}));
    QueryWindowAccess* seen = nullptr;
    // While an export runs, no export or print can be started again; afterwards the buttons
    // are as they were (the roster button stays hidden and disabled outside roster mode).
    // Nor the roster mode switched on, and the export's progress text goes with it.
    QList<bool> enabledDuring;
    // Button9 is in the list too: the button that starts the action must itself be disabled while
    // the action runs.
    const QList<QPushButton*> starters = {w->Button8, w->Button9, w->Button11, w->Button12,
                                          w->Button20};
    // The action runs within the click and captures local variables by reference, so it has to be
    // cleared again before the test ends.
    setQueryAction(QueryAction::MergeDatabase, [&](QueryWindowAccess& q) {
        seen = &q;
        for (QPushButton* b : starters)
            enabledDuring << b->isEnabled();
        // The action shows the text and never hides it, so the check on Label3 below proves that
        // the window removes it by itself.
        q.showProgressText(QStringLiteral("正在导出数据，请稍候......"));
    });
    click(w->Button9);
    setQueryAction(QueryAction::MergeDatabase, {});
    EXPECT_EQ(seen, w.get());
    EXPECT_EQ(enabledDuring, (QList<bool>{false, false, false, false, false}));
    for (QPushButton* b : starters)
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_FALSE(w->Label3->isVisible());
    EXPECT_EQ(msgs.recorded.size(), 2);
}

TEST_F(QueryWindowTest, PickersFillTheirLists) {
    // Written before the window opens, in GBK. The line indented by a tab becomes a child of the
    // line above it, and picking it gives both names joined: 师范大学数学系.
    writeFile(QStringLiteral("conf/yx"), codec::toGbk(QStringLiteral("师范大学\r\n\t数学系\r\n")));
    auto w = open(QueryMode::Export);
    // A double click: the first click, then the second one within the interval.
    const auto dclick = [](QTreeWidget* tree, QTreeWidgetItem* node) {
        // A node has a rectangle only while its parents are expanded, which is why the tests
        // expand the tree before they double-click a child.
        const QPoint at = tree->visualItemRect(node).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at);
    };
    check(w->chkSxzy);
    w->cbbSxzy->setFocus();
    QTest::keyClick(w->cbbSxzy, Qt::Key_F4);
    ASSERT_TRUE(w->tvSxzy->isVisible());
    EXPECT_EQ(w->tvSxzy->height(), 123);
    QTreeWidgetItem* top = w->tvSxzy->topLevelItem(0);
    dclick(w->tvSxzy, top); // a node with children is no major
    EXPECT_EQ(w->cbbSxzy->currentText(), QString());
    top->setExpanded(true);
    // The second child is "0102"; a node without children is accepted, and the tree closes.
    dclick(w->tvSxzy, top->child(1));
    EXPECT_EQ(w->cbbSxzy->currentText(), QStringLiteral("0102-逻辑学"));
    EXPECT_FALSE(w->tvSxzy->isVisible());

    check(w->chkByxx);
    w->cbbByxx->setFocus();
    QTest::keyClick(w->cbbByxx, Qt::Key_F4);
    ASSERT_TRUE(w->tvSsyx->isVisible());
    w->tvSsyx->expandAll();
    dclick(w->tvSsyx, w->tvSsyx->topLevelItem(0)->child(0));
    EXPECT_EQ(w->cbbByxx->currentText(), QStringLiteral("师范大学数学系"));
}

TEST_F(QueryWindowTest, MenuItemsOpenTheWindowInTheirMode) {
    dm().db().exec(QStringLiteral("insert into bmd (pcid, VALIDBEGINDATE, VALIDENDDATE) values "
                                  "('2026B', '2026-01-01', '2099-01-01')"));
    installMenuWindows();
    TfrmMain main(dm());
    main.show();
    QStringList seen;
    for (const char* item : {"N14", "N27"}) {
        // trigger() does not return until the modal window closes. The timer is therefore armed
        // first: it fires inside the window's own event loop, notes the title and clicks Button13
        // to close it.
        QTimer::singleShot(0, [&] {
            if (auto* q = qobject_cast<TFrmquery*>(QApplication::activeModalWidget())) {
                seen << q->windowTitle();
                EXPECT_EQ(openQueryWindow(), q);
                click(q->Button13); // 返回
            }
        });
        main.item(QLatin1String(item))->trigger();
        // Once the menu action has returned, no query window may remain registered, or the next
        // item would find the old one.
        EXPECT_EQ(openQueryWindow(), nullptr);
    }
    EXPECT_EQ(seen, (QStringList{"证书打印", "数据导出"}));
}

} // namespace
} // namespace kel::test
