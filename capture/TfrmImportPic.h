#pragma once
// "照片批量导入": the operator chooses a folder of photos named after ID numbers and imports
// them into the applicants' records; the files that were not stored are listed in the log.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace kel {
class TkelDataModule;

class TfrmImportPic : public QDialog {
public:
    explicit TfrmImportPic(TkelDataModule& dm, QWidget* parent = nullptr);

    QLineEdit* edtPicDir;
    QPushButton* Button1; // "选择"
    QProgressBar* Gauge1;
    QLabel* Label2; // "总人数："
    QPlainTextEdit* mmolog;
    QPushButton* Button2; // "导入"
    QPushButton* Button3; // "退出"

protected:
    // Escape and the window's close box wait while an import runs.
    void reject() override;

private:
    void Button1Click();
    void Button2Click();

    TkelDataModule& dm_;
    bool running_ = false;
};

// The main window's "批量导入照片": the window, modal, freed when it closes.
void showfrmImportPic(TkelDataModule& dm, QWidget* parent = nullptr);

} // namespace kel
