/*
 * Shows two print switches and five sort rows, and writes them back to the ini file on
 * confirmation. The constructor builds the widgets, gathers each row's check box, direction list,
 * ini key and prompt in rows_, connects the handlers and then loads the stored values through
 * FormShow. Loading and saving both loop over rows_, so they need no code for a single sort key.
 * Nothing is written before btnOkClick; cancelling leaves the file alone.
 */
#include "query/TfrmPrintSet.h"

#include "common/AppPaths.h"
#include "common/IniFile.h"
#include "common/Messages.h"
#include "common/SlotGuard.h"
#include "common/TextUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace kel {

namespace {

QString mainIni() {
    return AppFile(QStringLiteral("main.ini"));
}

// The direction list is chosen from only; it is greyed (button face) until its box is
// checked and then shows the window colour.
void setListActive(QComboBox* list, bool active) {
    list->setEnabled(active);
    QPalette palette = list->palette();
    // The grey comes from a fresh QPalette, the application's own. The list's palette would not
    // do, since an earlier call may have set its Button colour to white.
    const QColor colour = active ? QColor(Qt::white) : QPalette().color(QPalette::Button);
    // Which of the two roles paints a combo that is not editable depends on the style, so both get
    // the colour.
    palette.setColor(QPalette::Base, colour);
    palette.setColor(QPalette::Button, colour);
    list->setPalette(palette);
}

} // namespace

TfrmPrintSet::TfrmPrintSet(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfrmPrintSet"));
    setWindowTitle(QStringLiteral("打印设置"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    // ShowfrmPrintSet keeps the dialog on the stack, so Qt must not delete it on closing.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto* receipt = new QGroupBox(QStringLiteral("承诺书受理凭证设置"), this);
    chkIsPreview = new QCheckBox(QStringLiteral("不显示预览窗口"), receipt);
    chkIsPreview->setObjectName(QStringLiteral("chkIsPreview"));
    chkShowDlg = new QCheckBox(QStringLiteral("不显示打印设置窗口"), receipt);
    chkShowDlg->setObjectName(QStringLiteral("chkShowDlg"));
    auto* receiptLayout = new QVBoxLayout(receipt);
    receiptLayout->addWidget(chkIsPreview);
    receiptLayout->addWidget(chkShowDlg);

    auto* sorting = new QGroupBox(QStringLiteral("打印数据排序设置"), this);
    auto* grid = new QGridLayout(sorting);
    // Creates one sort row and stores its widgets in the members, which is why they come in as
    // references to pointers.
    const auto row = [&](QCheckBox*& check, QComboBox*& list, const char* caption,
                         const char* checkName, const char* listName) {
        check = new QCheckBox(QString::fromUtf8(caption), sorting);
        check->setObjectName(QLatin1String(checkName));
        list = new QComboBox(sorting);
        list->setObjectName(QLatin1String(listName));
        list->setEditable(false);
        list->addItems({QStringLiteral("ASC -升序"), QStringLiteral("DESC-降序")});
        // addItems has just made the first entry current. Back at -1, a row checked by hand needs
        // a deliberate choice, which btnOkClick tests for.
        list->setCurrentIndex(-1);
        list->setMinimumWidth(110);
        // An empty QGridLayout already reports one row, so the first pair lands in row 1, the next
        // in row 2, and row 0 stays empty.
        const int r = grid->rowCount();
        grid->addWidget(check, r, 0);
        grid->addWidget(list, r, 1);
    };
    row(chkXmpy, cbbXmpy, "姓名拼音", "chkXmpy", "cbbXmpy");
    row(chkLrsj, cbbLrsj, "录入时间", "chkLrsj", "cbbLrsj");
    row(chkGzdw, cbbGzdw, "工作单位", "chkGzdw", "cbbGzdw");
    row(chkCjdw, cbbCjdw, "采集单位", "chkCjdw", "cbbCjdw");
    row(chkDah, cbbDah, "档案号", "chkDah", "cbbDah");
    // Copies the pointers that the row calls have just assigned, so it has to follow them. Each
    // key is used unchanged as the entry name in [printSort], for reading and for writing.
    rows_ = {{chkXmpy, cbbXmpy, "a.xm", "请选择姓名拼音顺序！"},
             {chkLrsj, cbbLrsj, "a.lrsj", "请选择录入时间顺序！"},
             {chkGzdw, cbbGzdw, "a.gzdw", "请选择工作单位顺序！"},
             {chkCjdw, cbbCjdw, "a.cjdw", "请选择采集单位顺序！"},
             {chkDah, cbbDah, "a.dah", "请选择档案号顺序！"}};

    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(receipt);
    layout->addWidget(sorting);
    layout->addLayout(buttons);

    connect(chkIsPreview, &QCheckBox::toggled, this,
            [this] { guard([this] { chkIsPreviewClick(); }); });
    // Each lambda holds its own copy of the row, which is just four pointers, and so does not
    // depend on where rows_ keeps its elements.
    for (const SortRow& r : rows_)
        connect(r.check, &QCheckBox::toggled, this, [this, r] { guard([&] { sortRowClick(r); }); });
    connect(btnOk, &QPushButton::clicked, this, [this] { guard([this] { btnOkClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    guard([this] { FormShow(); });
}

void TfrmPrintSet::FormShow() {
    const QString ini = mainIni();
    // The boxes say "do not": checked when the flag is off.
    chkIsPreview->setChecked(
        !IsTrueText(ReadIniString(ini, QStringLiteral("print"), QStringLiteral("preview"))));
    chkShowDlg->setChecked(
        !IsTrueText(ReadIniString(ini, QStringLiteral("print"), QStringLiteral("showDlg"))));
    // Called directly because setChecked emits toggled only on a change. If the box starts
    // unchecked and stays so, no signal comes and chkShowDlg would remain enabled.
    chkIsPreviewClick();
    for (const SortRow& r : rows_) {
        // The comparison is case-sensitive and its results match the order of the list's items:
        // ASC gives 0, DESC gives 1. Other text, such as "asc", gives -1, which unchecks the row
        // and clears its direction.
        const QString value =
            ReadIniString(ini, QStringLiteral("printSort"), QLatin1String(r.key)).trimmed();
        const int index = value == QLatin1String("ASC")    ? 0
                          : value == QLatin1String("DESC") ? 1
                                                           : -1;
        r.check->setChecked(index >= 0);
        r.direction->setCurrentIndex(index);
        setListActive(r.direction, index >= 0);
    }
}

void TfrmPrintSet::chkIsPreviewClick() {
    // The printer dialog only matters when the receipt prints without preview.
    chkShowDlg->setEnabled(chkIsPreview->isChecked());
}

// Unchecking greys the list but keeps its index, so checking the row again brings the same
// direction back.
void TfrmPrintSet::sortRowClick(const SortRow& row) {
    setListActive(row.direction, row.check->isChecked());
}

void TfrmPrintSet::btnOkClick() {
    const QString ini = mainIni();
    const auto flag = [](bool on) { return on ? QStringLiteral("True") : QStringLiteral("False"); };
    // Inverted as in FormShow: a checked "do not show" box is stored as False.
    WriteIniString(ini, QStringLiteral("print"), QStringLiteral("preview"),
                   flag(!chkIsPreview->isChecked()));
    WriteIniString(ini, QStringLiteral("print"), QStringLiteral("showDlg"),
                   flag(!chkShowDlg->isChecked()));
    for (const SortRow& r : rows_) {
        // Stays empty for an unchecked row, so a direction stored earlier is overwritten and
        // FormShow finds neither ASC nor DESC next time.
        QString value;
        if (r.check->isChecked()) {
            if (r.direction->currentIndex() < 0) {
                ShowInfo(QString::fromUtf8(r.message));
                return;
            }
            value =
                r.direction->currentIndex() == 0 ? QStringLiteral("ASC") : QStringLiteral("DESC");
        }
        WriteIniString(ini, QStringLiteral("printSort"), QLatin1String(r.key), value);
    }
    accept();
}

void ShowfrmPrintSet(QWidget* parent) {
    TfrmPrintSet window(parent);
    window.exec();
}

} // namespace kel
