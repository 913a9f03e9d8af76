/*
 * Shows the restriction list in a grid and lets the operator add, change and delete entries
 * through an entry area below it. Restrictions does the work on the data; this window moves values
 * between its current entry and the widgets, with loadCurrent in one direction and entry() in the
 * other. Signals of the list drive the rest: a move updates the buttons and, through currentMoved,
 * the entry area. clickedId_ names the entry that a change applies to, and storing_ keeps typed
 * text from being overwritten while an entry is being stored.
 */
#include "admin/TfrmXzk.h"

#include "admin/CodeWidgets.h"
#include "admin/GridColumns.h"
#include "common/Clock.h"
#include "common/SlotGuard.h"
#include "common/TextUtils.h"
#include "data/DatasetModel.h"
#include "data/KelDataModule.h"
#include "data/Session.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace kel {

namespace {

// The reason, xzyy, has no column here, so the operator reads it only in mmoxzyy after choosing an
// entry.
const QVector<GridColumn> kColumns = {
    {"xm", "姓名", 80},
    {"xb", "性别", 30},
    {"mz", "民族", 50},
    {"csrq", "出生日期", 80},
    {"hj", "户籍", 80},
    {"gzdw", "工作单位", 80},
    {"sfzh", "证件号码", 112, "00000000000000000X"},
    {"zjlx", "证件类型", 60},
    {"kssj", "限制开始时间", 80},
    {"cxsj", "持续时间", 60},
    {"zsbh", "证书编号", 80},
};

// The lists hold items of the form code-name, and only the part before the "-" is stored. With
// nothing chosen the index is -1 and the result is a null string.
QString chosenCode(const QComboBox* list) {
    return list->currentIndex() < 0 ? QString()
                                    : TextBefore(QStringLiteral("-"), list->currentText());
}

void selectCode(QComboBox* list, const QString& code) {
    list->setCurrentIndex(FindComboCode(list, code));
}

// Only the first ten characters are parsed, so a stored time part does no harm: "2008-05-01
// 00:00:00" is read as 2008-05-01.
void showDate(QDateEdit* picker, const QString& text) {
    const QDate d = QDate::fromString(text.trimmed().left(10), QStringLiteral("yyyy-MM-dd"));
    if (d.isValid())
        picker->setDate(d);
}

} // namespace

TfrmXzk::TfrmXzk(TkelDataModule& dm, QWidget* parent) : QDialog(parent), restrictions_(dm) {
    setObjectName(QStringLiteral("TfrmXzk"));
    setWindowTitle(QStringLiteral("申请资格限制库管理"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    dbgrdXzk = new QTableView(this);
    dbgrdXzk->setObjectName(QStringLiteral("dbgrdXzk"));
    dbgrdXzk->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgrdXzk->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgrdXzk->setEditTriggers(QAbstractItemView::NoEditTriggers);
    buildEntryArea();

    connect(btnAppend, &QPushButton::clicked, this,
            [this] { guard([this] { btnAppendClick(false); }); });
    connect(btnUpdate, &QPushButton::clicked, this,
            [this] { guard([this] { btnAppendClick(true); }); });
    connect(btnDelete, &QPushButton::clicked, this,
            [this] { guard([this] { btnDeleteClick(); }); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(dbgrdXzk, &QTableView::clicked, this,
            [this](const QModelIndex& index) { guard([&] { dbgrdXzkCellClick(index.row()); }); });
    guard([this] { FormCreate(); });
}

void TfrmXzk::buildEntryArea() {
    auto edit = [this](QLineEdit*& e, const char* name) {
        e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
    };
    auto list = [this](QComboBox*& c, const char* name) {
        c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
    };
    auto date = [this](QDateEdit*& d, const char* name) {
        d = new QDateEdit(clock::today(), this);
        d->setObjectName(QLatin1String(name));
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    };
    auto button = [this](QPushButton*& b, const char* name, const char* caption) {
        b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QLatin1String(name));
        // Qt makes buttons in a dialog autoDefault; without this, Enter in an entry field could
        // press one of them and store or delete an entry.
        b->setAutoDefault(false);
    };
    edit(edtXm, "edtXm");
    edit(edtSfzh, "edtSfzh");
    list(cbbZjlx, "cbbZjlx");
    date(dtpks, "dtpks");
    edit(edtcxsj, "edtcxsj");
    mmoxzyy = new QPlainTextEdit(this);
    mmoxzyy->setObjectName(QStringLiteral("mmoxzyy"));
    mmoxzyy->setFixedHeight(60);
    edit(edtZsbh, "edtZsbh");
    list(cbbXb, "cbbXb");
    list(cbbMz, "cbbMz");
    date(dtCsrq, "dtCsrq");
    edit(edtHj, "edtHj");
    edit(edtGzdw, "edtGzdw");
    button(btnAppend, "btnAppend", "增加");
    button(btnDelete, "btnDelete", "删除");
    button(btnUpdate, "btnUpdate", "修改");
    button(btnClose, "btnClose", "退出");

    auto* area = new QGridLayout;
    // Each col stands for a pair of grid columns, label then field: col 2 puts the label in column
    // 4 and the widget in column 5.
    auto put = [&](int row, int col, const char* label, QWidget* w) {
        area->addWidget(new QLabel(QString::fromUtf8(label), this), row, col * 2);
        area->addWidget(w, row, col * 2 + 1);
    };
    put(0, 0, "姓名", edtXm);
    put(0, 1, "证件号码", edtSfzh);
    put(0, 2, "证件类型", cbbZjlx);
    put(1, 0, "性别", cbbXb);
    put(1, 1, "民族", cbbMz);
    put(1, 2, "出生日期", dtCsrq);
    put(2, 0, "户籍", edtHj);
    put(2, 1, "工作单位", edtGzdw);
    put(2, 2, "证书编号", edtZsbh);
    put(3, 0, "限制开始时间", dtpks);
    put(3, 1, "限制持续时间", edtcxsj);
    area->addWidget(new QLabel(QStringLiteral("限制原因"), this), 4, 0);
    // Spans columns 1 to 5, the full width of the three label and field pairs above.
    area->addWidget(mmoxzyy, 4, 1, 1, 5);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {btnAppend, btnDelete, btnUpdate, btnClose})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dbgrdXzk, 1);
    layout->addLayout(area);
    layout->addLayout(buttons);
    resize(820, 560);
}

void TfrmXzk::FormCreate() {
    // Opened before the signals are connected below, so opening does not load an entry into the
    // entry area.
    Dataset* list = restrictions_.open();
    data_ = new DatasetModel(list, this);
    data_->setReadOnly(true);
    grid_ = new TitledGridModel(list, this);
    grid_->setSourceModel(data_);
    ShowGridColumns(dbgrdXzk, grid_, list, kColumns);
    const QPair<QComboBox*, const char*> lists[] = {
        {cbbXb, "xb"}, {cbbMz, "mz"}, {cbbZjlx, "zjlx"}};
    for (const auto& [combo, table] : lists) {
        combo->addItems(restrictions_.codeItems(QLatin1String(table)));
        // Qt makes the first item added to an empty combo box current, so the choice has to be
        // taken back after filling.
        combo->setCurrentIndex(-1); // nothing chosen until the operator chooses
    }
    // The buttons are set before the entry area is touched. A move needs both steps; a change
    // within the row, handled by rowChanged below, only updates the buttons and leaves the typed
    // text alone.
    connect(list, &Dataset::currentChanged, this, [this] {
        guard([this] {
            DataSource1DataChange();
            currentMoved();
        });
    });
    connect(list, &Dataset::rowChanged, this,
            [this] { guard([this] { DataSource1DataChange(); }); });
    // The grid opens on the list's current entry, highlighted; the entry area stays empty
    // until the operator chooses one.
    new GridCursor(dbgrdXzk, data_);
    // Called directly because the signals report only later changes: this sets the buttons for the
    // entry the list opened on.
    DataSource1DataChange();
}

// The entries made within the lock window around the program start may be changed and
// deleted; older ones stay as they are.
void TfrmXzk::DataSource1DataChange() {
    Dataset* list = restrictions_.list();
    if (list->eof())
        return;
    const bool editable = restrictions_.currentEditable();
    btnUpdate->setEnabled(editable);
    btnDelete->setEnabled(editable);
}

void TfrmXzk::dbgrdXzkCellClick(int row) {
    // Moving the list may already load the entry through currentMoved. The explicit loadCurrent
    // also covers a click on the row that was current before, such as the one highlighted when the
    // window opens.
    data_->setCurrentRow(row);
    loadCurrent();
}

void TfrmXzk::currentMoved() {
    Dataset* list = restrictions_.list();
    // With no entry to stand on, the remembered id is dropped, so a later change cannot be applied
    // to an entry that was left behind. The texts in the entry area stay.
    if (list->currentRow() < 0 || list->eof()) {
        clickedId_.clear();
        return;
    }
    // While storing, only the id follows the list, and the entry area keeps what was typed.
    if (storing_)
        clickedId_ = list->text(QStringLiteral("id"));
    else
        loadCurrent();
}

// Must cover the same fields as entry(): a field read there but not loaded here would carry the
// previous entry's value into the next change.
void TfrmXzk::loadCurrent() {
    Dataset* list = restrictions_.list();
    if (list->currentRow() < 0 || list->eof())
        return;
    clickedId_ = list->text(QStringLiteral("id"));
    edtXm->setText(list->text(QStringLiteral("xm")));
    edtHj->setText(list->text(QStringLiteral("hj")));
    edtGzdw->setText(list->text(QStringLiteral("gzdw")));
    edtSfzh->setText(list->text(QStringLiteral("sfzh")));
    edtcxsj->setText(list->text(QStringLiteral("cxsj")));
    edtZsbh->setText(list->text(QStringLiteral("zsbh")));
    mmoxzyy->setPlainText(list->text(QStringLiteral("xzyy")));
    selectCode(cbbXb, list->text(QStringLiteral("xb")));
    selectCode(cbbMz, list->text(QStringLiteral("mz")));
    selectCode(cbbZjlx, list->text(QStringLiteral("zjlx")));
    showDate(dtCsrq, list->text(QStringLiteral("csrq")));
    showDate(dtpks, list->text(QStringLiteral("kssj")));
}

// Texts are taken as typed, without trimming; a list with nothing chosen gives a null code.
RestrictionEntry TfrmXzk::entry() const {
    RestrictionEntry e;
    e.xm = edtXm->text();
    e.sfzh = edtSfzh->text();
    e.zjlx = chosenCode(cbbZjlx);
    e.kssj = dtpks->date();
    e.cxsj = edtcxsj->text();
    e.xzyy = mmoxzyy->toPlainText();
    e.zsbh = edtZsbh->text();
    e.xb = chosenCode(cbbXb);
    e.mz = chosenCode(cbbMz);
    e.csrq = dtCsrq->date();
    e.hj = edtHj->text();
    e.gzdw = edtGzdw->text();
    return e;
}

void TfrmXzk::btnAppendClick(bool update) {
    // The entry area holds what the operator typed: the row stored (or the one found
    // already listed) becomes the entry acted on without overwriting it.
    const RestrictionEntry typed = entry();
    // A copy, because currentMoved may assign or clear clickedId_ while the list moves during
    // storing. It is empty as long as no entry has been chosen.
    const QString id = clickedId_;
    storing_ = true;
    // The destructor resets storing_ on an exception too; if the flag stayed set, later moves in
    // the list would no longer fill the entry area.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{storing_};
    if (update)
        restrictions_.change(id, typed);
    else
        restrictions_.add(typed);
}

void TfrmXzk::btnDeleteClick() {
    // Works on the list's current entry, not on clickedId_. storing_ is false here, so if the list
    // moves to another entry, that entry is loaded into the entry area.
    restrictions_.deleteCurrent();
}

void ShowfrmXzk(QWidget* parent) {
    TfrmXzk window(EnsureDataModule(), parent);
    window.exec();
}

} // namespace kel
