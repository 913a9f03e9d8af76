/*
 * Keeps the applicant list beside an entry form and moves one record between them. The data
 * module's scroll signal leads to DBGrid1CellClick, which fills the form from the current row;
 * formInput gathers the form again for ops_ to add or update. loading_ tells the program's own
 * filling from the operator's typing, and modified_ makes mayLeaveForm ask before the form is
 * replaced. Code fields hold texts like code-name, and the tree-backed ones exchange a code for
 * its tree node's text. Rebuild runs before FormShow, because a load looks codes up in what
 * Rebuild fills.
 */
#include "registration/Tfrmluru.h"

#include "admin/CodeWidgets.h"
#include "admin/DepartmentTreeWidget.h"
#include "admin/GridColumns.h"
#include "admin/TfrmCsh.h"
#include "common/AppPaths.h"
#include "common/Clock.h"
#include "common/PhotoCheck.h"
#include "common/SlotGuard.h"
#include "common/TextUtils.h"
#include "common/UiServices.h"
#include "data/DatasetModel.h"
#include "data/KelDataModule.h"
#include "data/Session.h"
#include "data/Shell.h"
#include "registration/ApplicantSearch.h"
#include "registration/TfrmGrjl.h"

#include <QAbstractItemView>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kel {

namespace {

// The full list in ascending lrsj. Rebuild and the show-all button open it, and so does
// ApplicantsChanged when it is told to show all or finds no open list.
const QString kAllApplicants = QStringLiteral("select * from bm order by lrsj asc");
// Written as code-name like the list entries, so codeOf turns it into D0 when the form is
// gathered. Putting it into cbbJszw also looks it up in tvJszw.
const QString kNoPost = QStringLiteral("D0-无");
const QString kNoUnit = QStringLiteral("无");
const QString kPhotoCaption = QStringLiteral("单击选择照片");
// The position here is the button's id in opinionGroup_ and the number opinion() returns: 0, 1 or
// 2, and -1 when none is checked.
const char* const kOpinions[3] = {"暂不处理", "不同意", "同意"};

// The widest ID number is shown whole; the column's nominal width fits a smaller font.
const QVector<GridColumn> kGridColumns = {
    {"xm", "姓名", 64},       {"sfzh", "证件号码", 112, "00000000000000000X"},
    {"cjdw", "采集单位", 80}, {"gzdw", "工作单位", 110},
    {"dah", "档案号", 64},
};

// The three hooks work alike: a function-local static is built at the first call, so a hook can be
// set before a window exists. While it is empty, the command behind it tells the operator that the
// function is not available.
Tfrmluru::CodeListHook& codeListHook() {
    static Tfrmluru::CodeListHook hook;
    return hook;
}

Tfrmluru::MoreQueriesHook& moreQueriesHook() {
    static Tfrmluru::MoreQueriesHook hook;
    return hook;
}

Tfrmluru::CaptureHook& captureHook() {
    static Tfrmluru::CaptureHook hook;
    return hook;
}

template <typename T> T* named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A text put into an edit by the program shows from its start (a code, the front of an ID
// number), not scrolled to its end where setting a text leaves the cursor.
void showFromStart(QLineEdit* e) {
    // Setting the position to 0 fires this signal once more, but now is 0 then and it ends there.
    // While the edit has the focus, the cursor is left to the operator.
    QObject::connect(e, &QLineEdit::cursorPositionChanged, e, [e](int, int now) {
        if (now != 0 && !e->hasFocus())
            e->setCursorPosition(0);
    });
}

QLineEdit* edit(const char* name, QWidget* parent, int maxLength = 0) {
    auto* e = named(new QLineEdit(parent), name);
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    showFromStart(e);
    return e;
}

// A list narrower than its entries drops down as wide as the longest one, and shows the whole
// entry chosen when the mouse rests on it.
void showWholeText(QComboBox* c) {
    QObject::connect(c, &QComboBox::currentTextChanged, c, &QWidget::setToolTip);
    // The widest entry, both sides of the frame and a scroll bar: a hint of 180, a frame of 1 and
    // a bar of 17 give 199.
    const auto fit = [c] {
        QAbstractItemView* entries = c->view();
        entries->setMinimumWidth(entries->sizeHintForColumn(0) + 2 * entries->frameWidth() +
                                 entries->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    };
    QAbstractItemModel* model = c->model();
    // Connected to the model and not to the list itself: fillLists blocks the list's own signals
    // while it refills it, and the drop-down width is still brought up to date.
    QObject::connect(model, &QAbstractItemModel::rowsInserted, c, fit);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, c, fit);
    QObject::connect(model, &QAbstractItemModel::modelReset, c, fit);
    QObject::connect(model, &QAbstractItemModel::dataChanged, c, fit);
}

QComboBox* list(const char* name, QWidget* parent) {
    auto* c = named(new QComboBox(parent), name);
    c->setEditable(false);
    // Sized for a few characters instead of the longest entry, so a long name in a code table does
    // not stretch the form. showWholeText makes up for the text cut off.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(4);
    showWholeText(c);
    return c;
}

PickerCombo* picker(const char* name, QWidget* parent, bool typing) {
    auto* c = named(new PickerCombo(parent), name);
    c->setEditable(true);
    // Without this, Enter in the school list would add the typed text as a new entry.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(4);
    // The code lists take their text from the tree only; the school list also takes typing.
    c->lineEdit()->setReadOnly(!typing);
    showFromStart(c->lineEdit());
    showWholeText(c);
    return c;
}

QDateEdit* datePicker(const char* name, QWidget* parent) {
    auto* d = named(new QDateEdit(parent), name);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setCalendarPopup(true);
    return d;
}

QPushButton* button(const QString& text, const char* name, QWidget* parent) {
    auto* b = named(new QPushButton(text, parent), name);
    b->setAutoDefault(false);
    return b;
}

QTreeWidget* pickerTree(const char* name, QWidget* parent) {
    auto* t = named(new QTreeWidget(parent), name);
    t->setHeaderHidden(true);
    t->setColumnCount(1);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The height is fixed because showTree reads it to decide whether the tree fits below its
    // list. The tree stays hidden until showTree has placed it.
    t->setFixedHeight(200);
    t->hide();
    return t;
}

// The entry 1-x gives 1. formInput uses this for the tree-backed lists too, so their texts must
// also start with the code and a hyphen.
QString codeOf(const QComboBox* list) {
    return TextBefore(QStringLiteral("-"), list->currentText()).trimmed();
}

QString dateText(const QDateEdit* d) {
    return d->date().toString(QStringLiteral("yyyy-MM-dd"));
}

void setDateFrom(QDateEdit* picker, const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return;
    // The first ten characters count, so 2001-02-03 00:00:00 is read as 2001-02-03. A text that is
    // no date leaves the picker as it is.
    const QDate date = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
    if (date.isValid())
        picker->setDate(date);
}

void selectCode(QComboBox* list, const QString& code) {
    list->setCurrentIndex(FindComboCode(list, code));
}

} // namespace

void Tfrmluru::setCodeListHook(CodeListHook hook) {
    codeListHook() = std::move(hook);
}

void Tfrmluru::setMoreQueriesHook(MoreQueriesHook hook) {
    moreQueriesHook() = std::move(hook);
}

void Tfrmluru::setCaptureHook(CaptureHook hook) {
    captureHook() = std::move(hook);
}

// The order of the steps matters: buildLayout places widgets created by the three steps before it,
// and connectHandlers needs the lists, trees and models. Rebuild comes after the connections, so
// its filling already passes through the change handlers.
Tfrmluru::Tfrmluru(TkelDataModule& dm, Shell* main, QWidget* parent)
    : QWidget(parent), dm_(dm), main_(main), ops_(dm) {
    setObjectName(QStringLiteral("Tfrmluru"));
    setWindowTitle(QStringLiteral("教师资格录入"));
    buildForm();
    buildList();
    buildTrees();
    buildLayout();
    connectHandlers();
    // Creation: date pickers to now, lists, applicant list, trees, defaults, fields, count.
    dtTbsj->setDate(clock::today());
    dtCsrq->setDate(clock::today());
    dtpWyhyj->setDate(clock::today());
    Rebuild();
    // Filling the window may have loaded an applicant and set loading_ to false. Emptied again, it
    // makes markEdited leave the buttons alone until the next load.
    loading_.reset();
}

Tfrmluru::~Tfrmluru() = default;

// --- building the window ---------------------------------------------------------------------

void Tfrmluru::buildForm() {
    formPanel = new QWidget(this);
    QWidget* f = formPanel;
    cbbZgzl = list("cbbZgzl", f);
    cbbZylb = list("cbbZylb", f);
    cbbXb = list("cbbXb", f);
    cbbMz = list("cbbMz", f);
    cbbIDStyle = list("cbbIDStyle", f);
    cbbZzmm = list("cbbZzmm", f);
    cbbZgxl = list("cbbZgxl", f);
    cbbZgxw = list("cbbZgxw", f);
    cbbCszy = list("cbbCszy", f);
    cbbyjs = list("cbbyjs", f);
    cbbSxpdJd = list("cbbSxpdJd", f);
    cbbStzkJd = list("cbbStzkJd", f);
    cbbxxkcJd = list("cbbxxkcJd", f);
    cbbPthJd = list("cbbPthJd", f);
    cbbByxx = picker("cbbByxx", f, true);
    cbbSxzy = picker("cbbSxzy", f, false);
    cbbJszw = picker("cbbJszw", f, false);
    cbbRjxk = picker("cbbRjxk", f, false);
    edtXm = edit("edtXm", f);
    edtSfzh = edit("edtSfzh", f, 18);
    edtHj = edit("edtHj", f);
    edtGzdw = edit("edtGzdw", f);
    edtCsd = edit("edtCsd", f);
    edtTxdz = edit("edtTxdz", f);
    edtYb = edit("edtYb", f, 6);
    edtDzyx = edit("edtDzyx", f);
    edtLxdh = edit("edtLxdh", f, 20);
    edtMobile = edit("edtMobile", f, 11);
    edtDah = edit("edtDah", f, 20);
    edtZsbh = edit("edtZsbh", f);
    // Shown but not typed: the number comes from the loaded row and goes back as certificateNumber
    // in formInput.
    edtZsbh->setReadOnly(true);
    edtJddwName = edit("edtJddwName", f);
    edtJddwAdd = edit("edtJddwAdd", f);
    edtJddwTel = edit("edtJddwTel", f, 20);
    edtJddwZip = edit("edtJddwZip", f, 6);
    edtMs = edit("edtMs", f);
    edtMsZz = edit("edtMsZz", f);
    edtSj = edit("edtSj", f);
    edtSjZz = edit("edtSjZz", f);
    edtWyhyj = edit("edtWyhyj", f);
    edtZr = edit("edtZr", f);
    edtGxyj = edit("edtGxyj", f);
    edtRemark = edit("edtRemark", f);
    // Hidden but in use: DBGrid1CellClick stores bmh here and formInput reads it back, so the
    // value passes through a save unseen. As a child of the form it is emptied by ClearForm like
    // the visible edits.
    edtbmh = edit("edtbmh", f, 20);
    edtbmh->hide();
    dtCsrq = datePicker("dtCsrq", f);
    dtTbsj = datePicker("dtTbsj", f);
    dtpWyhyj = datePicker("dtpWyhyj", f);
    rgRdjgyj = named(new QGroupBox(QStringLiteral("认定机构意见："), f), "rgRdjgyj");
    opinionGroup_ = new QButtonGroup(this);
    auto* opinionRow = new QHBoxLayout(rgRdjgyj);
    for (int i = 0; i < 3; ++i) {
        rdjgyj[i] = new QRadioButton(QString::fromUtf8(kOpinions[i]), rgRdjgyj);
        // The id is the position in kOpinions, so checkedId can serve directly as the choice.
        opinionGroup_->addButton(rdjgyj[i], i);
        opinionRow->addWidget(rdjgyj[i]);
    }
    lblGxyj = new QLabel(QStringLiteral("受委托高校意见："), f);
    Image1 = named(new QLabel(kPhotoCaption, f), "Image1");
    Image1->setFixedSize(114, 156);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setFrameShape(QFrame::Box);
    Image1->setScaledContents(true);
    // A label has no click signal; eventFilter turns a mouse press on it into Image1Click.
    Image1->installEventFilter(this);
    Button4 = button(QStringLiteral("个人简历(&F)"), "Button4", f);
    BitBtn2 = button(QStringLiteral("清除(&Q)"), "BitBtn2", f);
    BitBtn4 = button(QStringLiteral("增加(&A)"), "BitBtn4", f);
    BitBtn5 = button(QStringLiteral("删除(&D)"), "BitBtn5", f);
    BitBtn6 = button(QStringLiteral("更新(&M)"), "BitBtn6", f);
    Button12 = button(QStringLiteral("佳能G5采集照片"), "Button12", f);
    Button16 = button(QStringLiteral("摄像头采集照片"), "Button16", f);
    btnSxzyList = button(QStringLiteral("?"), "btnSxzyList", f);
    btnRjxkList = button(QStringLiteral("?"), "btnRjxkList", f);
    for (QPushButton* b : {btnSxzyList, btnRjxkList})
        b->setFixedWidth(24);
    // The fixed code lists, without the four picker combos. ClearForm resets them, connectHandlers
    // watches them for edits and eventFilter blocks typing in them, so a code list added to the
    // form has to be entered here as well.
    codeLists_ = {cbbZgzl, cbbZylb, cbbXb,  cbbMz,     cbbIDStyle, cbbZzmm,   cbbZgxl,
                  cbbZgxw, cbbCszy, cbbyjs, cbbSxpdJd, cbbStzkJd,  cbbxxkcJd, cbbPthJd};
    for (QComboBox* c : codeLists_)
        c->installEventFilter(this);
}

void Tfrmluru::buildList() {
    listPanel = named(new QWidget(this), "Panel1");
    QWidget* p = listPanel;
    DBGrid1 = named(new QTableView(p), "DBGrid1");
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->verticalHeader()->setDefaultSectionSize(20);
    DBGrid1->horizontalHeader()->setSectionsClickable(true);
    // The list reads the columns it shows for every applicant; the form's fields are read for
    // the applicant that becomes current.
    QStringList shown;
    for (const GridColumn& c : kGridColumns)
        shown << QString::fromLatin1(c.field);
    // Done here, ahead of the opening in Rebuild, so the first query already knows the columns.
    dm_.bmADOQuery->setListColumns(shown);
    // Three layers lie over the rows: model_ presents them, sorted_ orders them and titled_ gives
    // the headings. After a sort a row of the grid is no longer the same row of the list, which is
    // why clicks are translated with cursor_->listRow.
    model_ = new DatasetModel(dm_.bmADOQuery, this);
    model_->setReadOnly(true);
    sorted_ = new QSortFilterProxyModel(this);
    sorted_->setSourceModel(model_);
    titled_ = new TitledGridModel(dm_.bmADOQuery, this);
    titled_->setSourceModel(sorted_);
    lblCount = named(new QLabel(QStringLiteral("人数："), p), "StatusBar1");
    CheckBox1 = named(new QCheckBox(QStringLiteral("姓名"), p), "CheckBox1");
    CheckBox2 = named(new QCheckBox(QStringLiteral("证件号码"), p), "CheckBox2");
    CheckBox3 = named(new QCheckBox(QStringLiteral("资格种类"), p), "CheckBox3");
    CheckBox4 = named(new QCheckBox(QStringLiteral("采集单位"), p), "CheckBox4");
    Edit1 = edit("Edit1", p, 30);
    Edit2 = edit("Edit2", p, 18);
    ComboBox1 = list("ComboBox1", p);
    ComboBox2 = list("ComboBox2", p);
    Button1 = button(QStringLiteral("查询"), "Button1", p);
    Button2 = button(QStringLiteral("显示全部"), "Button2", p);
    Button5 = button(QStringLiteral("更多查询"), "Button5", p);
    const std::pair<QCheckBox*, QWidget*> boxes[] = {
        {CheckBox1, Edit1}, {CheckBox2, Edit2}, {CheckBox3, ComboBox1}, {CheckBox4, ComboBox2}};
    // A search input can be used only while its box is ticked. Unticking keeps the text, and
    // Button1Click passes the tick along with it, so the tick tells whether the text counts.
    for (const auto& [box, input] : boxes) {
        input->setEnabled(false);
        connect(box, &QCheckBox::toggled, input, &QWidget::setEnabled);
    }
    cbbField = named(new QComboBox(p), "cbbField");
    cbbField->hide();
    GroupBox2 = named(new QGroupBox(QStringLiteral("对查询出的数据进行批量处理"), p), "GroupBox2");
    lblBatch = new QLabel(QStringLiteral("认定机构意见批量处理："), GroupBox2);
    Button9 = button(QStringLiteral("同意"), "Button9", GroupBox2);
    Button10 = button(QStringLiteral("暂不处理"), "Button10", GroupBox2);
    Button11 = button(QStringLiteral("不同意"), "Button11", GroupBox2);
    Button15 = button(QStringLiteral("数据批量删除"), "Button15", GroupBox2);
}

void Tfrmluru::buildTrees() {
    // Children of the window and not of the scrolled form: the scroll area cannot cut off an open
    // tree, and showTree can place it in window coordinates.
    tvSxzy = pickerTree("tvSxzy", this);
    TreeView1 = pickerTree("TreeView1", this);
    TreeView2 = pickerTree("TreeView2", this);
    tvRjxk = pickerTree("tvRjxk", this);
    tvJszw = pickerTree("tvJszw", this);
    tvSsyx = pickerTree("tvSsyx", this);
    for (QTreeWidget* t : {tvSxzy, TreeView1, TreeView2, tvRjxk, tvJszw, tvSsyx}) {
        t->installEventFilter(this);
        connect(t, &QTreeWidget::itemDoubleClicked, this,
                [this, t](QTreeWidgetItem* node) { guard([&] { pickNode(t, node); }); });
    }
}

void Tfrmluru::buildLayout() {
    // The form: three label/control pairs a row; the labels of required items are red.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);
    int row = 0;
    int col = 0;
    // Places a caption and its field, then steps on. A span of n makes the field cover 2n-1 grid
    // columns: span 2 at col 1 puts the caption in column 2 and the field in columns 3 to 5. col
    // plus span must not exceed 3, or the field would reach past the six columns.
    auto put = [&](const QString& caption, QWidget* w, bool required = false, int span = 1,
                   QWidget* extra = nullptr) {
        auto* label = new QLabel(caption, formPanel);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (required)
            label->setStyleSheet(QStringLiteral("color: red"));
        grid->addWidget(label, row, col * 2);
        QWidget* field = w;
        // The field and its button share one cell through a container, which becomes their parent.
        // A line edit passed with an extra would therefore drop out of the loops in ClearForm and
        // connectHandlers that test for formPanel as the parent.
        if (extra) {
            field = new QWidget(formPanel);
            auto* h = new QHBoxLayout(field);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(2);
            h->addWidget(w, 1);
            h->addWidget(extra);
        }
        grid->addWidget(field, row, col * 2 + 1, 1, span * 2 - 1);
        col += span;
        if (col >= 3) {
            col = 0;
            ++row;
        }
        return label;
    };
    // Ends a row that is partly filled, as after the certificate number, which takes the second of
    // three places. After a full row put has moved on already and nothing happens.
    auto newRow = [&] {
        if (col != 0) {
            col = 0;
            ++row;
        }
    };
    put(QStringLiteral("申请资格种类："), cbbZgzl, true);
    put(QStringLiteral("专业类别："), cbbZylb, true);
    put(QStringLiteral("姓名："), edtXm, true);
    put(QStringLiteral("性别："), cbbXb, true);
    put(QStringLiteral("民族："), cbbMz, true);
    put(QStringLiteral("证件类型："), cbbIDStyle, true);
    // Two places wide: an 18-character number is read whole.
    put(QStringLiteral("证件号码："), edtSfzh, true, 2);
    put(QStringLiteral("政治面貌："), cbbZzmm);
    put(QStringLiteral("户籍所在地："), edtHj, true);
    put(QStringLiteral("工作单位："), edtGzdw, true);
    put(QStringLiteral("出生日期："), dtCsrq, true);
    put(QStringLiteral("出生地："), edtCsd);
    put(QStringLiteral("毕业学校："), cbbByxx, true);
    put(QStringLiteral("所学专业："), cbbSxzy, true, 1, btnSxzyList);
    put(QStringLiteral("最高学历："), cbbZgxl, true);
    put(QStringLiteral("最高学位："), cbbZgxw, true);
    put(QStringLiteral("现从事职业："), cbbCszy, true);
    put(QStringLiteral("专业技术职务："), cbbJszw, true);
    put(QStringLiteral("申请任教学科："), cbbRjxk, true, 1, btnRjxkList);
    put(QStringLiteral("是否应届毕业生："), cbbyjs, true);
    put(QStringLiteral("通讯地址："), edtTxdz);
    put(QStringLiteral("邮编："), edtYb);
    put(QStringLiteral("电子邮件："), edtDzyx);
    put(QStringLiteral("联系电话："), edtLxdh);
    put(QStringLiteral("手机号码："), edtMobile);
    put(QStringLiteral("填表时间："), dtTbsj);
    put(QStringLiteral("档案号："), edtDah);
    put(QStringLiteral("证书编号："), edtZsbh);
    newRow();
    put(QStringLiteral("鉴定单位全称："), edtJddwName, false, 2);
    put(QStringLiteral("鉴定单位地址："), edtJddwAdd);
    put(QStringLiteral("电话："), edtJddwTel);
    put(QStringLiteral("邮编："), edtJddwZip);
    put(QStringLiteral("思想品德鉴定意见："), cbbSxpdJd);
    put(QStringLiteral("身体和健康状况："), cbbStzkJd);
    put(QStringLiteral("两学修学情况："), cbbxxkcJd);
    put(QStringLiteral("普通话水平："), cbbPthJd);
    newRow();
    // Widgets placed by hand use row directly, which is right only while col is 0; a full row or a
    // call of newRow has to come before them.
    auto* ability = new QLabel(QStringLiteral("教育教学能力测试："), formPanel);
    grid->addWidget(ability, row++, 0, 1, 2);
    put(QStringLiteral("面试："), edtMs, false, 2);
    put(QStringLiteral("组长："), edtMsZz);
    put(QStringLiteral("试讲："), edtSj, false, 2);
    put(QStringLiteral("组长："), edtSjZz);
    // The committee's long caption takes the width of a label and a field.
    auto* committee = new QLabel(QStringLiteral("教师资格专家审查委员会意见："), formPanel);
    committee->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The caption covers columns 0 and 1 and the edit columns 2 to 5, so together they fill the
    // six columns put works with.
    grid->addWidget(committee, row, 0, 1, 2);
    grid->addWidget(edtWyhyj, row++, 2, 1, 4);
    put(QStringLiteral("主任："), edtZr);
    put(QStringLiteral("日期："), dtpWyhyj);
    newRow();
    grid->addWidget(lblGxyj, row, 0);
    lblGxyj->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(edtGxyj, row, 1, 1, 5);
    ++row;
    put(QStringLiteral("备注："), edtRemark, false, 3);
    rgRdjgyj->setStyleSheet(QStringLiteral("QGroupBox { color: red }"));
    grid->addWidget(rgRdjgyj, row++, 0, 1, 6);
    auto* note = new QLabel(QStringLiteral("红色标识信息选项必填"), formPanel);
    note->setStyleSheet(QStringLiteral("color: red"));
    grid->addWidget(note, row++, 0, 1, 6);
    // Spare width goes to the field columns 1, 3 and 5; the caption columns keep the width of
    // their texts.
    for (int c = 1; c < 6; c += 2)
        grid->setColumnStretch(c, 1);

    auto* photoColumn = new QVBoxLayout;
    photoColumn->addWidget(Image1, 0, Qt::AlignHCenter);
    photoColumn->addWidget(Button12);
    photoColumn->addWidget(Button16);
    photoColumn->addStretch();
    auto* upper = new QHBoxLayout;
    upper->addLayout(grid, 1);
    upper->addLayout(photoColumn);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {Button4, BitBtn2, BitBtn4, BitBtn5, BitBtn6})
        buttons->addWidget(b);
    auto* formLayout = new QVBoxLayout(formPanel);
    formLayout->addLayout(upper);
    formLayout->addStretch();
    formLayout->addLayout(buttons);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(formPanel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);

    // The list panel: grid, count, search group, batch group.
    auto* search = named(new QGroupBox(QStringLiteral("查询"), listPanel), "GroupBox1");
    auto* s = new QGridLayout(search);
    s->setContentsMargins(4, 4, 4, 4);
    s->addWidget(CheckBox1, 0, 0);
    s->addWidget(Edit1, 0, 1);
    s->addWidget(CheckBox2, 1, 0);
    s->addWidget(Edit2, 1, 1);
    s->addWidget(CheckBox3, 2, 0);
    s->addWidget(ComboBox1, 2, 1);
    s->addWidget(CheckBox4, 3, 0);
    s->addWidget(ComboBox2, 3, 1);
    auto* searchButtons = new QHBoxLayout;
    for (QPushButton* b : {Button1, Button2, Button5})
        searchButtons->addWidget(b);
    s->addLayout(searchButtons, 4, 0, 1, 2);
    s->addWidget(cbbField, 5, 0, 1, 2);
    auto* b = new QGridLayout(GroupBox2);
    b->setContentsMargins(4, 4, 4, 4);
    b->addWidget(lblBatch, 0, 0, 1, 2);
    b->addWidget(Button9, 1, 0);
    b->addWidget(Button10, 1, 1);
    b->addWidget(Button11, 2, 0);
    b->addWidget(Button15, 2, 1);
    auto* left = new QVBoxLayout(listPanel);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(2);
    left->addWidget(DBGrid1, 1);
    left->addWidget(lblCount);
    left->addWidget(search);
    left->addWidget(GroupBox2);
    // Works with the widths the members start with; applyGridColumns measures the columns once the
    // list is open and calls this again.
    applyListWidth();

    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(2, 2, 2, 2);
    top->addWidget(listPanel);
    top->addWidget(scroll, 1);
    // Kept so that DBGrid1DblClick can hide the whole form while the list is wide.
    formScroll_ = scroll;
}

void Tfrmluru::connectHandlers() {
    // Connects a handler that takes no arguments: what the signal carries, such as the checked
    // state of a button, is dropped, and the call runs inside guard.
    auto on = [this](auto* sender, auto signal, auto handler) {
        connect(sender, signal, this, [this, handler] { guard([&] { (this->*handler)(); }); });
    };
    on(BitBtn4, &QPushButton::clicked, &Tfrmluru::BitBtn4Click);
    on(BitBtn6, &QPushButton::clicked, &Tfrmluru::BitBtn6Click);
    on(BitBtn5, &QPushButton::clicked, &Tfrmluru::BitBtn5Click);
    on(BitBtn2, &QPushButton::clicked, &Tfrmluru::BitBtn2Click);
    on(Button4, &QPushButton::clicked, &Tfrmluru::Button4Click);
    on(Button1, &QPushButton::clicked, &Tfrmluru::Button1Click);
    on(Button2, &QPushButton::clicked, &Tfrmluru::Button2Click);
    on(Button5, &QPushButton::clicked, &Tfrmluru::Button5Click);
    on(Button15, &QPushButton::clicked, &Tfrmluru::Button15Click);
    // The ID rule runs whenever the edit loses the focus (see eventFilter), changed or not.
    edtSfzh->installEventFilter(this);
    // The flag is the position in kOpinions plus one: 同意 at 2 gives 3, 暂不处理 at 0 gives 1 and 不同意
    // at 1 gives 2. formInput tests for the same 3 when it sets jgyj.
    connect(Button9, &QPushButton::clicked, this, [this] { guard([&] { batchFlagClick("3"); }); });
    connect(Button10, &QPushButton::clicked, this, [this] { guard([&] { batchFlagClick("1"); }); });
    connect(Button11, &QPushButton::clicked, this, [this] { guard([&] { batchFlagClick("2"); }); });
    // The argument tells the capture hook which button was pressed: false for Button12, true for
    // Button16.
    connect(Button12, &QPushButton::clicked, this, [this] { guard([&] { captureClick(false); }); });
    connect(Button16, &QPushButton::clicked, this, [this] { guard([&] { captureClick(true); }); });
    connect(btnRjxkList, &QPushButton::clicked, this,
            [this] { guard([&] { lookupClick(cbbRjxk, QStringLiteral("任教学科列表：")); }); });
    connect(btnSxzyList, &QPushButton::clicked, this,
            [this] { guard([&] { lookupClick(cbbSxzy, QStringLiteral("所学专业列表：")); }); });

    // The edited state follows every change of the form.
    auto edited = [this] { guard([&] { markEdited(); }); };
    // The parent test leaves out the edits inside combos and date pickers and the search edits of
    // the list panel, so typing a search is not taken for a change of the applicant.
    for (QLineEdit* e : findChildren<QLineEdit*>())
        if (e->parent() == formPanel)
            connect(e, &QLineEdit::textChanged, this, edited);
    // cbbZgzl is left out because cbbZgzlChange calls markEdited itself, after it has reset the
    // subject.
    for (QComboBox* c : codeLists_)
        if (c != cbbZgzl)
            connect(c, &QComboBox::currentIndexChanged, this, edited);
    for (QDateEdit* d : {dtCsrq, dtTbsj, dtpWyhyj})
        connect(d, &QDateEdit::dateChanged, this, edited);
    connect(opinionGroup_, &QButtonGroup::idToggled, this, edited);
    connect(cbbByxx, &QComboBox::editTextChanged, this, edited);
    connect(cbbZgzl, &QComboBox::currentIndexChanged, this,
            [this] { guard([&] { cbbZgzlChange(); }); });

    // Tree-backed lists: drop-down shows the tree, a new text is looked up in it.
    connect(cbbSxzy, &PickerCombo::dropDown, this, [this] { showTree(cbbSxzy, tvSxzy); });
    connect(cbbJszw, &PickerCombo::dropDown, this, [this] { showTree(cbbJszw, tvJszw); });
    // The tree is chosen at each drop-down, since it depends on the type selected at that moment.
    // Choosing it asks the database, hence the guard.
    connect(cbbRjxk, &PickerCombo::dropDown, this,
            [this] { guard([&] { showTree(cbbRjxk, subjectTree()); }); });
    connect(cbbByxx, &PickerCombo::dropDown, this, [this] {
        guard([&] {
            // The department list is read anew each time; without it there is nothing to pick.
            if (!QFile::exists(DepartmentFilePath()))
                throw Error(QStringLiteral("无法打开文件 ") + DepartmentFilePath());
            // A faulty line is reported as the department window does; the schools read
            // before it can still be picked.
            const QString levelError = LoadDepartmentTree(tvSsyx);
            if (!levelError.isEmpty())
                ShowError(levelError);
            showTree(cbbByxx, tvSsyx);
        });
    });
    // A load, a pick from the tree and the look-up window all set the text of a picker and so pass
    // through here, where findInTree exchanges the text for that of the matching node. The
    // exchange fires this signal again, and findInTree returns at once on that second round.
    connect(cbbSxzy, &QComboBox::editTextChanged, this, [this] {
        guard([&] {
            findInTree(cbbSxzy, tvSxzy);
            markEdited();
        });
    });
    connect(cbbJszw, &QComboBox::editTextChanged, this, [this] {
        guard([&] {
            findInTree(cbbJszw, tvJszw);
            markEdited();
        });
    });
    connect(cbbRjxk, &QComboBox::editTextChanged, this, [this] {
        guard([&] {
            findInTree(cbbRjxk, subjectTree());
            markEdited();
        });
    });

    // The list: the grid's row is the list's current applicant, both ways.
    connect(&dm_, &TkelDataModule::bmADOQueryAfterScroll, this,
            [this] { guard([&] { DBGrid1CellClick(); }); });
    // A reset can bring other rows or columns, so the visible columns and the list width are
    // worked out again.
    connect(titled_, &QAbstractItemModel::modelReset, this, [this] { applyGridColumns(); });
    // Keys and clicks in the grid move the list (the form loads through the data module's
    // scroll handler); a form with unsaved changes is left only when the operator agrees.
    cursor_ = new GridCursor(DBGrid1, model_, [this](int) {
        // Starts as false, so a question that ends in an exception counts as a refusal and the
        // list stays on its row.
        bool leave = false;
        guard([&] { leave = mayLeaveForm(); });
        return leave;
    });
    connect(DBGrid1, &QTableView::clicked, this, [this](const QModelIndex& index) {
        guard([&] {
            // A click on the applicant shown loads it again; a click that moved the list has
            // loaded its applicant already, and one the operator refused moved nothing.
            if (cursor_->listRow(index) != dm_.bmADOQuery->currentRow())
                return;
            if (mayLeaveForm())
                DBGrid1CellClick();
        });
    });
    connect(DBGrid1, &QTableView::doubleClicked, this,
            [this] { guard([&] { DBGrid1DblClick(); }); });
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { guard([&] { titleClick(section); }); });
}

void Tfrmluru::applyGridColumns() {
    if (!dm_.bmADOQuery->isOpen())
        return;
    ShowGridColumns(DBGrid1, titled_, dm_.bmADOQuery, kGridColumns);
    // The normal list is as wide as the name and the whole ID number, with room for its
    // scroll bar: the operator reads both without scrolling sideways.
    // The wide list shows every column whole.
    const Dataset* list = dm_.bmADOQuery;
    // Name and ID number alone decide the normal width, whatever columns follow them. With 64 and
    // 150 for the two and 19 for frame and bar the list becomes 233 wide; 193 and 500 are the
    // least widths of the two states.
    const int shown = DBGrid1->columnWidth(list->columnIndex(QStringLiteral("xm"))) +
                      DBGrid1->columnWidth(list->columnIndex(QStringLiteral("sfzh")));
    int all = 0;
    for (int column = 0; column < DBGrid1->horizontalHeader()->count(); ++column)
        if (!DBGrid1->isColumnHidden(column))
            all += DBGrid1->columnWidth(column);
    const int frame =
        2 * DBGrid1->frameWidth() + DBGrid1->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    listWidth_ = qMax(193, shown + frame);
    wideWidth_ = qMax(500, all + frame);
    applyListWidth();
    if (cursor_)
        cursor_->showCurrent();
}

// --- creation steps --------------------------------------------------------------------------

void Tfrmluru::fillLists() {
    struct Source {
        QComboBox* list;
        const char* sql;
    };
    // The tables here must have the columns id and name, which become entries such as 1-x. zgzl
    // fills two lists, cbbZgzl for the form and ComboBox1 for the search.
    const Source sources[] = {
        {cbbIDStyle, "select * from zjlx order by id"},
        {cbbZylb, "select * from zylb order by id"},
        {cbbZgzl, "select * from zgzl order by id "},
        {ComboBox1, "select * from zgzl order by id "},
        {cbbMz, "select * from mz order by id"},
        {cbbXb, "select * from xb order by id"},
        {cbbZzmm, "select * from zzmm order by id"},
        {cbbZgxw, "select * from zgxw order by id"},
        {cbbZgxl, "select * from zgxl order by id"},
        {cbbCszy, "select * from cszy order by id"},
        {cbbStzkJd, "select * from stzk order by id"},
        {cbbPthJd, "select * from pth order by id"},
        {cbbyjs, "select * from graduate order by id"},
        {cbbSxpdJd, "select * from sxpd order by id"},
        {cbbxxkcJd, "select * from xxkc order by id"},
    };
    for (const Source& s : sources) {
        // Blocked so that clearing, filling and deselecting do not reach the change handlers. They
        // would mark the form as edited and, for cbbZgzl, query the subjects and clear the one
        // shown.
        const QSignalBlocker block(s.list);
        s.list->clear();
        const RowSet rows = dm_.db().query(QString::fromLatin1(s.sql));
        QStringList items;
        for (int r = 0; r < rows.size(); ++r)
            items << rows.value(r, QStringLiteral("id")).toString().trimmed() + QLatin1Char('-') +
                         rows.value(r, QStringLiteral("name")).toString().trimmed();
        s.list->addItems(items);
        // Adding to an empty list selects its first entry. The selection is taken away again, or a
        // question nobody answered would be saved with the first code.
        s.list->setCurrentIndex(-1);
    }
    const QSignalBlocker block(ComboBox2);
    ComboBox2->clear();
    const RowSet units = dm_.db().query(QStringLiteral("select * from cjdw order by cjdw "));
    // Units are plain names without a code, so Button1Click passes the chosen text whole.
    for (int r = 0; r < units.size(); ++r)
        ComboBox2->addItem(units.value(r, QStringLiteral("cjdw")).toString().trimmed());
    ComboBox2->setCurrentIndex(-1);
}

void Tfrmluru::buildPickerTrees() {
    // The subjects are split by the first letter of id: A, B and C go to TreeView1, D to
    // TreeView2, matching the groups ABC and D in subjectTree. The two trees not filled here are
    // tvRjxk, which cbbZgzlChange fills, and tvSsyx, which is read at each drop-down.
    FillCodeTree(dm_.db().query(QStringLiteral("select * from sxzy order by id")), tvSxzy);
    FillCodeTree(dm_.db().query(QStringLiteral(
                     "select * from rjxk where substr(id,1,1) = 'A' or substr(id,1,1) = 'B' "
                     "or substr(id,1,1) = 'C'")),
                 TreeView1);
    FillCodeTree(dm_.db().query(QStringLiteral("select * from rjxk where substr(id,1,1) = 'D'")),
                 TreeView2);
    FillCodeTree(dm_.db().query(QStringLiteral("select * from jszw order by id")), tvJszw);
}

// Runs on creation and again from the refresh hook, then on a window already in use. Both callers
// follow it with FormShow, which loads the current applicant once the lists and trees are in
// place.
void Tfrmluru::Rebuild() {
    ClearForm();
    fillLists();
    dm_.OpenApplicants(kAllApplicants);
    applyGridColumns();
    buildPickerTrees();
    cbbField->hide();
    setBatchEnabled(false);
    // Set a second time although ClearForm has written the same defaults: on creation tvJszw was
    // still empty then, so the post could not be looked up, and an applicant loaded while the list
    // opened may have replaced both texts.
    edtGzdw->setText(kNoUnit);
    cbbJszw->setEditText(kNoPost);
    fieldConf_ = LoadFieldConf();
    cbbField->clear();
    for (const FieldConfEntry& e : fieldConf_)
        cbbField->addItem(e.describe);
    ShowCount();
    // A screen 600 high gives up the tool bar to make room for the form, one of 768 keeps it.
    // Without a main window or a screen nothing is hidden.
    if (main_ && QGuiApplication::primaryScreen() &&
        QGuiApplication::primaryScreen()->geometry().height() < 700) {
        main_->hideToolBar();
    }
    // Comes last because the defaults above pass through the change handlers, which mark the form.
    modified_ = false;
}

void Tfrmluru::FormShow() {
    DBGrid1CellClick();
    // Today's dates are the window's own doing, not an edit of the applicant.
    const QSignalBlocker committee(dtpWyhyj);
    const QSignalBlocker filled(dtTbsj);
    dtpWyhyj->setDate(clock::today());
    dtTbsj->setDate(clock::today());
}

void Tfrmluru::ShowCount() {
    const Dataset* list = dm_.bmADOQuery;
    // A list that is not open counts as 0, so this can be called before the first query.
    lblCount->setText(QStringLiteral("人数：") +
                      QString::number(list->isOpen() ? list->recordCount() : 0));
}

void Tfrmluru::closeEvent(QCloseEvent* event) {
    // The window lives until the program ends; "录入" brings it back.
    event->ignore();
}

// --- states ----------------------------------------------------------------------------------

void Tfrmluru::setBatchEnabled(bool enabled) {
    GroupBox2->setEnabled(enabled);
}

// A freshly loaded record can be deleted or have its history opened. Adding and updating wait for
// enterEdited, so an unchanged record is not written again.
void Tfrmluru::setLoadedButtons() {
    Button4->setEnabled(true);
    BitBtn4->setEnabled(false);
    BitBtn6->setEnabled(false);
    BitBtn5->setEnabled(true);
}

// The buttons change only once loading_ holds false: not during a load, when it is true, and not
// before the first one, when it is empty. Program and operator both cause these calls, and this is
// where they are told apart.
void Tfrmluru::markEdited() {
    if (!isLoading())
        modified_ = true;
    if (loading_.has_value() && !*loading_)
        enterEdited();
}

// Called directly by setPickedCode, by the photo commands and by some tree picks, and then enables
// the buttons even before a first load. Button4 stays off until the record is saved or another one
// is loaded.
void Tfrmluru::enterEdited() {
    if (!isLoading())
        modified_ = true;
    BitBtn4->setEnabled(true);
    BitBtn6->setEnabled(true);
    Button4->setEnabled(false);
}

// A yes also drops modified_, so the steps that follow, such as the list moving to another row, do
// not ask a second time. Callers must therefore go on to replace or clear the form, or the edits
// would no longer be asked about.
bool Tfrmluru::mayLeaveForm() {
    if (!modified_)
        return true;
    if (!AskQuestion(QStringLiteral("当前记录已修改，是否放弃修改？")))
        return false;
    modified_ = false;
    return true;
}

// --- loading and clearing --------------------------------------------------------------------

void Tfrmluru::DBGrid1CellClick() {
    // The order of filling matters. The type comes before the subject, because cbbZgzlChange
    // clears the subject and fills the tree it is looked up in. The plain texts come before the
    // type, so that edtGxyj ends up empty for a type other than 7.
    Dataset* list = dm_.bmADOQuery;
    if (!list->isOpen() || list->currentRow() < 0 || list->eof())
        return;
    loading_ = true;
    // The destructor sets the flag to false also when a step throws, for instance on a photo that
    // cannot be read; left at true, the operator's typing would no longer count as an edit.
    struct Loading {
        std::optional<bool>& flag;
        ~Loading() { flag = false; }
    } off{loading_};
    auto text = [&](const char* column) { return list->text(QLatin1String(column)); };
    const std::pair<QLineEdit*, const char*> trimmed[] = {
        {edtbmh, "bmh"},   {edtXm, "xm"},     {edtSfzh, "sfzh"}, {edtZsbh, "zsbh"},
        {edtGzdw, "gzdw"}, {edtHj, "hj"},     {edtCsd, "csd"},   {edtTxdz, "txdz"},
        {edtYb, "yb"},     {edtLxdh, "lxdh"}, {edtDzyx, "dzyx"}, {edtMobile, "mobile"},
        {edtDah, "dah"}};
    for (const auto& [e, column] : trimmed)
        e->setText(text(column).trimmed());
    const std::pair<QLineEdit*, const char*> untrimmed[] = {{edtJddwName, "jddwname"},
                                                            {edtJddwAdd, "jddwadd"},
                                                            {edtJddwTel, "jddwtel"},
                                                            {edtJddwZip, "jddwzip"},
                                                            {edtMs, "ms"},
                                                            {edtMsZz, "mszz"},
                                                            {edtSj, "sj"},
                                                            {edtSjZz, "sjzz"},
                                                            {edtWyhyj, "wyhyj"},
                                                            {edtZr, "zr"},
                                                            {edtGxyj, "gxyj"},
                                                            {edtRemark, "remark"}};
    for (const auto& [e, column] : untrimmed)
        e->setText(text(column));
    cbbByxx->setEditText(text("byxx").trimmed());

    {
        // The signal is blocked and cbbZgzlChange called by hand, so it runs exactly once, even
        // when this applicant has the same type as the last one and the index does not change.
        const QSignalBlocker block(cbbZgzl);
        selectCode(cbbZgzl, text("zgzl"));
    }
    cbbZgzlChange();
    const std::pair<QComboBox*, const char*> lists[] = {
        {cbbIDStyle, "zjlx"},  {cbbZylb, "zylb"},     {cbbXb, "xb"},         {cbbMz, "mz"},
        {cbbZzmm, "zzmm"},     {cbbZgxl, "zgxl"},     {cbbZgxw, "zgxw"},     {cbbCszy, "cszy"},
        {cbbSxpdJd, "sxpdjd"}, {cbbStzkJd, "stzkjd"}, {cbbxxkcJd, "xxkcjd"}, {cbbPthJd, "pthjd"},
        {cbbyjs, "graduateid"}};
    for (const auto& [l, column] : lists)
        selectCode(l, text(column));
    // A stored code shows as the tree node that holds it.
    cbbSxzy->setEditText(text("sxzy").trimmed());
    cbbJszw->setEditText(text("jszw").trimmed());
    cbbRjxk->setEditText(text("rjxk").trimmed());

    setDateFrom(dtTbsj, text("tbsj"));
    setDateFrom(dtCsrq, text("csrq"));
    setDateFrom(dtpWyhyj, text("wyhyjDate"));
    // These five marks have no control on the form. They are kept in passed_ and put back by the
    // same index in formInput, so the order here and there must agree: 0 is sxpdjdPassed, 4 is
    // wyhyjPassed.
    const char* marks[5] = {"sxpdjdPassed", "stzkjdPassed", "msPassed", "sjPassed", "wyhyjPassed"};
    for (int i = 0; i < 5; ++i)
        passed_[i] = IsTrueText(text(marks[i]).trimmed());
    const int choice = opinionForFlag(text("flag"));
    if (choice >= -1)
        setOpinion(choice);
    // The photo is read for this applicant only; the list never holds photos.
    const QByteArray zp = dm_.ReadPhoto(text("id"));
    // An empty photo has to be passed on too, or the previous applicant's picture would stay on
    // screen and be saved with this record.
    if (zp.isEmpty()) {
        setPhoto({});
    } else {
        const QString temp = AppFile(QStringLiteral("temp.jpg"));
        QFile out(temp);
        if (out.open(QIODevice::WriteOnly))
            out.write(zp);
        out.close();
        QFile in(temp);
        setPhoto(in.open(QIODevice::ReadOnly) ? in.readAll() : zp);
    }
    // Ended once the fields are filled; from here on a change by the operator enables add and
    // update. The buttons and modified_ are set after the filling, so nothing done during it can
    // leave the record marked as edited.
    loading_ = false;
    setLoadedButtons();
    setBatchEnabled(false);
    modified_ = false;
}

// Clearing passes through the change handlers, which after a first load turn add and update on, so
// the emptied form can be filled in and added. A caller that wants them off, like showCurrentRow,
// has to switch them off afterwards. The date pickers keep their dates.
void Tfrmluru::ClearForm() {
    for (QLineEdit* e : findChildren<QLineEdit*>())
        if (e->parent() == formPanel)
            e->clear();
    for (QComboBox* c : codeLists_)
        c->setCurrentIndex(-1);
    // These combos get their text through setEditText without a matching entry, so the index can
    // be -1 already and resetting it would change nothing. The text has to be cleared as well.
    for (PickerCombo* c : {cbbByxx, cbbSxzy, cbbJszw, cbbRjxk}) {
        c->setCurrentIndex(-1);
        c->setEditText(QString());
    }
    setPhoto({});
    std::fill(std::begin(passed_), std::end(passed_), false);
    edtGzdw->setText(kNoUnit);
    cbbJszw->setEditText(kNoPost);
    setOpinion(-1);
    BitBtn5->setEnabled(false);
    // A cleared form is a fresh start, not a change of the operator's.
    modified_ = false;
}

void Tfrmluru::BitBtn2Click() {
    if (mayLeaveForm())
        ClearForm();
}

void Tfrmluru::setOpinion(int choice) {
    // An exclusive group does not let its checked button be unchecked, so the rule is lifted while
    // the three are set. With a choice of -1 none matches and the three end unchecked.
    opinionGroup_->setExclusive(false);
    for (int i = 0; i < 3; ++i)
        rdjgyj[i]->setChecked(i == choice);
    opinionGroup_->setExclusive(true);
}

int Tfrmluru::opinion() const {
    return opinionGroup_->checkedId();
}

void Tfrmluru::setPhoto(const QByteArray& jpeg) {
    // A label holds either a text or a picture: setting the caption drops the picture, and setting
    // a picture below drops the caption.
    if (jpeg.isEmpty()) {
        photo_.clear();
        Image1->setPixmap(QPixmap());
        Image1->setText(kPhotoCaption);
        return;
    }
    QPixmap picture;
    // Decoded before photo_ changes, so bytes that are no picture throw and leave the old photo
    // both on screen and in photo_.
    if (!picture.loadFromData(jpeg))
        throw Error(QStringLiteral("无法读取图片"));
    photo_ = jpeg;
    Image1->setPixmap(picture);
}

// --- the record ------------------------------------------------------------------------------

RegistrationInput Tfrmluru::formInput() {
    RegistrationInput in;
    KelRcd& r = in.record;
    const GlobalValues& g = globals();
    // These three come from the session, not from the form or the loaded row, so an update carries
    // the values of the present login and batch.
    r.pcid = g.BatchPcid;
    r.bmd = g.BatchRecId;
    r.user = g.LoginUserId;
    r.xm = normalizeName(edtXm->text());
    // A number typed with a small x at its end is passed on with X.
    r.sfzh = edtSfzh->text().trimmed().toUpper();
    r.zjlx = codeOf(cbbIDStyle);
    r.zgzl = codeOf(cbbZgzl);
    r.zylb = codeOf(cbbZylb);
    r.xb = codeOf(cbbXb);
    r.mz = codeOf(cbbMz);
    r.zzmm = codeOf(cbbZzmm);
    r.zgxw = codeOf(cbbZgxw);
    r.zgxl = codeOf(cbbZgxl);
    r.cszy = codeOf(cbbCszy);
    r.jszw = codeOf(cbbJszw);
    r.rjxk = codeOf(cbbRjxk);
    r.sxzy = codeOf(cbbSxzy);
    r.sxpdjd = codeOf(cbbSxpdJd);
    r.stzkjd = codeOf(cbbStzkJd);
    r.xxkcjd = codeOf(cbbxxkcJd);
    r.pthjd = codeOf(cbbPthJd);
    r.graduateid = codeOf(cbbyjs);
    r.csrq = dateText(dtCsrq);
    r.tbsj = dateText(dtTbsj);
    r.wyhyjDate = dateText(dtpWyhyj);
    r.bmh = edtbmh->text().trimmed();
    r.gzdw = edtGzdw->text().trimmed();
    r.hj = edtHj->text().trimmed();
    r.csd = edtCsd->text().trimmed();
    r.byxx = cbbByxx->currentText().trimmed();
    r.txdz = edtTxdz->text().trimmed();
    r.yb = edtYb->text().trimmed();
    r.lxdh = edtLxdh->text().trimmed();
    r.mobile = edtMobile->text().trimmed();
    r.dah = edtDah->text().trimmed();
    r.dzyx = edtDzyx->text().trimmed();
    r.jddwname = edtJddwName->text().trimmed();
    r.jddwadd = edtJddwAdd->text().trimmed();
    r.jddwtel = edtJddwTel->text().trimmed();
    r.jddwZip = edtJddwZip->text().trimmed();
    r.ms = edtMs->text().trimmed();
    r.mszz = edtMsZz->text().trimmed();
    r.sj = edtSj->text().trimmed();
    r.sjzz = edtSjZz->text().trimmed();
    r.wyhyj = edtWyhyj->text().trimmed();
    r.zr = edtZr->text().trimmed();
    r.gxyj = edtGxyj->text().trimmed();
    r.remark = edtRemark->text().trimmed();
    // The indexes follow the marks array in DBGrid1CellClick; a mark added there needs its line
    // here.
    r.sxpdjdPassed = passed_[0];
    r.stzkjdPassed = passed_[1];
    r.msPassed = passed_[2];
    r.sjPassed = passed_[3];
    r.wyhyjPassed = passed_[4];
    in.flag = flagForOpinion(opinion());
    // The opinion travels twice, as the flag and as jgyj, which is true only for flag 3. Both come
    // from the same choice, so they cannot disagree.
    r.jgyj = in.flag == QLatin1String("3");
    // The positions go along with the codes, -1 standing for nothing selected. applyPositions
    // later compares the returned set with the form to see which lists have to be chosen again.
    SelectionPositions& p = in.positions;
    p.zgzl = cbbZgzl->currentIndex();
    p.zylb = cbbZylb->currentIndex();
    p.xb = cbbXb->currentIndex();
    p.mz = cbbMz->currentIndex();
    p.zjlx = cbbIDStyle->currentIndex();
    p.zgxl = cbbZgxl->currentIndex();
    p.zgxw = cbbZgxw->currentIndex();
    p.graduateid = cbbyjs->currentIndex();
    p.sxpdjd = cbbSxpdJd->currentIndex();
    p.stzkjd = cbbStzkJd->currentIndex();
    p.xxkcjd = cbbxxkcJd->currentIndex();
    p.pthjd = cbbPthJd->currentIndex();
    p.jgyj = opinion();
    in.certificateNumber = edtZsbh->text();
    in.photo = photo_;
    return in;
}

void Tfrmluru::applyPositions(const SelectionPositions& p) {
    // Only the lists the operator chose to choose again are reset.
    const std::pair<QComboBox*, int> lists[] = {{cbbZgxl, p.zgxl},
                                                {cbbSxpdJd, p.sxpdjd},
                                                {cbbStzkJd, p.stzkjd},
                                                {cbbxxkcJd, p.xxkcjd},
                                                {cbbPthJd, p.pthjd}};
    // A list is emptied when its returned position is -1 while it still shows a choice. If zgxl
    // comes back as -1 and the list stands at 2, it goes to -1; a returned 2 changes nothing,
    // since positions are never used to select.
    for (const auto& [l, position] : lists)
        if (position < 0 && l->currentIndex() >= 0)
            l->setCurrentIndex(-1);
}

// --- commands --------------------------------------------------------------------------------

void Tfrmluru::BitBtn4Click() {
    const SaveResult result = ops_.add(formInput());
    applyPositions(result.positions);
    // Just the number is emptied and the other fields stay, so the operator can correct it and add
    // again.
    if (result.outcome == SaveOutcome::ReenterId)
        edtSfzh->clear();
    if (result.outcome == SaveOutcome::Saved)
        afterSave(true);
}

void Tfrmluru::BitBtn6Click() {
    const SaveResult result = ops_.update(formInput());
    // Done before afterSave, here as in BitBtn4Click: resetting a list passes through the change
    // handlers and would mark a saved form as edited again.
    applyPositions(result.positions);
    if (result.outcome == SaveOutcome::Saved)
        afterSave(false);
}

void Tfrmluru::afterSave(bool added) {
    // The form now equals what was saved, so leaving it needs no question. Add and update go off
    // until the next edit, which keeps a second click from writing the same record again.
    modified_ = false;
    ShowCount();
    Button4->setEnabled(true);
    BitBtn4->setEnabled(false);
    BitBtn6->setEnabled(false);
    if (added)
        ShowNotice(QStringLiteral("信息保存成功！"));
    else
        ShowAttention(QStringLiteral("信息更新成功！"));
}

void Tfrmluru::BitBtn5Click() {
    // On false the form stays as it is. After a delete the list stands on another row or on none,
    // and showCurrentRow deals with both.
    if (!ops_.deleteCurrent())
        return;
    ShowCount();
    showCurrentRow();
}

// The row the list highlights is the current record: its values are shown and the buttons
// follow from it; with none the form is empty and nothing can be updated or deleted.
void Tfrmluru::showCurrentRow() {
    const Dataset* list = dm_.bmADOQuery;
    if (list->isOpen() && list->currentRow() >= 0 && !list->eof()) {
        DBGrid1CellClick();
        return;
    }
    ClearForm();
    // Has to follow ClearForm: emptying the fields can run enterEdited, which would turn these two
    // on again.
    BitBtn4->setEnabled(false);
    BitBtn6->setEnabled(false);
}

QString Tfrmluru::currentApplicantId() const {
    const Dataset* list = dm_.bmADOQuery;
    return list->isOpen() && list->currentRow() >= 0 && !list->eof()
               ? list->text(QStringLiteral("id"))
               : QString();
}

void Tfrmluru::ShowApplicant(const QString& id) {
    // An empty id leaves the list where it is. Whatever row is current then is loaded, or the form
    // is cleared when there is none.
    if (!id.isEmpty())
        dm_.bmADOQuery->locate(QStringLiteral("id"), id);
    ShowCount();
    showCurrentRow();
}

void Tfrmluru::ApplicantsChanged(bool showAll) {
    // Read first, since reopening or refreshing can move the list to another row. The id and not
    // the row number is kept, because the applicant may stand at a different place afterwards.
    const QString current = currentApplicantId();
    if (showAll || !dm_.bmADOQuery->isOpen())
        dm_.OpenApplicants(kAllApplicants);
    else
        dm_.bmADOQuery->refresh();
    ShowApplicant(current);
}

void Tfrmluru::Button4Click() {
    const Dataset* list = dm_.bmADOQuery;
    if (!list->isOpen() || list->currentRow() < 0 || list->eof()) {
        ShowAttention(QStringLiteral("首先选择一条记录"));
        return;
    }
    ShowfrmGrjl(list->text(QStringLiteral("id")).trimmed(), this);
}

void Tfrmluru::edtSfzhExit() {
    // The rule decides from the ID type and the number whether the edit is cleared, values are
    // derived, or nothing happens. Derived values overwrite the birth date and sex chosen before,
    // and count as an edit like typing.
    const IdExitOutcome outcome = edtSfzhExitRule(codeOf(cbbIDStyle), edtSfzh->text());
    if (outcome.clearEdit) {
        edtSfzh->clear();
        // "是": the operator types the number again, so the focus goes back to it once the
        // focus change that brought the question here has ended.
        QTimer::singleShot(0, edtSfzh, [this] { edtSfzh->setFocus(Qt::OtherFocusReason); });
    }
    if (!outcome.derive)
        return;
    const std::optional<BirthAndSex> derived = deriveBirthAndSex(outcome.idNumber);
    if (!derived)
        return;
    dtCsrq->setDate(derived->birthDate);
    selectCode(cbbXb, derived->sexCode);
}

void Tfrmluru::Button1Click() {
    // Asked before the search, because a new result moves the list and replaces the form. A
    // refusal leaves both as they are.
    if (!mayLeaveForm())
        return;
    SearchBoxes boxes;
    boxes.byName = CheckBox1->isChecked();
    boxes.name = Edit1->text();
    boxes.byId = CheckBox2->isChecked();
    boxes.idNumber = Edit2->text();
    boxes.byType = CheckBox3->isChecked();
    boxes.typeItem = ComboBox1->currentText();
    boxes.byUnit = CheckBox4->isChecked();
    boxes.unit = ComboBox2->currentText();
    if (!RunSearch(dm_, boxes))
        return;
    ShowCount();
    // Comes last because loading an applicant calls setBatchEnabled(false), and a search can cause
    // such a load. The batch group is thus open right after a search and closes when a row is
    // loaded.
    setBatchEnabled(true);
}

void Tfrmluru::Button2Click() {
    if (!mayLeaveForm())
        return;
    // The batch group is not enabled here, so the batch commands are not offered for the full
    // list.
    dm_.OpenApplicants(kAllApplicants);
    ShowCount();
}

void Tfrmluru::Button5Click() {
    // Tested before mayLeaveForm, so a command that cannot run does not make the operator give up
    // unsaved changes.
    if (!moreQueriesHook()) {
        ShowAttention(QStringLiteral("此功能在当前版本中尚不可用"));
        return;
    }
    if (!mayLeaveForm())
        return;
    moreQueriesHook()(*this);
    setBatchEnabled(true);
}

void Tfrmluru::lookupClick(QComboBox* list, const QString& caption) {
    // The subject look-up is narrowed by the type, which TFrmquerymore2 reads from cbbZgzl, so a
    // type has to be chosen first. The majors do not depend on it.
    if (list == cbbRjxk && cbbZgzl->currentText().isEmpty()) {
        ShowAttention(QStringLiteral("请选择资格种类！"));
        return;
    }
    if (!codeListHook()) {
        ShowAttention(QStringLiteral("此功能在当前版本中尚不可用"));
        return;
    }
    codeListHook()(*this, list, caption);
}

void Tfrmluru::setPickedCode(QComboBox* list, const QString& itemText) {
    // The text may be a bare code: the change signal sends it through findInTree, which puts the
    // node's text in its place. enterEdited follows even when the list already showed this text
    // and no signal fired.
    list->setEditText(itemText);
    enterEdited();
}

void Tfrmluru::Image1Click() {
    const QString path = ui::fileDialogs().openFile(QStringLiteral("选择照片"),
                                                    QStringLiteral("jpg图片 (*.jpg *jpeg)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("无法打开文件 ") + path);
    // The photo is shown first and checked afterwards. When checkPic throws or finds the size
    // wrong, setPhoto with nothing takes it away again, so a photo of the wrong size does not stay
    // in photo_ for the next save.
    setPhoto(file.readAll());
    enterEdited();
    bool fits = false;
    try {
        fits = checkPic(path);
    } catch (...) {
        setPhoto({});
        throw;
    }
    if (!fits) {
        setPhoto({});
        ShowAttention(QStringLiteral("图片大小不符合要求\r\r") + QDir::toNativeSeparators(path) +
                      QStringLiteral("\r要求：") + RequiredPhotoText(ReadPhotoSize()));
    }
}

void Tfrmluru::captureClick(bool webcam) {
    if (!captureHook()) {
        ShowAttention(QStringLiteral("此功能在当前版本中尚不可用"));
        return;
    }
    // Whatever "temp.jpg" holds afterwards is this capture's picture.
    const QString temp = AppFile(QStringLiteral("temp.jpg"));
    QFile::remove(temp);
    captureHook()(this, webcam);
    // The old file was removed before the hook ran, so a missing file means that nothing was
    // captured; the photo shown and the buttons then stay as they are.
    QFile file(temp);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("无法打开文件 ") + temp);
    setPhoto(file.readAll());
    enterEdited();
}

void Tfrmluru::batchFlagClick(const QString& flag) {
    if (dm_.bmADOQuery->isEmpty())
        return;
    // The flag is written outside the form, so the list is read again and the applicant shown
    // before is loaded anew. Passing false refreshes the open list instead of replacing a search
    // by the full one.
    BatchSetFlag(dm_, flag);
    ApplicantsChanged(false);
}

void Tfrmluru::Button15Click() {
    if (dm_.bmADOQuery->isEmpty())
        return;
    if (!BatchDelete(dm_))
        return;
    ClearForm();
    ShowAttention(QStringLiteral("数据已经删除！"));
}

// --- list ------------------------------------------------------------------------------------

void Tfrmluru::titleClick(int section) {
    // section is the column's index in the row set, not its place on screen, so it can be used to
    // find the field even after the grid has moved its columns.
    const Dataset* list = dm_.bmADOQuery;
    if (section < 0 || section >= list->columnCount())
        return;
    const QString field = list->columns().at(section);
    auto baseTitle = [](const QString& f) {
        for (const GridColumn& c : kGridColumns)
            if (f.compare(QLatin1String(c.field), Qt::CaseInsensitive) == 0)
                return QString::fromUtf8(c.title);
        return f;
    };
    // The arrow is part of the title, so the plain title of the last sorted column is put back
    // first. A click on 姓名 gives 姓名 ▲ and a second one 姓名 ▼; a click on 档案号 then restores 姓名 and
    // starts with 档案号 ▲.
    if (!sortField_.isEmpty())
        titled_->setTitle(sortField_, baseTitle(sortField_));
    if (field.compare(sortField_, Qt::CaseInsensitive) != 0) {
        sortField_ = field;
        sortAscending_ = true;
    } else {
        sortAscending_ = !sortAscending_;
    }
    titled_->setTitle(field, baseTitle(field) +
                                 (sortAscending_ ? QStringLiteral(" ▲") : QStringLiteral(" ▼")));
    // The order changes in sorted_ alone; the query is not run again and the rows beneath keep
    // their numbers.
    sorted_->sort(section, sortAscending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
    DBGrid1->horizontalHeader()->viewport()->update();
}

QString Tfrmluru::sortTitle(int column) const {
    return titled_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

void Tfrmluru::DBGrid1DblClick() {
    // The wide list takes the place of the form, so the two are switched together. The form is
    // hidden, not cleared, and comes back with its edits.
    wide_ = !wide_;
    formScroll_->setVisible(!wide_);
    applyListWidth();
}

void Tfrmluru::applyListWidth() {
    const int grid = wide_ ? wideWidth_ : listWidth_;
    // The panel gets 2 more than the grid in the normal state: a listWidth_ of 233 makes it 235.
    listPanel->setFixedWidth(wide_ ? grid : grid + 2);
    DBGrid1->setFixedWidth(grid);
}

// --- pickers ---------------------------------------------------------------------------------

QString Tfrmluru::subjectGroup(const QString& typeCode) {
    // The group stands in the rjxk column of the type's own row. A code that finds no row, as when
    // no type is selected, gives an empty group, which sends subjectTree to tvRjxk.
    const RowSet rows =
        dm_.db().query(QStringLiteral("select * from zgzl where id = ?"), {typeCode});
    return rows.isEmpty() ? QString() : rows.value(0, QStringLiteral("rjxk")).toString().trimmed();
}

QTreeWidget* Tfrmluru::subjectTree() {
    // The database is asked at each call, so a text change in cbbRjxk costs a query. ABC and D
    // have trees filled once by buildPickerTrees; another group uses tvRjxk, which cbbZgzlChange
    // fills for the selected type and which therefore must have run first.
    const QString group = subjectGroup(codeOf(cbbZgzl));
    if (group == QLatin1String("ABC"))
        return TreeView1;
    if (group == QLatin1String("D"))
        return TreeView2;
    return tvRjxk;
}

void Tfrmluru::cbbZgzlChange() {
    const QString code = codeOf(cbbZgzl);
    // edtGxyj is open for type 7 alone. For another type it is disabled and emptied, so a text
    // left from an earlier choice does not get into the record.
    const bool university = code == QLatin1String("7");
    lblGxyj->setEnabled(university);
    edtGxyj->setEnabled(university);
    if (!university)
        edtGxyj->clear();
    const QString group = subjectGroup(code);
    // For a group other than ABC the tree gets the entry whose id is the group and its direct
    // children, found by ParentId; deeper levels are not read.
    if (group != QLatin1String("ABC"))
        FillCodeTree(dm_.db().query(QStringLiteral("select * from rjxk where id = ? or ParentId=?"),
                                    {group, group}),
                     tvRjxk);
    else
        FillCodeTree(
            dm_.db().query(QStringLiteral("select * from rjxk where id in ('A','B','C','ABC')")),
            tvRjxk);
    // The subject shown belonged to the type before. A load therefore sets its subject after
    // calling this method, never before.
    cbbRjxk->setEditText(QString());
    markEdited();
}

void Tfrmluru::showTree(QComboBox* list, QTreeWidget* tree) {
    // Below the list and as wide as its entries, but never past the window's edges: a list
    // at the right of the form opens its tree leftwards, one near the bottom above itself.
    const int frame =
        2 * tree->frameWidth() + tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The cast is needed because QTreeWidget's own sizeHintForColumn is protected, while the one
    // declared in QAbstractItemView is public.
    const int entries = static_cast<const QAbstractItemView*>(tree)->sizeHintForColumn(0);
    // The widest of list, 260 and entries wins, up to the width of the window: a list of 120 with
    // entries of 300 and a frame of 20 gives 320.
    const int width = qMin(std::max({list->width(), 260, entries + frame}), this->width());
    const int height = qMin(tree->height(), this->height());
    const QPoint below = list->mapTo(this, QPoint(0, list->height()));
    // In a window 1000 wide, a tree of 320 for a list at 850 moves left to 680. In one 800 high, a
    // tree of 200 below a list ending at 700 would reach 900, so with a list 24 high it opens at
    // 476 instead.
    const int x = qBound(0, below.x(), this->width() - width);
    const int y = below.y() + height <= this->height()
                      ? below.y()
                      : qMax(0, below.y() - list->height() - height);
    tree->setGeometry(x, y, width, height);
    tree->raise();
    tree->show();
    // The focus has to go to the tree, because eventFilter hides it when the focus leaves; without
    // this it would stay open until a node is picked.
    tree->setFocus();
}

void Tfrmluru::findInTree(QComboBox* list, QTreeWidget* tree) {
    // setEditText below fires editTextChanged, which leads back here; the flag ends that second
    // round, or the exchange of texts would call itself again.
    if (finding_)
        return;
    const QString text = list->currentText().trimmed();
    if (text.isEmpty())
        return;
    finding_ = true;
    // The search starts at the first top-level node, so the tree must be filled before a code is
    // set, as Rebuild does ahead of FormShow.
    const QString found = FindTreeNode(tree->topLevelItem(0), text);
    list->setEditText(found);
    finding_ = false;
}

void Tfrmluru::pickNode(QTreeWidget* tree, QTreeWidgetItem* node) {
    if (!node)
        return;
    QComboBox* target = nullptr;
    // Chooses how the pick is reported: true goes to enterEdited, which enables the buttons at
    // once, false to markEdited, which looks at loading_ first.
    bool always = true;
    QString text = node->text(0);
    // What can be picked differs by tree: in tvSxzy a node below the top level, in tvJszw and
    // tvRjxk a node without children, in TreeView1 and TreeView2 anything but the first top-level
    // node. A double click on another node does nothing and leaves the tree open.
    if (tree == tvSxzy) {
        if (!node->parent())
            return;
        target = cbbSxzy;
    } else if (tree == tvJszw || tree == tvRjxk) {
        if (node->childCount() > 0)
            return;
        target = tree == tvJszw ? static_cast<QComboBox*>(cbbJszw) : cbbRjxk;
    } else if (tree == TreeView1 || tree == TreeView2) {
        if (node == tree->topLevelItem(0))
            return;
        target = cbbRjxk;
        always = false;
    } else if (tree == tvSsyx) {
        // The school's name is put together from the top level down without separators: 丙 under 乙
        // under 甲 becomes 甲乙丙.
        for (QTreeWidgetItem* up = node->parent(); up; up = up->parent())
            text.prepend(up->text(0));
        target = cbbByxx;
        always = false;
    }
    if (!target)
        return;
    target->setEditText(text);
    tree->hide();
    target->setFocus();
    if (always)
        enterEdited();
    else
        markEdited();
}

bool Tfrmluru::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut)
        if (auto* tree = qobject_cast<QTreeWidget*>(watched)) {
            // Returning false lets the tree handle the loss of focus itself as well.
            tree->hide();
            return false;
        }
    if (watched == edtSfzh && event->type() == QEvent::FocusOut && !leavingId_) {
        // Leaving the edit for another control of the window, not the window going to the
        // background or a menu opening.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            // edtSfzhExit may open a question, which can move the focus and bring the same event
            // here again; the flag keeps the rule from running inside itself.
            leavingId_ = true;
            guard([&] { edtSfzhExit(); });
            leavingId_ = false;
        }
        return false;
    }
    if (watched == Image1 && event->type() == QEvent::MouseButtonPress) {
        guard([&] { Image1Click(); });
        // The press is used up here and does not reach the label.
        return true;
    }
    // Keys that carry no text, such as the arrows, pass on and still move the selection in a code
    // list.
    if (event->type() == QEvent::KeyPress) {
        auto* combo = qobject_cast<QComboBox*>(watched);
        // Typing never chooses a code: the lists are picked from, not typed into.
        if (combo && codeLists_.contains(combo) &&
            !static_cast<QKeyEvent*>(event)->text().isEmpty())
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// --- the registration command ----------------------------------------------------------------

QWidget* CreateFrmluru(Shell& main) {
    auto* frm = new Tfrmluru(main.dataModule(), &main);
    QWidget* window = main.showChildWindow(frm);
    frm->FormShow();
    // The hook asks the shell for the window at each call instead of keeping frm, so it does
    // nothing when there is none. After a clear, counting and emptying the form is enough;
    // otherwise the lists and trees are filled anew and the current applicant is loaded again.
    setRegistrationRefreshHook([](Shell& m, RegistrationRefresh refresh) {
        Tfrmluru* reg = RegistrationForm(m);
        if (!reg)
            return;
        guard([&] {
            if (refresh == RegistrationRefresh::AfterClear) {
                reg->ShowCount();
                reg->ClearForm();
            } else {
                reg->Rebuild();
                reg->FormShow();
            }
        });
    });
    return window;
}

Tfrmluru* RegistrationForm(const Shell& shell) {
    // The shell's window may be the form itself or a frame around it, so both are tried. Null
    // means there is no registration window, and callers have to test for it.
    QWidget* window = shell.registrationWindow();
    if (auto* form = qobject_cast<Tfrmluru*>(window))
        return form;
    return window ? window->findChild<Tfrmluru*>() : nullptr;
}

} // namespace kel
