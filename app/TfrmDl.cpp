/*
 * Builds the login dialog and, on OK, has the data module check the typed name and password. Only
 * a match accepts the dialog, and startKel goes on to the main window on that result alone. The
 * constructor also makes sure the data module exists, so it can throw before the dialog is ever
 * shown. A successful login leaves the user's id and name in the shared global values.
 */
#include "app/TfrmDl.h"

#include "common/AppPaths.h"
#include "common/IniFile.h"
#include "common/Messages.h"
#include "common/SlotGuard.h"
#include "data/KelDataModule.h"
#include "data/Session.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace kel {

// One matching side is enough to stay silent: 1366x768 and 1024x600 give no warning, 1920x1080
// does.
bool ResolutionWarningNeeded(const QSize& screen) {
    return screen.width() != 1024 && screen.height() != 768;
}

TfrmDl::TfrmDl(QSize screen, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfrmDl"));
    setWindowTitle(QStringLiteral("系统登录"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtPwd = new QLineEdit(this);
    edtPwd->setObjectName(QStringLiteral("edtPwd"));
    edtPwd->setEchoMode(QLineEdit::Password);
    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnExit = new QPushButton(QStringLiteral("退出"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("用户名："), edtName);
    form->addRow(QStringLiteral("密  码："), edtPwd);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnExit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // The operator usually only types the password: the user name is pre-filled.
    setTabOrder(edtPwd, btnOk);
    setTabOrder(btnOk, btnExit);
    setTabOrder(btnExit, edtName);
    edtPwd->setFocus();

    // The guard keeps an exception from the check inside the slot; the dialog then stays open for
    // another try.
    connect(btnOk, &QPushButton::clicked, this, [this] { guard([this] { btnOkClick(); }); });
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);

    // An explicit size passed by the caller wins. With neither a size nor a primary screen the
    // size stays -1x-1, which differs on both sides and so brings up the warning.
    if (!screen.isValid() && QGuiApplication::primaryScreen())
        screen = QGuiApplication::primaryScreen()->size();
    if (ResolutionWarningNeeded(screen))
        ShowAttention(QStringLiteral("当前系统未在推荐分辨率下，信息可能显示不全！\r"
                                     "请使用推荐分辨率（1024*768）！"));
    // Called for its effect, the result is not needed here. A failure leaves the constructor as an
    // exception, which startKel catches and turns into the end of the program.
    EnsureDataModule();
    try {
        edtName->setText(ReadIniString(AppFile(QStringLiteral("main.ini")), QStringLiteral("user"),
                                       QStringLiteral("name")));
    } catch (const std::exception&) {
        // A main.ini that cannot be read only means no pre-filled name.
    }
}

void TfrmDl::btnOkClick() {
    GlobalValues& g = globals();
    g.LoginUserId = edtName->text().trimmed();
    const QString name = EnsureDataModule().CheckLogin(g.LoginUserId, edtPwd->text().trimmed());
    // An empty name is the refusal. The password is selected so that the next keystroke replaces
    // it, and the dialog is left open without a limit on tries.
    if (name.isEmpty()) {
        ShowAttention(QStringLiteral("用户名或密码错误"));
        edtPwd->setFocus();
        edtPwd->selectAll();
        return;
    }
    try {
        WriteIniString(AppFile(QStringLiteral("main.ini")), QStringLiteral("user"),
                       QStringLiteral("name"), g.LoginUserId);
    } catch (const std::exception&) {
        // Remembering the last user is a convenience; it never blocks a valid login.
    }
    // Set only after a match and before accept(), so the name is in place when exec() returns;
    // TfrmMain shows it in its status bar.
    g.LoginUserName = name;
    accept();
}

} // namespace kel
