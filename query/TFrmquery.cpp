/*
 * Runs the modal window in which applicants are searched, gathered in a second list and handed to
 * a print or export. The constructor builds the widgets, connects them, loads the code lists and
 * then arranges the buttons for the mode, which later calls read back from the window caption.
 * Searches fill ListBox1, moveEntries carries rows between it and ListBox2, and the actions work
 * on ListBox2. An action stages the chosen ids in the database under the writer lock staging_, and
 * a scope guard in the code that started it gives the lock up at the end, also when an exception
 * ends it.
 */
#include "query/TFrmquery.h"

#include "admin/CodeWidgets.h"
#include "admin/DepartmentTreeWidget.h"
#include "common/Messages.h"
#include "common/QtServices.h"
#include "common/SlotGuard.h"
#include "common/TextUtils.h"
#include "data/KelDataModule.h"
#include "query/ApplicantList.h"
#include "query/RosterExport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTreeWidget>

namespace kel {

// The gauge and the progress label of the window; the label shows while a text is set.
class TFrmquery::GaugeProgress : public QtProgress {
public:
    GaugeProgress(QProgressBar* gauge, QLabel* label) : QtProgress(gauge, label), label_(label) {
        // The timer must run before the first keepAlive, because elapsed() of a timer that was
        // never started is undefined.
        sincePainted_.start();
    }
    void setText(const QString& text) override {
        QtProgress::setText(text);
        label_->show();
        // repaint draws at once instead of queuing a paint event, so the text is visible even when
        // the work that follows does not return to the event loop for a while.
        label_->repaint();
    }
    // The window is painted and answers a few dozen times a second; painting the whole window
    // for each of 10,000 entries would take longer than the work itself.
    void keepAlive() override {
        // At most one pass in 40 ms, which is about 25 a second: a call 15 ms after the last pass
        // returns here, one after 41 ms goes through.
        if (sincePainted_.elapsed() < 40)
            return;
        QtProgress::keepAlive();
        // Restarted after the base call, so the time spent painting does not count towards the
        // next 40 ms.
        sincePainted_.restart();
    }

private:
    QLabel* label_;
    QElapsedTimer sincePainted_;
};

namespace {

const QString kUnavailable = QStringLiteral("此功能在当前版本中尚不可用");

// Returns the pointer with its own type, so a widget can be created, named and assigned in one
// expression.
template <typename W> W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

QPushButton* button(QWidget* parent, const char* name, const char* caption, int x, int y, int w,
                    int h = 28) {
    auto* b = named(new QPushButton(QString::fromUtf8(caption), parent), name);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in one of the
    // criteria inputs would then click one of them.
    b->setAutoDefault(false);
    b->setGeometry(x, y, w, h);
    return b;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, int x, int y, int w) {
    auto* l = named(new QLabel(text, parent), name);
    l->setGeometry(x, y, w, 20);
    return l;
}

QString countText(int n) {
    return QStringLiteral("人数：") + QString::number(n);
}

QString fieldCountText(int n) {
    return QStringLiteral("字段数：") + QString::number(n);
}

} // namespace

TFrmquery::TFrmquery(TkelDataModule& dm, QueryMode mode, QWidget* parent)
    : QDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("TFrmquery"));
    // The caption is more than a title: exportMode and the searches derive the mode from it, so it
    // has to be set before applyMode runs and must not be changed while the window lives.
    setWindowTitle(captionOfQueryMode(mode));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(1012, 592);
    // The widget pointers have no value until the four build methods have run. connectAll uses
    // them all, and FormCreate fills lists and sets the roster buttons, so neither can move
    // further up.
    buildLists();
    buildCriteria();
    buildRoster();
    buildButtons();
    connectAll();
    FormCreate();
    applyMode();
    // Needs Gauge1 and Label3 from buildButtons. route_ keeps a pointer to this object and is
    // declared after progress_, so it is destroyed first; swapping the two members would leave it
    // pointing to a freed object.
    progress_ = std::make_unique<GaugeProgress>(Gauge1, Label3);
    // While the window is open the exports that work on its lists show their progress here.
    route_ = std::make_unique<ui::ProgressScope>(progress_.get());
    // Registered last, so that code reaching the window through openQueryWindow finds it fully
    // built.
    setOpenQueryWindow(this);
}

// Defined here and not in the header because unique_ptr needs the complete GaugeProgress to delete
// it.
TFrmquery::~TFrmquery() {
    // Clears the link only if it still names this window, so the registration of another window is
    // left alone.
    if (openQueryWindow() == this)
        setOpenQueryWindow(nullptr);
}

void TFrmquery::buildLists() {
    Label1 = label(this, "Label1", countText(0), 8, 6, 300);
    ListBox1 = named(new ApplicantListView(this), "ListBox1");
    ListBox1->setGeometry(8, 28, 360, 270);
    Label2 = label(this, "Label2", countText(0), 456, 6, 300);
    ListBox2 = named(new ApplicantListView(this), "ListBox2");
    ListBox2->setGeometry(456, 28, 360, 270);
    ListBox1->setPartner(ListBox2);
    ListBox2->setPartner(ListBox1);
    Button2 = button(this, "Button2", "全选", 8, 304, 70);
    Button3 = button(this, "Button3", "反选", 84, 304, 70);
    Button16 = button(this, "Button16", "全选", 456, 304, 70);
    Button17 = button(this, "Button17", "反选", 532, 304, 70);
    Button5 = button(this, "Button5", ">>", 376, 90, 72);
    Button6 = button(this, "Button6", "<<", 376, 126, 72);
    Button7 = button(this, "Button7", "重置", 376, 162, 72);
    Button23 = button(this, "Button23", "清空列表", 376, 198, 72);
}

void TFrmquery::buildCriteria() {
    GroupBox1 = named(new QGroupBox(QStringLiteral("查询"), this), "GroupBox1");
    GroupBox1->setGeometry(8, 338, 808, 188);
    // The criteria form a grid of three columns, 266 pixels apart, and three rows, 40 apart.
    // Column 2, row 2 puts the box at x 544, y 106 of the group and its input at x 626, which ends
    // at 792 within the group's 808.
    const auto check = [&](const char* name, const char* caption, int column, int row) {
        auto* c = named(new QCheckBox(QString::fromUtf8(caption), GroupBox1), name);
        c->setGeometry(12 + column * 266, 26 + row * 40, 80, 24);
        return c;
    };
    const auto place = [&](QWidget* input, int column, int row) {
        input->setGeometry(94 + column * 266, 26 + row * 40, 166, 26);
        // Inputs start disabled to match their unchecked boxes; from then on checkChanged keeps
        // the two in step.
        input->setEnabled(false);
    };
    chkXm = check("chkXm", "姓名", 0, 0);
    chkSfzh = check("chkSfzh", "证件号码", 1, 0);
    chkZgzl = check("chkZgzl", "资格种类", 2, 0);
    chkZsbh = check("chkZsbh", "证书编号", 0, 1);
    chkGzdw = check("chkGzdw", "工作单位", 1, 1);
    chkByxx = check("chkByxx", "毕业院校", 2, 1);
    chkSxzy = check("chkSxzy", "所学专业", 0, 2);
    chkState = check("chkState", "数据状态", 1, 2);
    chkCjdw = check("chkCjdw", "采集单位", 2, 2);
    Edit1 = named(new QLineEdit(GroupBox1), "Edit1");
    Edit1->setMaxLength(30);
    Edit2 = named(new QLineEdit(GroupBox1), "Edit2");
    Edit2->setMaxLength(18);
    Edit3 = named(new QLineEdit(GroupBox1), "Edit3");
    Edit3->setMaxLength(18);
    Edit4 = named(new QLineEdit(GroupBox1), "Edit4");
    Edit4->setMaxLength(18);
    CbbZgzl = named(new QComboBox(GroupBox1), "CbbZgzl");
    cbbByxx = named(new PickerCombo(GroupBox1), "cbbByxx");
    cbbByxx->setEditable(true);
    // Text typed by the operator serves as the criterion as it stands; Enter must not add it to
    // the list as a new item.
    cbbByxx->setInsertPolicy(QComboBox::NoInsert);
    cbbSxzy = named(new PickerCombo(GroupBox1), "cbbSxzy");
    cbbSxzy->setEditable(true);
    cbbSxzy->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1 = named(new QComboBox(GroupBox1), "ComboBox1");
    // The collection unit may be left empty: that finds the applicants without one.
    ComboBox2 = named(new QComboBox(GroupBox1), "ComboBox2");
    ComboBox2->setEditable(true);
    ComboBox2->setInsertPolicy(QComboBox::NoInsert);
    place(Edit1, 0, 0);
    place(Edit2, 1, 0);
    place(CbbZgzl, 2, 0);
    place(Edit3, 0, 1);
    place(Edit4, 1, 1);
    place(cbbByxx, 2, 1);
    place(cbbSxzy, 0, 2);
    place(ComboBox1, 1, 2);
    place(ComboBox2, 2, 2);
    // The casts give the braced list a single element type; without them the loop would not
    // compile, as PickerCombo and QComboBox pointers differ.
    for (QComboBox* c : {CbbZgzl, static_cast<QComboBox*>(cbbByxx),
                         static_cast<QComboBox*>(cbbSxzy), ComboBox1, ComboBox2})
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    for (QWidget* input : std::initializer_list<QWidget*>{Edit1, Edit2, Edit3, Edit4, CbbZgzl,
                                                          cbbByxx, cbbSxzy, ComboBox1, ComboBox2}) {
        QPalette p = input->palette();
        // A disabled input gets the button colour as its background, so that the criteria not in
        // use can be told at a glance.
        p.setColor(QPalette::Disabled, QPalette::Base, p.color(QPalette::Button));
        input->setPalette(p);
    }
    Button14 = button(GroupBox1, "Button14", "查询", 700, 146, 96);

    // The pickers drop down over the window.
    const auto tree = [&](const char* name, int height) {
        auto* t = named(new QTreeWidget(this), name);
        t->setHeaderHidden(true);
        t->setColumnCount(1);
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->setFixedHeight(height);
        t->hide();
        // eventFilter hides the tree as soon as it loses the focus, which makes it close like the
        // popup of a combo box.
        t->installEventFilter(this);
        return t;
    };
    tvSxzy = tree("tvSxzy", 123);
    tvSsyx = tree("tvSsyx", 150);
}

// These widgets take the place of the criteria group, whose area they overlap. They stay hidden
// until Button20Click swaps the two.
void TFrmquery::buildRoster() {
    Label4 = label(this, "Label4", fieldCountText(0), 8, 336, 200);
    Label5 = label(this, "Label5", fieldCountText(0), 284, 336, 260);
    ListBox3 = named(new QListWidget(this), "ListBox3");
    ListBox3->setGeometry(8, 358, 200, 190);
    ListBox4 = named(new QListWidget(this), "ListBox4");
    ListBox4->setGeometry(284, 358, 200, 190);
    for (QListWidget* l : {ListBox3, ListBox4})
        l->setSelectionMode(QAbstractItemView::SingleSelection);
    Button18 = button(this, "Button18", ">", 216, 372, 60);
    Button21 = button(this, "Button21", ">>", 216, 408, 60);
    Button19 = button(this, "Button19", "<", 216, 444, 60);
    Button22 = button(this, "Button22", "<<", 216, 480, 60);
    Button25 = button(this, "Button25", "上移", 492, 400, 70);
    Button26 = button(this, "Button26", "下移", 492, 436, 70);
    for (QWidget* w :
         std::initializer_list<QWidget*>{Label4, Label5, ListBox3, ListBox4, Button18, Button19,
                                         Button21, Button22, Button25, Button26})
        w->hide();
}

// The positions serve both modes and overlap at first: Button8 covers x 824 to 1004 at y 120,
// Button11 x 888 to 1004 at the same height. applyMode hides one or the other.
void TFrmquery::buildButtons() {
    Button1 = button(this, "Button1", "全部数据", 824, 28, 180);
    Button4 = button(this, "Button4", "高级查询", 824, 64, 180);
    Button8 = button(this, "Button8", "导出网络版上传文件", 824, 120, 180);
    Button9 = button(this, "Button9", "导出单机版合并文件", 824, 156, 180);
    Button10 = button(this, "Button10", "导出花名册", 824, 192, 180);
    Button20 = button(this, "Button20", "选择导出花名册字段", 824, 228, 180);
    Button11 = button(this, "Button11", "打印", 888, 120, 116);
    Button12 = button(this, "Button12", "打印设计", 888, 156, 116);
    Button13 = button(this, "Button13", "返回", 904, 552, 100);
    Gauge1 = named(new QProgressBar(this), "Gauge1");
    Gauge1->setGeometry(8, 560, 808, 20);
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    Gauge1->setTextVisible(true);
    Label3 = label(this, "Label3", QString(), 16, 534, 500);
    Label3->hide();
}

void TFrmquery::connectAll() {
    // The handler is copied into the connected lambda, because the parameter is gone by the time
    // of the click.
    const auto on = [this](QPushButton* b, auto handler) {
        connect(b, &QPushButton::clicked, this, [handler] { guard(handler); });
    };
    on(Button1, [this] { Button1Click(); });
    on(Button2, [this] { ListBox1->selectAll(); });
    on(Button3, [this] { ListBox1->invertSelection(); });
    on(Button16, [this] { ListBox2->selectAll(); });
    on(Button17, [this] { ListBox2->invertSelection(); });
    on(Button5, [this] { moveEntries(ListBox1, ListBox2); });
    on(Button6, [this] { moveEntries(ListBox2, ListBox1); });
    on(Button7, [this] { Button7Click(); });
    on(Button23, [this] { Button23Click(); });
    on(Button14, [this] { Button14Click(); });
    on(Button20, [this] { Button20Click(); });
    on(Button10, [this] { Button10Click(); });
    on(Button4, [this] { runAction(QueryAction::AdvancedQuery); });
    on(Button8, [this] { runAction(QueryAction::UploadPackage); });
    on(Button9, [this] { runAction(QueryAction::MergeDatabase); });
    on(Button11, [this] { runAction(QueryAction::Print); });
    on(Button12, [this] { runAction(QueryAction::PrintDesign); });
    on(Button13, [this] { reject(); });
    // The first flag gives the direction, true towards ListBox4; the second says whether the whole
    // list moves or just the selected field.
    on(Button18, [this] { moveField(true, false); });
    on(Button21, [this] { moveField(true, true); });
    on(Button19, [this] { moveField(false, false); });
    on(Button22, [this] { moveField(false, true); });
    on(Button25, [this] { shiftField(-1); });
    on(Button26, [this] { shiftField(1); });
    // The list that receives the drop sends the signal, so a drop on ListBox2 moves rows out of
    // ListBox1, the same as Button5.
    connect(ListBox2, &ApplicantListView::droppedFromPartner, this,
            [this] { guard([&] { moveEntries(ListBox1, ListBox2); }); });
    connect(ListBox1, &ApplicantListView::droppedFromPartner, this,
            [this] { guard([&] { moveEntries(ListBox2, ListBox1); }); });

    const std::pair<QCheckBox*, QWidget*> inputs[] = {
        {chkXm, Edit1},     {chkSfzh, Edit2},      {chkZgzl, CbbZgzl},
        {chkZsbh, Edit3},   {chkGzdw, Edit4},      {chkByxx, cbbByxx},
        {chkSxzy, cbbSxzy}, {chkState, ComboBox1}, {chkCjdw, ComboBox2},
    };
    // The init captures copy the pointers under their own names, since a structured binding cannot
    // be captured directly before C++20.
    for (const auto& [box, input] : inputs)
        connect(box, &QCheckBox::toggled, this,
                [this, box = box, input = input] { checkChanged(box, input); });

    // The tree of majors was filled once in FormCreate and is just shown here, unlike the
    // department tree below.
    connect(cbbSxzy, &PickerCombo::dropDown, this, [this] { showTree(cbbSxzy, tvSxzy); });
    connect(cbbByxx, &PickerCombo::dropDown, this, [this] {
        guard([&] {
            // The department list is read anew each time; a faulty line is reported and the
            // schools read before it can still be picked.
            const QString levelError = LoadDepartmentTree(tvSsyx);
            if (!levelError.isEmpty())
                ShowError(levelError);
            showTree(cbbByxx, tvSsyx);
        });
    });
    for (QTreeWidget* t : {tvSxzy, tvSsyx})
        connect(t, &QTreeWidget::itemDoubleClicked, this,
                [this, t](QTreeWidgetItem* node) { guard([&] { pickNode(t, node); }); });
    // A field picked in one roster list, by the mouse or by keys, is the one "上移" and "下移"
    // move: picking in one list clears the other's pick.
    for (auto [list, other] : {std::pair{ListBox3, ListBox4}, std::pair{ListBox4, ListBox3}})
        connect(list, &QListWidget::itemSelectionChanged, this, [list, other] {
            // Clearing the other list sends its own selection signal, now with nothing selected.
            // This test ends the exchange there; without it the two lists would clear each other
            // and no pick would last.
            if (!list->selectedItems().isEmpty())
                other->clearSelection();
        });
}

void TFrmquery::FormCreate() {
    Database& db = dm_.db();
    // Items read "id-name", both parts trimmed: id 2 with name X becomes "2-X". criteria() passes
    // on this whole text, so its form must suit buildCriteriaQuery.
    const auto fill = [&](QComboBox* list, const QString& sql) {
        Statement st = db.prepare(sql);
        while (st.step())
            list->addItem(st.column(0).toString().trimmed() + QLatin1Char('-') +
                          st.column(1).toString().trimmed());
        // The first item added to an empty combo box becomes the current one; -1 takes that back,
        // so no value is preselected.
        list->setCurrentIndex(-1);
    };
    fill(CbbZgzl, QStringLiteral("select id, name from zgzl order by id"));
    fill(ComboBox1, QStringLiteral("select id, name from state order by id"));
    Statement units = db.prepare(QStringLiteral("select cjdw from cjdw"));
    while (units.step())
        ComboBox2->addItem(units.column(0).toString().trimmed());
    ComboBox2->setCurrentIndex(-1);
    ComboBox2->setEditText(QString());
    FillCodeTree(db.query(QStringLiteral("select * from sxzy order by id")), tvSxzy);
    // Loaded once for the life of the window and passed to each read of entries, so later changes
    // to these tables do not show until the window is opened again.
    lookups_ = EntryLookups::load(db);
    ListBox3->addItems(rosterFieldLabels());
    updateFieldButtons();
    setScrollWidth();
}

void TFrmquery::applyMode() {
    if (exportMode()) {
        for (QWidget* w : {Button10, Button11, Button12})
            w->hide();
        // In export mode Button10 stays hidden until this button has switched to the roster
        // fields.
        Button20->setGeometry(888, 498, 116, Button20->height());
    } else {
        for (QWidget* w : {Button8, Button9, Button10, Button20})
            w->hide();
        Button11->move(824, Button11->y());
        Button12->move(824, Button12->y());
        Button13->move(824, Button13->y());
    }
}

void TFrmquery::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (windowTitle() == QStringLiteral("证书打印")) {
        // Certificates are printed for issued applicants only: the state is fixed.
        chkState->setEnabled(false);
        // Index 3 is the fourth state in id order, as FormCreate loaded them. The test leaves the
        // choice empty when the table has fewer than four rows.
        if (ComboBox1->count() > 3)
            ComboBox1->setCurrentIndex(3);
    }
}

bool TFrmquery::exportMode() const {
    return queryModeOfCaption(windowTitle()) == QueryMode::Export;
}

QueryCriteria TFrmquery::criteria() const {
    QueryCriteria c;
    // An unchecked box gives no value, a checked one gives its text even when that is empty. The
    // two differ in meaning: no unit means any unit, while an empty unit asks for applicants
    // without one.
    const auto take = [](const QCheckBox* box, const QString& text) {
        return box->isChecked() ? std::optional<QString>(text) : std::nullopt;
    };
    c.name = take(chkXm, Edit1->text());
    c.sfzh = take(chkSfzh, Edit2->text());
    c.zgzl = take(chkZgzl, CbbZgzl->currentText());
    c.zsbh = take(chkZsbh, Edit3->text());
    c.gzdw = take(chkGzdw, Edit4->text());
    c.byxx = take(chkByxx, cbbByxx->currentText());
    c.sxzy = take(chkSxzy, cbbSxzy->currentText());
    c.state = take(chkState, ComboBox1->currentText());
    c.unit = take(chkCjdw, ComboBox2->currentText());
    return c;
}

void TFrmquery::Button1Click() {
    // The rows are read before either list is touched, so a failing read leaves both lists as they
    // were.
    QVector<ApplicantEntry> entries =
        readAllEntries(dm_.db(), dm_.secondReader(), queryModeOfCaption(windowTitle()), lookups_);
    ListBox2->applicants()->clear();
    ListBox1->applicants()->setEntries(std::move(entries));
    setScrollWidth();
    showCounts();
}

void TFrmquery::Button14Click() {
    const CriteriaQuery q = buildCriteriaQuery(queryModeOfCaption(windowTitle()), criteria());
    // A refusal carries the text for the operator; the query is then not run and the lists keep
    // their contents.
    if (!q.refusal.isEmpty()) {
        ShowPrompt(q.refusal);
        return;
    }
    const QVector<ApplicantEntry> found =
        readEntries(dm_.db(), q.statement, lookups_, EntryShape::Query);
    // Queries add to what earlier ones found.
    ListBox1->applicants()->append(found);
    setScrollWidth();
    // The first number is the row count of the whole list after the append, the second counts just
    // the rows this query returned.
    Label1->setText(
        QStringLiteral("总人数：") + QString::number(ListBox1->applicants()->rowCount()) +
        QStringLiteral("   本次查询出") + QString::number(found.size()) + QStringLiteral("人"));
    Label2->setText(countText(0));
}

void TFrmquery::showAdvancedQueryRows(const QString& statement, const QVariantList& values) {
    // Replaces the contents of both lists, unlike Button14Click, which appends. As in
    // Button1Click, the read comes first so that an error costs no rows.
    QVector<ApplicantEntry> entries =
        readEntries(dm_.db(), {statement, values}, lookups_, EntryShape::Advanced);
    ListBox2->applicants()->clear();
    ListBox1->applicants()->setEntries(std::move(entries));
    setScrollWidth();
    Label1->setText(countText(ListBox1->applicants()->rowCount()));
    Label2->setText(countText(0));
}

void TFrmquery::moveEntries(ApplicantListView* from, ApplicantListView* to) {
    // takeMarked removes the rows from the source and returns them, so a row is never in both
    // lists through a move. With nothing marked, both lists stay as they are.
    to->applicants()->append(from->applicants()->takeMarked(from->selectedMarks()));
    showCounts();
}

// Puts the chosen rows back into ListBox1 without a new query; rows dropped by Button23Click do
// not return.
void TFrmquery::Button7Click() {
    ListBox2->selectAll();
    moveEntries(ListBox2, ListBox1);
}

void TFrmquery::Button23Click() {
    ListBox1->applicants()->clear();
    ListBox2->applicants()->clear();
    showCounts();
}

void TFrmquery::showCounts() {
    Label1->setText(countText(ListBox1->applicants()->rowCount()));
    Label2->setText(countText(ListBox2->applicants()->rowCount()));
}

// Measures the widest text of ListBox1 plus 50 pixels and gives both lists that item size: a text
// of 400 pixels makes items 450 wide. It has to be called after rows are read into ListBox1, or
// the width is that of the old rows.
void TFrmquery::setScrollWidth() {
    const int width = widestEntry(ListBox1->applicants()->entries(), ListBox1->fontMetrics()) + 50;
    const QSize item(width, ListBox1->fontMetrics().height() + 2);
    ListBox1->applicants()->setItemSize(item);
    ListBox2->applicants()->setItemSize(item);
}

int TFrmquery::chosenCount() const {
    return ListBox2->applicants()->rowCount();
}

QStringList TFrmquery::chosenIds() const {
    QStringList ids;
    ids.reserve(chosenCount());
    for (const ApplicantEntry& e : ListBox2->applicants()->entries())
        ids << e.id;
    return ids;
}

int TFrmquery::stageChosenApplicants() {
    // The lock is taken before the staged set is written, and a second staging within the same
    // action reuses it. It is not given up here: the caller has yet to read the set, and runAction
    // or Button10Click resets staging_ at the end.
    if (!staging_.holds())
        staging_ = dm_.db().lockForWriting();
    return StageApplicants(dm_.db(), chosenIds(), *progress_);
}

void TFrmquery::showProgressText(const QString& text) {
    Label3->setText(text);
    Label3->show();
    Label3->repaint();
}

void TFrmquery::hideProgressText() {
    Label3->hide();
}

void TFrmquery::runAction(QueryAction action) {
    const QueryActionHandler handler = queryAction(action);
    if (!handler) {
        ShowAttention(kUnavailable);
        return;
    }
    // The window keeps painting while an export or a print runs: none can be started twice,
    // nor the roster mode switched on ("选择导出花名册字段"). Its progress text goes with it.
    QVector<std::pair<QPushButton*, bool>> held;
    for (QPushButton* b : {Button8, Button9, Button10, Button11, Button12, Button20}) {
        held.append({b, b->isEnabled()});
        b->setEnabled(false);
    }
    // Runs on a normal return and on an exception alike. It refers to held, which is declared
    // earlier and therefore outlives it.
    const auto restore = qScopeGuard([&] {
        for (const auto& [button, enabled] : held)
            button->setEnabled(enabled);
        hideProgressText();
        // Assigning an empty lock gives up the one stageChosenApplicants may have taken; if
        // nothing was staged, there is none to give up.
        staging_ = WriterLock();
    });
    handler(*this);
}

// Switches to the roster fields for the rest of the window's life; the button hides itself too, so
// this runs once.
void TFrmquery::Button20Click() {
    for (QWidget* w : std::initializer_list<QWidget*>{Button11, Button12, Button20, GroupBox1})
        w->hide();
    // The roster lists reach down to y 548, and the progress label at y 534 would lie across them,
    // so it moves to x 545, right of ListBox4. The gauge now spans x 535 to 895 and ends before
    // Button13 at 904.
    Gauge1->setGeometry(535, Gauge1->y(), 360, Gauge1->height());
    Label3->move(545, Label3->y());
    for (QWidget* w :
         std::initializer_list<QWidget*>{Button10, Button18, Button19, Button21, Button22, Button25,
                                         Button26, ListBox3, ListBox4, Label4, Label5})
        w->show();
    Label4->setText(fieldCountText(ListBox3->count()));
    Label5->setText(fieldCountText(ListBox4->count()));
}

void TFrmquery::Button10Click() {
    if (chosenCount() == 0)
        return;
    // The export buttons stay disabled until the export is over, whatever its end.
    struct Busy {
        // Works through its destructor, so the buttons come back after an exception as well.
        QList<QPushButton*> buttons;
        QLabel* text;
        ~Busy() {
            for (QPushButton* b : buttons)
                b->setEnabled(true);
            text->hide();
        }
    } busy{{Button8, Button9, Button10}, Label3};
    // Declared after busy and thus destroyed before it: the lock is given up first, and only then
    // can the next export be started.
    const auto unstage = qScopeGuard([this] { staging_ = WriterLock(); });
    for (QPushButton* b : busy.buttons)
        b->setEnabled(false);
    showProgressText(QStringLiteral("正在准备导出数据，请稍候......"));
    // Must come before ExportRosterFields, whose statement takes its applicants from the staged
    // set.
    stageChosenApplicants();
    QStringList fields;
    // The order of ListBox4 is the order of the columns. An empty list still gives a roster, with
    // the name as its one column.
    for (int i = 0; i < ListBox4->count(); ++i)
        fields << ListBox4->item(i)->text();
    ExportRosterFields(dm_, fields);
}

void TFrmquery::moveField(bool toChosen, bool all) {
    QListWidget* from = toChosen ? ListBox3 : ListBox4;
    QListWidget* to = toChosen ? ListBox4 : ListBox3;
    if (all) {
        // Taking the first item each time keeps the order, and the fields land behind those
        // already in the target. takeItem hands over ownership and addItem passes it to the other
        // list.
        while (from->count() > 0)
            to->addItem(from->takeItem(0));
    } else {
        const QList<QListWidgetItem*> selected = from->selectedItems();
        if (!selected.isEmpty())
            to->addItem(from->takeItem(from->row(selected.first())));
    }
    // Taking an item can leave its neighbour selected; clearing both lists keeps "上移" and "下移"
    // from moving a field nobody picked.
    from->clearSelection();
    to->clearSelection();
    updateFieldButtons();
}

void TFrmquery::updateFieldButtons() {
    const bool available = ListBox3->count() > 0;
    const bool chosen = ListBox4->count() > 0;
    Button18->setEnabled(available);
    Button21->setEnabled(available);
    Button19->setEnabled(chosen);
    Button22->setEnabled(chosen);
    // Writing the counts also removes a note that shiftField left in these labels.
    Label4->setText(fieldCountText(ListBox3->count()));
    Label5->setText(fieldCountText(ListBox4->count()));
}

void TFrmquery::shiftField(int by) {
    // The chosen list's field when one is selected, else the available list's.
    QListWidget* list = ListBox4;
    QLabel* note = Label5;
    if (ListBox4->selectedItems().isEmpty()) {
        list = ListBox3;
        note = Label4;
    }
    const QList<QListWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty())
        return;
    const int row = list->row(selected.first());
    // With three fields, row 0 moved by -1 gives -1 and the note for the top, row 2 moved by 1
    // gives 3 and the note for the end. In both cases the list stays unchanged.
    const int target = row + by;
    if (target < 0) {
        note->setText(QStringLiteral("已经到顶,不能再上移了!"));
        return;
    }
    if (target >= list->count()) {
        note->setText(QStringLiteral("已经到尾，不能再下移了!"));
        return;
    }
    // target still fits after the removal: row 1 of three moved down has target 2, the end of the
    // two that remain, so insertItem puts it last.
    QListWidgetItem* item = list->takeItem(row);
    list->insertItem(target, item);
    // The removal dropped the selection; selecting the field again lets repeated clicks carry it
    // further.
    list->setCurrentItem(item);
    item->setSelected(true);
    note->setText(fieldCountText(list->count()));
}

void TFrmquery::checkChanged(QCheckBox* box, QWidget* input) {
    // The text stays in the input when its box is unchecked; criteria() skips it, and checking the
    // box brings it back.
    input->setEnabled(box->isChecked());
}

void TFrmquery::showTree(QComboBox* list, QTreeWidget* tree) {
    const QPoint below = list->mapTo(this, QPoint(0, list->height()));
    // The tree for cbbSxzy would start at y 470 and, being 123 high, end at 593, just beyond the
    // window's 592, so it opens above at 444 - 123 = 321. The one for cbbByxx runs from 430 to 580
    // and stays below.
    int top = below.y();
    // A tree that would leave the window opens above its list.
    if (top + tree->height() > height())
        top = list->mapTo(this, QPoint(0, 0)).y() - tree->height();
    tree->setGeometry(below.x(), top, qMax(list->width(), 260), tree->height());
    tree->raise();
    tree->show();
    // The focus is what closes the tree later: without it no FocusOut would reach eventFilter. It
    // is set after show, as a hidden widget cannot take it.
    tree->setFocus();
}

void TFrmquery::pickNode(QTreeWidget* tree, QTreeWidgetItem* node) {
    if (!node)
        return;
    if (tree == tvSxzy) {
        // Only a leaf is a major one can have studied.
        if (node->childCount() > 0)
            return;
        cbbSxzy->setEditText(node->text(0));
        tree->hide();
        cbbSxzy->setFocus();
    } else if (tree == tvSsyx) {
        // Joins the names from the root down to the picked node without a separator: C under B
        // under A gives "ABC". A node on any level can be picked, unlike in the tree of majors.
        QString text = node->text(0);
        for (QTreeWidgetItem* up = node->parent(); up; up = up->parent())
            text.prepend(up->text(0));
        cbbByxx->setEditText(text);
        tree->hide();
        cbbByxx->setFocus();
    }
}

bool TFrmquery::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && (watched == tvSxzy || watched == tvSsyx))
        static_cast<QWidget*>(watched)->hide();
    // The event is passed on to the base class, so the tree still handles its own loss of focus.
    return QDialog::eventFilter(watched, event);
}

void ShowFrmquery(TkelDataModule& dm, QueryMode mode, QWidget* parent) {
    // Lives on the stack: exec returns when the dialog is closed, and the destructor then removes
    // the window from openQueryWindow.
    TFrmquery window(dm, mode, parent);
    window.exec();
}

} // namespace kel
