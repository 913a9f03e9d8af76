#pragma once
// The window "系统初始化": loads a parameter package into the batch and code tables.

#include <QDialog>

#include <functional>

class QGroupBox;
class QLabel;
class QPushButton;

namespace kel {
class Shell;

// What the open registration window does when a package import changes what it shows.
enum class RegistrationRefresh {
    AfterClear,  // the previous batch's applicants were cleared: ShowCount, then "清除(&Q)"
    AfterImport, // new code tables: re-run the window's creation and show steps
};
using RegistrationRefreshHook = std::function<void(Shell&, RegistrationRefresh)>;
// Installed by the registration window's own code; called only while that window is open.
void setRegistrationRefreshHook(RegistrationRefreshHook hook);

class TfrmCsh : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCsh(Shell& main);

    QGroupBox* GroupBox1;
    QLabel* Label1;
    QPushButton* Button5;
    QPushButton* Button4;

    void Button5Click(); // "浏览": the whole import
    void Button4Click(); // "退出"

private:
    Shell& main_;
};

// Creates the window, shows it modally over the main window and frees it when it closes.
void ShowfrmCsh(Shell& main);

} // namespace kel
