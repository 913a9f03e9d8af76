#include "app/KelApplication.h"

#include "app/MenuWindows.h"
#include "app/ProgramFolder.h"
#include "app/TfrmDl.h"
#include "app/TfrmMain.h"
#include "common/AppPaths.h"
#include "common/Messages.h"
#include "common/QtServices.h"
#include "common/SlotGuard.h"
#include "data/KelDataModule.h"
#include "data/Session.h"
#include "query/TfrmPrintCard.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace kel {

KelApplication::KelApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Only the name: a display name would be appended by the window system to every caption
    // ("注意 — Veridan"), and the captions are the program's own texts and nothing more.
    setApplicationName(QStringLiteral("Veridan"));
    // Qt's own windows (file dialogs, calendars) speak and write dates as a Chinese desktop
    // does; the program's own dates have their fixed format wherever they are shown.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    installQtTranslations();
}

namespace {

// The kinds the file dialogs show for folders and drives, which Qt's zh_CN catalogue lacks.
class FileKindTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        static const std::pair<const char*, const char*> texts[] = {
            {"Folder", "文件夹"}, {"File Folder", "文件夹"}, {"Drive", "驱动器"},
            {"File", "文件"},     {"%1 File", "%1 文件"},    {"Unknown", "未知"},
            {"Alias", "替身"},    {"Shortcut", "快捷方式"}};
        for (const auto& [english, chinese] : texts)
            if (qstrcmp(sourceText, english) == 0)
                return QString::fromUtf8(chinese);
        return {};
    }
};

} // namespace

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
    QCoreApplication::installTranslator(new FileKindTexts(installed));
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
    // The advanced query and report window, created hidden for the whole run (it goes with
    // the main window); a faulty field configuration has been reported and offers no fields.
    new TfrmPrintCard(*dm, main.get());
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
