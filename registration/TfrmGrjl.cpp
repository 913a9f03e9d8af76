/*
 * Lists the work-history rows of one applicant and lets the operator add, change and delete them
 * through five edits below the grid. The constructor opens the rows, which the grid's models, the
 * edits and the save calls then share. A move of the current row fills the edits through
 * currentChanged, while append and update hold saving_ so that the typed text survives a move
 * caused by their own write. Esc and Button4 leave through workHistoryMayClose, and ShowfrmGrjl
 * checks that the applicant exists before it builds a window.
 */
#include "registration/TfrmGrjl.h"

#include "admin/GridColumns.h"
#include "common/SlotGuard.h"
#include "data/DatasetModel.h"
#include "data/KelDataModule.h"
#include "data/Session.h"
#include "registration/WorkHistory.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace kel {

namespace {

// Field, title and width of the visible columns, from left to right. The header texts and
// buildGrid both read this table, so a new column needs just one entry here.
const GridColumn kColumns[] = {
    {"qsj", "开始时间", 99}, {"zsj", "终止时间", 95}, {"dw", "单位", 166},
    {"zw", "职务", 97},      {"zmr", "证明人", 110},
};

// The grid shows the operator's column titles instead of the column names.
class TitledModel : public QIdentityProxyModel {
public:
    TitledModel(Dataset* rows, QObject* parent) : QIdentityProxyModel(parent), rows_(rows) {}
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        // The section is the column's index in the row set, not its place on screen, so the titles
        // stay right after buildGrid has moved the columns. A column without an entry gets the
        // base class's heading.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            for (const GridColumn& c : kColumns)
                if (rows_->columnIndex(QLatin1String(c.field)) == section)
                    return QString::fromUtf8(c.title);
        if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

private:
    Dataset* rows_;
};

QLineEdit* namedEdit(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

QPushButton* namedButton(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    // With automatic defaults, Enter typed in an edit could press one of these buttons and add or
    // delete a row.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// rows_ is set in the initialiser list because buildGrid builds its models on it and reads its
// columns. The edits, buttons and grid have to exist before buildLayout places them.
TfrmGrjl::TfrmGrjl(TkelDataModule& dm, const QString& applicantId, QWidget* parent)
    : QDialog(parent), rows_(openWorkHistoryOf(dm, applicantId)), applicantId_(applicantId) {
    setObjectName(QStringLiteral("TfrmGrjl"));
    setWindowTitle(QStringLiteral("个人简历"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    edtQsj = namedEdit("edtQsj", this);
    edtZsj = namedEdit("edtZsj", this);
    edtDw = namedEdit("edtDw", this);
    edtZw = namedEdit("edtZw", this);
    edtZmr = namedEdit("edtZmr", this);
    btnAppend = namedButton(QStringLiteral("添加(&A)"), "btnAppend", this);
    btnDelete = namedButton(QStringLiteral("删除(&D)"), "btnDelete", this);
    btnUpdate = namedButton(QStringLiteral("更新(&U)"), "btnUpdate", this);
    Button4 = namedButton(QStringLiteral("退出(Esc)"), "Button4", this);
    buildGrid();
    buildLayout();

    connect(btnAppend, &QPushButton::clicked, this,
            [this] { guard([this] { btnAppendClick(); }); });
    connect(btnUpdate, &QPushButton::clicked, this,
            [this] { guard([this] { btnUpdateClick(); }); });
    connect(btnDelete, &QPushButton::clicked, this,
            [this] { guard([this] { btnDeleteClick(); }); });
    connect(Button4, &QPushButton::clicked, this, [this] { guard([this] { Button4Click(); }); });
    connect(DBGrid1, &QTableView::clicked, this,
            [this](const QModelIndex& index) { guard([&] { DBGrid1CellClick(index.row()); }); });
    // Whatever moves the current row (a key, a click, a delete) shows it in the edits, except
    // the new or changed row of an add or update: the edits keep what was typed.
    connect(rows_, &Dataset::currentChanged, this, [this] {
        if (!saving_)
            guard([this] { showCurrentRow(); });
    });
    // The grid opens on the first row, highlighted; the edits stay empty until one is chosen.
    new GridCursor(DBGrid1, model_);
}

void TfrmGrjl::buildGrid() {
    // DatasetModel presents the rows read-only and TitledModel on top replaces the headings. Row
    // numbers are the same in both, so DBGrid1CellClick can pass a row of the view straight to
    // model_.
    model_ = new DatasetModel(rows_, this);
    model_->setReadOnly(true);
    auto* titled = new TitledModel(rows_, this);
    titled->setSourceModel(model_);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(titled);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->hide();
    // Everything is hidden first and the columns of kColumns are shown again, so a further column
    // in the query stays out of sight.
    for (int i = 0; i < rows_->columnCount(); ++i)
        DBGrid1->setColumnHidden(i, true);
    int visual = 0;
    int width = 0;
    for (const GridColumn& c : kColumns) {
        const int column = rows_->columnIndex(QLatin1String(c.field));
        DBGrid1->setColumnHidden(column, false);
        DBGrid1->setColumnWidth(column, c.width);
        // moveSection works with screen positions, and earlier moves may have shifted this column,
        // so its present position is looked up at each step.
        DBGrid1->horizontalHeader()->moveSection(DBGrid1->horizontalHeader()->visualIndex(column),
                                                 visual++);
        width += c.width;
    }
    // The five widths add up to 567, so the grid is at least 591 wide; the extra 24 leaves room
    // for the frame and a scroll bar.
    DBGrid1->setMinimumWidth(width + 24);
}

void TfrmGrjl::buildLayout() {
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("开始时间"), edtQsj);
    form->addRow(QStringLiteral("终止时间"), edtZsj);
    form->addRow(QStringLiteral("单位"), edtDw);
    form->addRow(QStringLiteral("职务"), edtZw);
    form->addRow(QStringLiteral("证明人"), edtZmr);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {btnAppend, btnDelete, btnUpdate, Button4})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

void TfrmGrjl::keyPressEvent(QKeyEvent* event) {
    // Caught here because QDialog would answer Esc by rejecting at once, past the check in
    // Button4Click.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        guard([this] { Button4Click(); });
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmGrjl::DBGrid1CellClick(int row) {
    model_->setCurrentRow(row);
    // Called directly so that a click on the row already current fills the edits too, as when the
    // window has just opened on its first row with empty edits.
    if (rows_->currentRow() >= 0)
        showCurrentRow();
}

void TfrmGrjl::showCurrentRow() {
    // Without a row, or past the last one, the edits are emptied and rows_ is not read.
    const bool none = rows_->currentRow() < 0 || rows_->eof();
    auto text = [&](const char* column) {
        return none ? QString() : rows_->text(QLatin1String(column));
    };
    edtQsj->setText(text("qsj"));
    edtZsj->setText(text("zsj"));
    edtDw->setText(text("dw"));
    edtZw->setText(text("zw"));
    edtZmr->setText(text("zmr"));
}

void TfrmGrjl::btnAppendClick() {
    saving_ = true;
    // Clears saving_ on leaving the method, also by an exception from SaveWorkHistory; left set,
    // the edits would no longer follow the current row.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{saving_};
    SaveWorkHistory(*rows_, applicantId_,
                    {edtQsj->text(), edtZsj->text(), edtDw->text(), edtZw->text(), edtZmr->text()},
                    WorkHistoryWrite::Append);
}

void TfrmGrjl::btnUpdateClick() {
    saving_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{saving_};
    SaveWorkHistory(*rows_, applicantId_,
                    {edtQsj->text(), edtZsj->text(), edtDw->text(), edtZw->text(), edtZmr->text()},
                    WorkHistoryWrite::Update);
}

void TfrmGrjl::btnDeleteClick() {
    // Needs a real current row. After the delete the edits follow through currentChanged, since
    // saving_ is not set here.
    if (rows_->isEmpty() || rows_->currentRow() < 0 || rows_->eof())
        return;
    rows_->deleteCurrent();
}

void TfrmGrjl::Button4Click() {
    // A refusal keeps the window open.
    if (workHistoryMayClose(*rows_))
        accept();
}

void ShowfrmGrjl(const QString& applicantId, QWidget* parent) {
    guard([&] {
        TkelDataModule& dm = EnsureDataModule();
        // Tested first because the constructor needs an existing applicant.
        if (!workHistoryApplicantExists(dm, applicantId))
            return;
        TfrmGrjl window(dm, applicantId, parent);
        window.exec();
    });
}

} // namespace kel
