/*
 * Runs the dialog that checks an Excel workbook of applicants and then imports it. Choosing a file
 * clears the results of the last check; checking fills them again, and they decide whether import
 * and problem export are enabled. The checking and importing themselves are done by functions
 * called with the database and an options struct, while a scope object shows the gauge and holds
 * the buttons disabled. Summaries are shown only after that scope has ended.
 */
#include "exchange/TFrmxlsimport.h"

#include "common/Messages.h"
#include "common/QtServices.h"
#include "common/SlotGuard.h"
#include "data/KelDataModule.h"
#include "data/Session.h"
#include "data/Shell.h"
#include "registration/Tfrmluru.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kel {

namespace {

// Shows the gauge for one run and hides it again however the run ends; the buttons that
// start a run stay disabled meanwhile.
class RunScope {
public:
    RunScope(QProgressBar* gauge, std::initializer_list<QPushButton*> buttons)
        : gauge_(gauge), progress_(gauge, nullptr), scope_(&progress_) {
        // Only buttons that are enabled now are noted, so one that was already off before the run
        // stays off after it.
        for (QPushButton* b : buttons)
            if (b->isEnabled()) {
                b->setEnabled(false);
                disabled_ << b;
            }
        gauge_->setValue(0);
        gauge_->show();
    }
    ~RunScope() {
        gauge_->hide();
        for (QPushButton* b : disabled_)
            b->setEnabled(true);
    }
    // A copy would hide the gauge and enable the buttons a second time, possibly in the middle of
    // the run.
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

    // A button the run itself decides on: not given back when the run ends.
    void release(QPushButton* button) { disabled_.removeAll(button); }

private:
    QProgressBar* gauge_;
    // Declared before scope_, which is given its address: members are built in this order and
    // destroyed in reverse, so the pointer stays valid for the whole life of scope_.
    QtProgress progress_;
    ui::ProgressScope scope_;
    QVector<QPushButton*> disabled_;
};

} // namespace

// Builds the widgets in code. Each is a child of the dialog, which deletes it, so the member
// pointers must not be deleted by hand. A null main is accepted: the dialog then has no parent
// window.
TFrmxlsimport::TFrmxlsimport(TkelDataModule& dm, Shell* main)
    : QDialog(main ? main->window() : nullptr), dm_(dm), main_(main) {
    setObjectName(QStringLiteral("TFrmxlsimport"));
    setWindowTitle(QStringLiteral("Excel导入报名数据"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    auto* chooseLabel = new QLabel(QStringLiteral("选择表单"), this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setReadOnly(true);
    Edit1->setMinimumWidth(380);
    Button1 = new QPushButton(QStringLiteral("打开EXCEL数据表"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    auto* memoLabel = new QLabel(QStringLiteral("问题记录"), this);
    lstchong = new QPlainTextEdit(this);
    lstchong->setObjectName(QStringLiteral("lstchong"));
    lstchong->setReadOnly(true);
    lstchong->setLineWrapMode(QPlainTextEdit::NoWrap);
    lstchong->setMinimumSize(600, 300);
    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: #A6CAF0; }"));
    Gauge1->setTextVisible(false);
    // Hidden except while a run goes on; its place is kept so the window does not jump.
    QSizePolicy keep = Gauge1->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    Gauge1->setSizePolicy(keep);
    Gauge1->hide();

    Button4 = new QPushButton(QStringLiteral("检测"), this);
    Button4->setObjectName(QStringLiteral("Button4"));
    Button2 = new QPushButton(QStringLiteral("导入"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button3 = new QPushButton(QStringLiteral("退出"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    btnExportProblems = new QPushButton(QStringLiteral("导出问题记录"), this);
    btnExportProblems->setObjectName(QStringLiteral("btnExportProblems"));
    btnExportProblems->setEnabled(false);
    chkPassedOnly = new QCheckBox(QStringLiteral("只导入检测通过的记录"), this);
    chkPassedOnly->setObjectName(QStringLiteral("chkPassedOnly"));

    auto* chooseRow = new QHBoxLayout;
    chooseRow->addWidget(chooseLabel);
    chooseRow->addWidget(Edit1, 1);
    chooseRow->addWidget(Button1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chkPassedOnly);
    buttons->addStretch();
    buttons->addWidget(btnExportProblems);
    buttons->addWidget(Button4);
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(chooseRow);
    layout->addWidget(Label3);
    layout->addWidget(memoLabel);
    layout->addWidget(lstchong, 1);
    layout->addWidget(Gauge1);
    layout->addLayout(buttons);
    // Holds the dialog at the layout's preferred size, so the operator cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The click handlers run inside guard because Qt does not support exceptions leaving a slot.
    // The check box handler below only sets a button's state and is connected without it.
    connect(Button1, &QPushButton::clicked, this, [this] { guard([this] { Button1Click(); }); });
    connect(Button4, &QPushButton::clicked, this, [this] { guard([this] { Button4Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guard([this] { Button2Click(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { guard([this] { Button3Click(); }); });
    connect(btnExportProblems, &QPushButton::clicked, this,
            [this] { guard([this] { btnExportProblemsClick(); }); });
    connect(chkPassedOnly, &QCheckBox::toggled, this, [this] { updateImportButton(); });
}

// Import needs a checked file and either a check that allowed the whole workbook or, with the box
// ticked, at least one passing row. With 10 rows of which 3 fail, and import not allowed, ticking
// the box enables the button and clearing it disables it again.
void TFrmxlsimport::updateImportButton() {
    Button2->setEnabled(!checkedFile_.isEmpty() &&
                        (importAllowed_ || (chkPassedOnly->isChecked() && passingRows_ > 0)));
}

void TFrmxlsimport::Button1Click() {
    Button2->setEnabled(false);
    const QString file =
        ui::fileDialogs().openFile(QStringLiteral("打开"), kApplicantWorkbookFilter, QString());
    if (file.isEmpty())
        return;
    Edit1->setText(QDir::toNativeSeparators(file));
    // Puts the start of a long path in view instead of its end.
    Edit1->setCursorPosition(0);
    // The lines of another file's check no longer belong to this one.
    checkedFile_.clear();
    problems_.clear();
    importAllowed_ = false;
    passingRows_ = 0;
    btnExportProblems->setEnabled(false);
}

// Returns the path in the edit field, or an empty string once the operator has been told to choose
// a file; callers must then stop without a message of their own.
QString TFrmxlsimport::chosenFile() {
    const QString file = Edit1->text().trimmed();
    if (file.isEmpty())
        ShowAttention(QStringLiteral("请先选择要导入的Excel文件！"));
    return file;
}

void TFrmxlsimport::Button4Click() {
    const QString file = chosenFile();
    if (file.isEmpty())
        return;
    Label3->setText(QStringLiteral("本批次id是：") + globals().BatchPcid);
    checkedFile_.clear();
    problems_.clear();
    // Switched off before RunScope looks at the buttons, so it is not given back if the check
    // throws.
    btnExportProblems->setEnabled(false);
    CheckResult result;
    {
        RunScope run(Gauge1, {Button1, Button4, Button2, Button3, btnExportProblems});
        lstchong->clear();
        CheckOptions options;
        options.maxTypes = globals().BatchMaxTypes;
        options.silent = true; // said once the gauge is hidden
        // The callback runs during the check and adds lines as they are found; the complete list
        // comes back in the result.
        result = CheckApplicantWorkbook(dm_.db(), file, options, [&](const SheetProblem& p) {
            lstchong->appendPlainText(p.line());
            if (p.education) {
                // The education line leaves the import to the operator, at once.
                run.release(Button2);
                Button2->setEnabled(true);
            }
        });
        if (result.importAllowed)
            run.release(Button2);
        // Reached only when the check returned. If it throws, no file counts as checked and the
        // problem list stays empty.
        checkedFile_ = file;
        problems_ = result.problems;
        if (!problems_.isEmpty())
            run.release(btnExportProblems);
    }
    ShowCheckSummary(result);
    // Each row has at most one line; an education line leaves its row passing.
    importAllowed_ = result.importAllowed;
    // Starts from all rows and takes off one for each line that is not an education line: 10 rows
    // with 2 ordinary lines and 1 education line leave 8. This count is right only while a row
    // yields at most one line.
    passingRows_ = result.rows;
    for (const SheetProblem& p : result.problems)
        passingRows_ -= p.education ? 0 : 1;
    updateImportButton();
    btnExportProblems->setEnabled(!problems_.isEmpty());
}

void TFrmxlsimport::Button2Click() {
    const QString file = chosenFile();
    if (file.isEmpty())
        return;
    ImportResult result;
    {
        RunScope run(Gauge1, {Button1, Button4, Button2, Button3, btnExportProblems});
        lstchong->clear();
        ImportOptions options;
        // The batch number and type limit are read from the globals at the moment of import, not
        // kept from the check.
        options.pcid = globals().BatchPcid;
        options.maxTypes = globals().BatchMaxTypes;
        options.onlyPassed = chkPassedOnly->isChecked();
        options.silent = true; // said once the gauge is hidden and the import disabled
        result = ImportApplicantWorkbook(dm_.db(), file, options);
        // Reached only when the import returned, so the button stays off afterwards. If the import
        // throws, the scope still holds the button and enables it again for another try.
        run.release(Button2);
    }
    Button2->setEnabled(false);
    ShowImportSummary(result);
}

void TFrmxlsimport::Button3Click() {
    // Both the shell and its registration form may be absent; the dialog then just closes. The
    // list is told on every exit through this button, whether or not an import took place.
    if (Tfrmluru* reg = main_ ? RegistrationForm(*main_) : nullptr)
        reg->ApplicantsChanged(true); // the imported applicants join the list
    close();
}

void TFrmxlsimport::btnExportProblemsClick() {
    if (checkedFile_.isEmpty() || problems_.isEmpty())
        return;
    // The target name is derived from the file that was checked, not from the edit field, so it
    // matches the problems being written. An existing file is replaced only after the operator
    // agrees.
    const QString target = problemWorkbookPath(checkedFile_);
    if (QFileInfo::exists(target) &&
        !AskQuestion(QStringLiteral("文件 %1 已存在，是否覆盖？").arg(target)))
        return;
    WriteProblemWorkbook(target, problems_);
    ShowNotice(QStringLiteral("问题记录已保存到 %1").arg(QDir::toNativeSeparators(target)));
}

// Shows the dialog modally: exec returns when it closes, and the dialog and its check results then
// go with the stack frame, so each opening starts empty.
void ShowfrmXlsimport(Shell& main) {
    TFrmxlsimport frm(main.dataModule(), &main);
    frm.exec();
}

} // namespace kel
