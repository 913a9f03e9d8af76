#pragma once
// The user settings window "用户设置": changes the password of the installation's account.

#include "admin/UserAccount.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kel {

class TfrmUserMng : public QDialog {
    Q_OBJECT
public:
    explicit TfrmUserMng(TkelDataModule& dm, QWidget* parent = nullptr);

    QLineEdit* edtUser;
    QLineEdit* edtOldPwd;
    QLineEdit* edtNewPwd;
    QLineEdit* edtCfmPwd;
    QPushButton* BitBtn3; // 确定
    QPushButton* BitBtn4; // 退出
    // Shown instead of the form when the database has no account.
    QLabel* lblNoAccount;

    void BitBtn3Click();

private:
    void FormCreate();

    TkelDataModule& dm_;
    UserAccount account_;
};

// Creates the window, shows it modally, frees it.
void ShowfrmUserMng(QWidget* parent = nullptr);

} // namespace kel
