#pragma once
// The window "Excel导入报名数据": a collection point's applicant workbook is chosen, checked
// row by row (one problem line per faulty row in the memo) and imported as new applicants.

#include "exchange/ExcelImport.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace kel {
class Shell;
class TkelDataModule;

class TFrmxlsimport : public QDialog {
    Q_OBJECT
public:
    // main: the main window whose registration list is refreshed on leaving (may be null).
    explicit TFrmxlsimport(TkelDataModule& dm, Shell* main = nullptr);

    QLineEdit* Edit1;
    QPushButton* Button1; // "打开EXCEL数据表"
    QPushButton* Button4; // "检测"
    QPushButton* Button2; // "导入"
    QPushButton* Button3; // "退出"
    QLabel* Label3;       // "本批次id是：" + batch
    QPlainTextEdit* lstchong;
    QProgressBar* Gauge1;
    // Beyond the check and import themselves: the problem lines saved as a workbook for the
    // collection point, and an import of the rows that passed.
    QPushButton* btnExportProblems; // "导出问题记录"
    QCheckBox* chkPassedOnly;       // "只导入检测通过的记录"

    void Button1Click();
    void Button4Click();
    void Button2Click();
    void Button3Click();
    void btnExportProblemsClick();

private:
    // The chosen file, or empty after "请先选择要导入的Excel文件！".
    QString chosenFile();
    // "导入" after a check: when the check allows the whole import, or when the box asks for
    // the rows that passed and there are some.
    void updateImportButton();

    TkelDataModule& dm_;
    Shell* main_;
    // The last check's sheet and lines, for "导出问题记录".
    QString checkedFile_;
    QVector<SheetProblem> problems_;
    bool importAllowed_ = false;
    int passingRows_ = 0;
};

// Creates the window, shows it modally over the main window and frees it when it closes.
void ShowfrmXlsimport(Shell& main);

} // namespace kel
