#pragma once
// The application object: its title, and the last net under every event handler so that an
// unexpected error is shown as the general error message instead of ending the program.

#include <QApplication>

#include <functional>
#include <memory>

namespace kel {

class KelApplication : public QApplication {
public:
    KelApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Qt's own texts (message-box buttons, file dialogs, context menus) in Chinese, from the
// zh_CN translations installed with Qt. False when they are not installed: Qt then keeps its
// English texts. Once per run; the application takes it on creation.
bool installQtTranslations();

class TfrmMain;
class TfrmDl;

// The start-up sequence on a running application: prepares the program folder, opens the
// data module through the login window, logs in unless there is no account (execLogin runs
// the login window modally), then creates and shows the main window. Returns nullptr when
// the program must end: login cancelled (cancelled set), or the database cannot be opened
// (already told).
std::unique_ptr<TfrmMain> startKel(const std::function<int(TfrmDl&)>& execLogin, bool& cancelled);

// The program: startKel, then the message loop.
int runKel(int argc, char** argv);

} // namespace kel
