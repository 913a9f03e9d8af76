#include "app/KelApplication.h"

#include "app/Globals.h"
#include "app/MenuWindows.h"
#include "app/ProgramFolder.h"
#include "app/TfrmDl.h"
#include "app/TfrmMain.h"
#include "common/AppPaths.h"
#include "common/Messages.h"
#include "common/QtServices.h"
#include "common/SlotGuard.h"
#include "data/KelDataModule.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace kel {

KelApplication::KelApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Only the name: a display name would be appended by the window system to every caption
    // ("注意 — Veridan"), and the captions are the program's own texts and nothing more.
    setApplicationName(QStringLiteral("Veridan"));
    installQtTranslations();
}

bool installQtTranslations() {
    // Owned by the application, so it goes with it.
    static QPointer<QTranslator> installed;
    if (installed)
        return true;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    installed = translator.release();
    installed->setParent(QCoreApplication::instance());
    QCoreApplication::installTranslator(installed);
    return true;
}

bool KelApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    if (!guard([&] { handled = QApplication::notify(receiver, event); }))
        return true;
    return handled;
}

std::unique_ptr<TfrmMain> startKel(const std::function<int(TfrmDl&)>& execLogin, bool& cancelled) {
    cancelled = false;
    TkelDataModule* dm = nullptr;
    std::unique_ptr<TfrmDl> login;
    if (!guard([&] {
            PrepareProgramFolder(AppPath());
            login = std::make_unique<TfrmDl>();
            dm = &EnsureDataModule();
        }))
        return nullptr;
    bool mustLogin = true;
    if (!guard([&] { mustLogin = !dm->UsersEmpty(); }))
        return nullptr;
    if (mustLogin && execLogin(*login) != QDialog::Accepted) {
        cancelled = true;
        return nullptr;
    }
    login.reset();

    auto main = std::make_unique<TfrmMain>(*dm);
    main->showMaximized();
    // The advanced query and report window joins here, created hidden for the whole run.
    return main;
}

int runKel(int argc, char** argv) {
    KelApplication app(argc, argv);
    installQtServices();
    installMenuWindows();
    bool cancelled = false;
    std::unique_ptr<TfrmMain> main =
        startKel([](TfrmDl& login) { return login.exec(); }, cancelled);
    if (!main)
        return cancelled ? 0 : 1;
    return app.exec();
}

} // namespace kel
