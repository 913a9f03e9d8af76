/*
 * Lets the operator change the password of the account that FirstAccount finds. The constructor
 * builds the widgets, connects the buttons and then runs FormCreate, which keeps the account in
 * account_ for later clicks. BitBtn3Click hands account_ and the three typed texts to
 * ChangeAccountPassword, which does the checking and storing.
 */
#include "admin/TfrmUserMng.h"

#include "common/SlotGuard.h"
#include "data/Session.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kel {

TfrmUserMng::TfrmUserMng(TkelDataModule& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("TfrmUserMng"));
    setWindowTitle(QStringLiteral("用户设置"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto edit = [this](const char* name, bool masked) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        if (masked)
            e->setEchoMode(QLineEdit::Password);
        return e;
    };
    edtUser = edit("edtUser", false);
    edtUser->setEnabled(false);
    edtOldPwd = edit("edtOldPwd", true);
    edtNewPwd = edit("edtNewPwd", true);
    edtCfmPwd = edit("edtCfmPwd", true);
    BitBtn3 = new QPushButton(QStringLiteral("确定"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    // Enter in one of the fields presses this button. BitBtn4 gives up autoDefault so that it does
    // not take Enter over when it has the focus.
    BitBtn3->setDefault(true);
    BitBtn4 = new QPushButton(QStringLiteral("退出"), this);
    BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    BitBtn4->setAutoDefault(false);
    lblNoAccount = new QLabel(QStringLiteral("当前数据库中没有用户帐户，无密码可修改。"), this);
    lblNoAccount->setObjectName(QStringLiteral("lblNoAccount"));
    lblNoAccount->setVisible(false);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("用户名："), edtUser);
    form->addRow(QStringLiteral("旧密码："), edtOldPwd);
    form->addRow(QStringLiteral("新密码："), edtNewPwd);
    form->addRow(QStringLiteral("密码确认："), edtCfmPwd);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn3);
    buttons->addWidget(BitBtn4);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblNoAccount);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(BitBtn3, &QPushButton::clicked, this, [this] { guard([this] { BitBtn3Click(); }); });
    connect(BitBtn4, &QPushButton::clicked, this, &QDialog::reject);
    // Has to come last: FormCreate fills and disables widgets created above.
    guard([this] { FormCreate(); });
}

void TfrmUserMng::FormCreate() {
    account_ = FirstAccount(dm_);
    edtUser->setText(account_.name);
    // Without an account the program runs without a login: there is no password to change.
    const bool exists = account_.exists;
    lblNoAccount->setVisible(!exists);
    // The casts give the list one element type; a braced list mixing QLineEdit* and QPushButton*
    // would not compile here.
    for (QWidget* w : {static_cast<QWidget*>(edtOldPwd), static_cast<QWidget*>(edtNewPwd),
                       static_cast<QWidget*>(edtCfmPwd), static_cast<QWidget*>(BitBtn3)})
        w->setEnabled(exists);
}

void TfrmUserMng::BitBtn3Click() {
    // The result is not used: the window stays open after a success as well as after a refusal,
    // until the operator leaves it.
    ChangeAccountPassword(dm_, account_, edtOldPwd->text(), edtNewPwd->text(), edtCfmPwd->text());
}

void ShowfrmUserMng(QWidget* parent) {
    TfrmUserMng window(EnsureDataModule(), parent);
    window.exec();
}

} // namespace kel
