#pragma once
// The main window: an MDI frame with the whole menu, the tool bar and the status bar.

#include "data/Shell.h"

#include <QMainWindow>
#include <QPointer>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;

namespace kel {
class TkelDataModule;
class Tfrmluru;

// What the voucher command hands to the print window: the current applicant's name and
// qualification-type name as the registration window shows them, and the print options.
struct VoucherRequest {
    QString name;
    QString typeName;
    bool preview = false;
    bool showDlg = false;
};

class TfrmMain : public QMainWindow, public Shell {
    Q_OBJECT
public:
    explicit TfrmMain(TkelDataModule& dm, QWidget* parent = nullptr);

    // Shell.
    QWidget* window() override { return this; }
    TkelDataModule& dataModule() override { return dm_; }
    void ReloadBatch() override;
    // The items that stay disabled while no batch is loaded; a package import enables them.
    void setDataMenusEnabled(bool enabled) override;
    QWidget* registrationWindow() const override { return registration_; }
    QWidget* showChildWindow(QWidget* window) override;
    void hideToolBar() override;

    // The item and the menu actions above it, innermost first; reachable when all are enabled.
    QList<QAction*> menuPath(QAction* item) const;
    bool reachable(QAction* item) const;
    QAction* item(const QString& component) const; // menu item by component name
    QMenu* menu(const QString& component) const;   // top menu by component name
    QLabel* statusPanel(int index) const;          // 0-based, five panels
    QToolBar* toolBar() const { return ToolBar1; }
    QMdiArea* mdiArea() const { return mdi_; }
    // The registration form of that window, or null when none is open.
    Tfrmluru* registrationForm() const;
    // The last voucher command's applicant, read by the print window it opens.
    const VoucherRequest& voucherRequest() const { return voucher_; }

    // Menu handlers of this window.
    void N6Click();
    void N15Click();
    void N21Click();

    // The right-click menu of the tool bar and menu bar: the tool bar item itself, so the
    // menu and "显示工具栏" can never disagree.
    QMenu* createPopupMenu() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenu();
    void buildToolBar();
    void buildStatusBar();
    QAction* addItem(QMenu* menu, const QString& component, const QString& caption);
    void runItem(const QString& component);
    void openPluggedWindow(const QString& component);
    void warnIfExpired();
    void showToday();

    TkelDataModule& dm_;
    QMdiArea* mdi_;
    QToolBar* ToolBar1 = nullptr;
    QVector<QLabel*> panels_;
    QPointer<QWidget> registration_;
    bool gateApplied_ = false;
    VoucherRequest voucher_;
};

} // namespace kel
