#pragma once
// The one place where the windows behind the main menu are plugged in. A menu item whose
// window is not plugged in tells the operator so instead of pretending to work.

#include <QString>

#include <functional>

class QWidget;

namespace kel {
class TfrmMain;

// Opens the window of a menu item (by the item's component name, e.g. "Csh", "N16").
using MenuWindowOpener = std::function<void(TfrmMain&)>;
// Creates the registration window as an MDI child of the main window.
using RegistrationWindowFactory = std::function<QWidget*(TfrmMain&)>;

void setMenuWindow(const QString& component, MenuWindowOpener opener);
MenuWindowOpener menuWindow(const QString& component);
void setRegistrationWindowFactory(RegistrationWindowFactory factory);
RegistrationWindowFactory registrationWindowFactory();

// Plugs in every window this build has; called once at start-up.
void installMenuWindows();

} // namespace kel
