#pragma once
// What a window of a subsystem may ask of the main window. The shell implements it; the
// subsystems reach the main window through this, never through its class.

class QWidget;

namespace kel {
class TkelDataModule;

class Shell {
public:
    virtual ~Shell() = default;

    // The main window itself, the parent of the dialogs opened over it.
    virtual QWidget* window() = 0;
    virtual TkelDataModule& dataModule() = 0;
    // Re-reads the current batch into the session and the status bar.
    virtual void ReloadBatch() = 0;
    // The items that stay disabled while no batch is loaded.
    virtual void setDataMenusEnabled(bool enabled) = 0;
    // The open registration window, or null.
    virtual QWidget* registrationWindow() const = 0;
    // Shows a window inside the main window's frame, maximized, and returns its frame.
    virtual QWidget* showChildWindow(QWidget* window) = 0;
    // A screen too small for the tool bar: it is hidden and its menu item unticked.
    virtual void hideToolBar() = 0;
};

} // namespace kel
