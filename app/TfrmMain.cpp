/*
 * Builds the main window's menus, tool bar and status bar from fixed tables and routes every menu
 * choice through runItem by component name. A few items are handled here; the others go to the
 * openers registered in MenuWindows. Tool bar buttons only trigger their menu items, so both ways
 * in share the same checks. The batch values live in the shared globals: ReloadBatch refreshes
 * them, and the first show closes the data menus when no batch is loaded. Child windows sit in the
 * central MDI area.
 */
#include "app/TfrmMain.h"

#include "app/MenuWindows.h"
#include "common/AppPaths.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/Messages.h"
#include "common/SlotGuard.h"
#include "common/TextUtils.h"
#include "data/Dataset.h"
#include "data/KelDataModule.h"
#include "data/Session.h"
#include "registration/Tfrmluru.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>

namespace kel {

namespace {

const char* const kExpiredText = "您当前使用的参数文件已经过期，必须重新下载并导入新的参数文件，"
                                 "否则不能进行录入工作！";

struct ItemDef {
    const char* component;
    const char* caption; // nullptr: separator
};

// The items list only refers to its elements. They live as long as kMenus because both are
// initialised at namespace scope; a MenuDef copied out of a function's local table would be left
// dangling.
struct MenuDef {
    const char* component;
    const char* caption;
    std::initializer_list<ItemDef> items;
};

// The component names are keys: item() and menu() find objects by them, and the openers are
// registered under the same strings. A renamed item has to be renamed in the tables below and in
// MenuWindows too.
const MenuDef kMenus[] = {
    {"N1",
     "系统设置",
     {{"Csh", "系统初始化..."},
      {"N16", "院系管理"},
      {"N20", "限制库管理"},
      {"N3", "用户设置..."},
      {"N15", "显示工具栏"},
      {"", nullptr},
      {"N9", "退出"}}},
    {"N5", "数据录入", {{"N6", "录入"}, {"N12", "批量导入照片"}, {"N18", "照片大小设置"}}},
    {"N7",
     "数据管理",
     {{"Excel2", "Excel导入"},
      {"N2", "数据备份"},
      {"N23", "数据恢复"},
      {"", nullptr},
      {"N27", "数据导出..."},
      {"N4", "数据合并..."},
      {"", nullptr},
      {"N19", "接收下发数据"}}},
    {"N13",
     "打印",
     {{"N14", "证书打印..."},
      {"N21", "承诺书受理凭证"},
      {"N24", "打印高校承诺书"},
      {"N22", "打印设置"}}},
    {"N8", "帮助", {}},
};

// Items and whole menus that need a loaded batch.
const char* const kBatchItems[] = {"N16", "N20", "N2", "N3", "N4", "N6"};
// N1 stays open without a batch, so Csh can still be reached to load one. Items such as N23 are
// missing from the item list but are still blocked, through their menu N7.
const char* const kBatchMenus[] = {"N5", "N7", "N13"};

// Tool bar buttons, left to right, by the menu item each one runs.
const char* const kToolItems[] = {"N6", "N21", "Csh", "N3", "N9"};

} // namespace

// The order matters: the tool bar looks up actions the menu has created, and ReloadBatch writes
// into panels the status bar has created. The guard lets the window come up even if the batch
// cannot be read.
TfrmMain::TfrmMain(TkelDataModule& dm, QWidget* parent) : QMainWindow(parent), dm_(dm) {
    setObjectName(QStringLiteral("TfrmMain"));
    setWindowTitle(QStringLiteral("Veridan"));
    mdi_ = new QMdiArea(this);
    setCentralWidget(mdi_);
    buildMenu();
    buildToolBar();
    buildStatusBar();
    guard([this] { ReloadBatch(); });
}

void TfrmMain::buildMenu() {
    menuBar()->setObjectName(QStringLiteral("MainMenu1"));
    for (const MenuDef& def : kMenus) {
        QMenu* m = menuBar()->addMenu(QString::fromUtf8(def.caption));
        m->setObjectName(QLatin1String(def.component));
        // The menu's own action carries the menu's name as well; item() therefore skips actions
        // that have a menu.
        m->menuAction()->setObjectName(QLatin1String(def.component));
        for (const ItemDef& it : def.items) {
            if (!it.caption)
                m->addSeparator();
            else
                addItem(m, QLatin1String(it.component), QString::fromUtf8(it.caption));
        }
    }
    item(QStringLiteral("N21"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    QAction* toolbarItem = item(QStringLiteral("N15"));
    // setChecked emits toggled but not triggered, so this initial tick does not run N15Click.
    toolbarItem->setCheckable(true);
    toolbarItem->setChecked(true);
}

QAction* TfrmMain::addItem(QMenu* menu, const QString& component, const QString& caption) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(component);
    // remove() changes the string in place, hence the copy: "系统初始化..." keeps its dots in the menu
    // and gives the tip "系统初始化".
    QString hint = caption;
    a->setStatusTip(hint.remove(QStringLiteral("...")));
    a->setToolTip(a->statusTip());
    connect(a, &QAction::triggered, this, [this, component] { runItem(component); });
    return a;
}

void TfrmMain::buildToolBar() {
    ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(24, 24));
    ToolBar1->setMovable(false);
    for (const char* component : kToolItems) {
        QAction* menuItem = item(QLatin1String(component));
        QAction* button = ToolBar1->addAction(menuItem->text());
        // A tool button would drop the "..." of "系统初始化..." unless told its own text.
        button->setIconText(menuItem->text());
        // The prefix keeps the button from being found by item(), which searches all descendants:
        // item("N6") must give the menu action, not its button.
        button->setObjectName(QStringLiteral("tb") + QLatin1String(component));
        button->setToolTip(menuItem->toolTip());
        button->setStatusTip(menuItem->statusTip());
        // A button is enabled exactly when its item can be reached in the menus: the item and
        // every menu above it enabled (before initialisation the 打印 menu is disabled while
        // its items are not).
        auto follow = [this, button, menuItem] { button->setEnabled(reachable(menuItem)); };
        // The path is worked out once, here, so an item moved to another menu later would not be
        // followed. Disabling N13 fires changed on its action, and the N21 button goes grey with
        // it.
        for (QAction* a : menuPath(menuItem))
            connect(a, &QAction::changed, button, follow);
        // No changed signal has come yet, so the starting state is set by hand.
        follow();
        connect(button, &QAction::triggered, menuItem, [button, menuItem] {
            if (button->isEnabled())
                menuItem->trigger();
        });
    }
}

void TfrmMain::buildStatusBar() {
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    // Other methods address the panels by position: ReloadBatch writes the user into index 2, and
    // index 4 shows the date or the loading text. Inserting a width shifts them.
    const int widths[] = {60, 200, 200, 200, 150};
    for (int w : widths) {
        auto* panel = new QLabel(this);
        panel->setFixedWidth(w);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        statusBar()->addWidget(panel);
        panels_.append(panel);
    }
    panels_.last()->setAlignment(Qt::AlignCenter);
}

Tfrmluru* TfrmMain::registrationForm() const {
    return RegistrationForm(*this);
}

// Returns the MDI frame, not the window passed in. Flags and attribute are set after addSubWindow,
// which applies its own defaults. The frame gets a title but no buttons, and closing it hides it
// instead of deleting it, so it can be shown again.
QWidget* TfrmMain::showChildWindow(QWidget* window) {
    QMdiSubWindow* sub = mdi_->addSubWindow(window);
    sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    sub->showMaximized();
    return sub;
}

// Unticking the item does not emit triggered, so the bar has to be hidden explicitly; doing both
// keeps the tick and the bar in step.
void TfrmMain::hideToolBar() {
    item(QStringLiteral("N15"))->setChecked(false);
    ToolBar1->hide();
}

// Climbs from an action to the action of the menu holding it until no further menu is found; N21
// gives N21, N13. A menu's own action is not taken as its parent, and an action already in the
// path ends the climb, so it cannot loop.
QList<QAction*> TfrmMain::menuPath(QAction* item) const {
    QList<QAction*> path{item};
    for (QAction* a = item; a;) {
        QAction* parent = nullptr;
        for (QObject* o : a->associatedObjects())
            if (auto* m = qobject_cast<QMenu*>(o); m && m->menuAction() != a)
                parent = m->menuAction();
        if (parent && !path.contains(parent))
            path << parent;
        else
            parent = nullptr;
        a = parent;
    }
    return path;
}

bool TfrmMain::reachable(QAction* item) const {
    const QList<QAction*> path = menuPath(item);
    return std::all_of(path.begin(), path.end(), [](QAction* a) { return a->isEnabled(); });
}

// Returns nullptr for an unknown name. Several callers use the result untested, so their names
// must exist in kMenus.
QAction* TfrmMain::item(const QString& component) const {
    for (QAction* a : findChildren<QAction*>(component))
        if (!a->menu())
            return a;
    return nullptr;
}

QMenu* TfrmMain::menu(const QString& component) const {
    return menuBar()->findChild<QMenu*>(component);
}

// An index out of range gives nullptr, unlike the direct panels_[i] used elsewhere.
QLabel* TfrmMain::statusPanel(int index) const {
    return panels_.value(index);
}

void TfrmMain::showToday() {
    // One format on every machine, the one the program writes its dates in.
    panels_[4]->setText(clock::today().toString(QStringLiteral("yyyy-MM-dd")));
}

// The values are reloaded before the expiry check, and the message comes last so that the panels
// are already up to date behind it. The menus are not touched here: after a first batch is loaded,
// setDataMenusEnabled(true) has to be called as well.
void TfrmMain::ReloadBatch() {
    ReloadBatchValues(dm_);
    panels_[2]->setText(QStringLiteral("用户：") + globals().LoginUserName);
    showToday();
    warnIfExpired();
}

void TfrmMain::warnIfExpired() {
    if (BatchExpired())
        ShowAttention(QString::fromUtf8(kExpiredText));
}

// Tool bar buttons need no handling here: they follow through the changed signal of these actions.
void TfrmMain::setDataMenusEnabled(bool enabled) {
    for (const char* c : kBatchItems)
        item(QLatin1String(c))->setEnabled(enabled);
    for (const char* c : kBatchMenus)
        menu(QLatin1String(c))->menuAction()->setEnabled(enabled);
}

void TfrmMain::runItem(const QString& component) {
    // A shortcut (Ctrl+P) reaches an item whose menu is disabled: it runs only as the menu
    // would let it.
    if (QAction* a = item(component); a && !reachable(a))
        return;
    // One guard covers every branch, so a window that fails to open does not take the main window
    // down. N9 only asks to close; closeEvent decides.
    guard([&] {
        if (component == QLatin1String("N6"))
            N6Click();
        else if (component == QLatin1String("N15"))
            N15Click();
        else if (component == QLatin1String("N21"))
            N21Click();
        else if (component == QLatin1String("N9"))
            close();
        else
            openPluggedWindow(component);
    });
}

void TfrmMain::openPluggedWindow(const QString& component) {
    if (MenuWindowOpener open = menuWindow(component)) {
        open(*this);
        return;
    }
    ShowAttention(QStringLiteral("此功能在当前版本中尚不可用"));
}

void TfrmMain::N6Click() {
    // The window is created once and afterwards only brought back. If the factory returns null,
    // the next click tries again.
    if (registration_) {
        registration_->showMaximized();
    } else {
        RegistrationWindowFactory create = registrationWindowFactory();
        if (!create) {
            ShowAttention(QStringLiteral("此功能在当前版本中尚不可用"));
            return;
        }
        panels_[4]->setText(QStringLiteral("正在载入数据........"));
        // Painted at once because the factory runs before control returns to the event loop; an
        // ordinary update would show only after the loading is over.
        panels_[4]->repaint();
        registration_ = create(*this);
        showToday();
    }
    warnIfExpired();
}

void TfrmMain::N15Click() {
    // Qt flips the tick before it emits triggered, so isChecked() is already the new state.
    ToolBar1->setVisible(item(QStringLiteral("N15"))->isChecked());
}

void TfrmMain::N21Click() {
    GlobalValues& g = globals();
    const QString ini = AppFile(QStringLiteral("main.ini"));
    // Read from the file on every click, so changed print settings take effect without a restart.
    g.PrintPreview =
        IsTrueText(ReadIniString(ini, QStringLiteral("print"), QStringLiteral("preview")));
    g.PrintShowDlg =
        IsTrueText(ReadIniString(ini, QStringLiteral("print"), QStringLiteral("showDlg")));
    Tfrmluru* frm = registrationForm();
    const Dataset& list = *dm_.bmADOQuery;
    // A voucher needs both the registration window and a current row in the list; an empty list
    // stands at eof and is refused here.
    if (!frm || !list.isOpen() || list.eof()) {
        ShowAttention(QStringLiteral("没有需要打印的数据"));
        return;
    }
    // Filled before the opener runs, because the opener receives only the main window and reads
    // the request back from it.
    voucher_ = {frm->edtXm->text(), TextAfter(QStringLiteral("-"), frm->cbbZgzl->currentText()),
                g.PrintPreview, g.PrintShowDlg};
    if (MenuWindowOpener print = menuWindow(QStringLiteral("N21")))
        print(*this);
    else
        ShowAttention(QStringLiteral("此功能在当前版本中尚不可用"));
}

// Replaces Qt's own context menu, whose toggle would hide the bar without unticking N15. Sharing
// the item's action keeps both in agreement; Qt takes over the returned menu.
QMenu* TfrmMain::createPopupMenu() {
    auto* popup = new QMenu(this);
    popup->addAction(item(QStringLiteral("N15")));
    return popup;
}

// The title shows the outer size, frame included, so 1040 by 807 reads "Veridan[1040,807]_V4.1.5".
// The first resize replaces the plain title set in the constructor.
void TfrmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    const QRect outer = frameGeometry();
    setWindowTitle(QStringLiteral("Veridan[%1,%2]_V4.1.5").arg(outer.width()).arg(outer.height()));
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (gateApplied_)
        return;
    // Show events also come when the window is restored, and the message below runs its own event
    // loop, so the flag is set before it to keep the check to a single run.
    gateApplied_ = true;
    if (globals().BatchPcid.isEmpty()) {
        ShowAttention(QStringLiteral("首先对系统进行初始化"));
        setDataMenusEnabled(false);
    }
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // Stays false if the question itself fails, so an error keeps the program open rather than
    // closing it unasked.
    bool yes = false;
    guard([&] { yes = AskConfirm(QStringLiteral("确定要退出吗？")); });
    if (yes)
        event->accept();
    else
        event->ignore();
}

} // namespace kel
