/*
 * Shows the import window and connects SystemInit to the rest of the program. One click runs the
 * whole import, with progress written to the label, while the hooks refresh the main window and,
 * if it is open, the registration window.
 */
#include "admin/TfrmCsh.h"

#include "admin/SystemInit.h"
#include "common/QtServices.h"
#include "common/SlotGuard.h"
#include "data/KelDataModule.h"
#include "data/Shell.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kel {

namespace {
// A local static exists from its first use, so the hook can be installed even during static
// initialisation.
RegistrationRefreshHook& refreshHook() {
    static RegistrationRefreshHook hook;
    return hook;
}
} // namespace

void setRegistrationRefreshHook(RegistrationRefreshHook hook) {
    refreshHook() = std::move(hook);
}

TfrmCsh::TfrmCsh(Shell& main) : QDialog(main.window()), main_(main) {
    setObjectName(QStringLiteral("TfrmCsh"));
    setWindowTitle(QStringLiteral("系统初始化"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    GroupBox1 = new QGroupBox(QStringLiteral("导入基础信息"), this);
    Label1 = new QLabel(GroupBox1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setMinimumWidth(420);
    Button5 = new QPushButton(QStringLiteral("浏览"), GroupBox1);
    Button5->setObjectName(QStringLiteral("Button5"));
    auto* group = new QHBoxLayout(GroupBox1);
    group->addWidget(Label1, 1);
    group->addWidget(Button5);

    Button4 = new QPushButton(QStringLiteral("退出"), this);
    Button4->setObjectName(QStringLiteral("Button4"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button4);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Button5, &QPushButton::clicked, this, [this] { guard([this] { Button5Click(); }); });
    connect(Button4, &QPushButton::clicked, this, [this] { guard([this] { Button4Click(); }); });
}

void TfrmCsh::Button5Click() {
    // Must outlive the scope that points to it; declaration order ensures the scope ends first.
    QtProgress status(nullptr, Label1);
    ui::ProgressScope scope(&status);
    Button5->setEnabled(false);
    // The destructor enables the button again on every exit, including an exception.
    struct Reenable {
        QPushButton* b;
        ~Reenable() { b->setEnabled(true); }
    } reenable{Button5};

    TkelDataModule& dm = main_.dataModule();
    // Looks at the window and the hook when called, not when the import starts.
    auto refreshRegistration = [this](RegistrationRefresh stage) {
        if (main_.registrationWindow() && refreshHook())
            refreshHook()(main_, stage);
    };
    SystemInit::Hooks hooks;
    hooks.afterClear = [&dm, this, refreshRegistration] {
        if (!main_.registrationWindow())
            return;
        // Reopens the list before the refresh, so the registration window shows the cleared state.
        dm.OpenAllApplicants();
        refreshRegistration(RegistrationRefresh::AfterClear);
    };
    // ReloadBatch comes first so that the registration window rebuilds from the new batch. A new
    // batch triggers both stages, a repeated one only this.
    hooks.afterImport = [this, refreshRegistration] {
        main_.ReloadBatch();
        main_.setDataMenusEnabled(true);
        refreshRegistration(RegistrationRefresh::AfterImport);
    };
    // The result is not needed, since SystemInit reports the outcome itself.
    SystemInit(dm, hooks).run();
}

void TfrmCsh::Button4Click() {
    close();
}

void ShowfrmCsh(Shell& main) {
    TfrmCsh frm(main);
    frm.exec();
}

} // namespace kel
