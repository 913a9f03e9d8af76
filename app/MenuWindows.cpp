/*
 * Keeps two process-wide registrations, a table from a menu item's component name to the function
 * that opens its window and the factory of the registration window, and fills both at start-up.
 * TfrmMain looks an opener up when its item is clicked and calls it with itself, so the windows
 * behind the menu need not be known to the main window. The same set-up hands hooks to the
 * registration window and actions to the query window. runKel runs it before the main window
 * exists, so the lambdas fetch live objects only when they are called.
 */
#include "app/MenuWindows.h"

#include "admin/TfrmCsh.h"
#include "admin/TfrmUserMng.h"
#include "admin/TfrmXzk.h"
#include "admin/TfrmYx.h"
#include "app/TfrmMain.h"
#include "capture/TForm1.h"
#include "capture/TFrm_CapPic.h"
#include "capture/TfrmImportPic.h"
#include "capture/TfrmimportPicSet.h"
#include "common/Messages.h"
#include "data/Session.h"
#include "exchange/ExchangeMenus.h"
#include "exchange/TFrmxlsimport.h"
#include "query/PrintDocuments.h"
#include "query/QtReportPresenter.h"
#include "query/QueryWindowLinks.h"
#include "query/TFrmquery.h"
#include "query/TfrmPrintCard.h"
#include "query/TfrmPrintSet.h"
#include "registration/TFrmquerymore.h"
#include "registration/TFrmquerymore2.h"
#include "registration/Tfrmluru.h"

#include <QHash>

namespace kel {

namespace {
// Built on first use and returned by reference, so the setter and the getter work on the same
// table whatever the order of static initialisation.
QHash<QString, MenuWindowOpener>& openers() {
    static QHash<QString, MenuWindowOpener> table;
    return table;
}
RegistrationWindowFactory& registrationFactory() {
    static RegistrationWindowFactory factory;
    return factory;
}
} // namespace

// An empty opener takes the entry out instead of storing it, and a second call for the same name
// replaces the first.
void setMenuWindow(const QString& component, MenuWindowOpener opener) {
    if (opener)
        openers().insert(component, std::move(opener));
    else
        openers().remove(component);
}

// Returns a copy, which stays usable even if the entry is replaced while the window is open. An
// unknown name gives an empty function: test it before the call, because calling it throws
// std::bad_function_call.
MenuWindowOpener menuWindow(const QString& component) {
    return openers().value(component);
}

void setRegistrationWindowFactory(RegistrationWindowFactory factory) {
    registrationFactory() = std::move(factory);
}

RegistrationWindowFactory registrationWindowFactory() {
    return registrationFactory();
}

// Printing: the windows' report output, the three documents and the print settings.
static void installPrintWindows() {
    // Static because only its address is handed over, so the object has to outlive this function.
    static QtReportPresenter presenter;
    setReportPresenter(&presenter);
    // Reads the request that TfrmMain::N21Click fills just before it runs this opener; the item
    // must therefore go through N21Click and not straight to the table.
    setMenuWindow(QStringLiteral("N21"), [](TfrmMain& main) {
        const VoucherRequest& v = main.voucherRequest();
        PrintCommitmentReceipt(v.name, v.typeName, v.preview, v.showDlg);
    });
    setMenuWindow(QStringLiteral("N24"), [](TfrmMain&) { PrintUniversityCommitment(); });
    setMenuWindow(QStringLiteral("N22"), [](TfrmMain& main) { ShowfrmPrintSet(&main); });
    setQueryAction(QueryAction::Print, [](QueryWindowAccess& window) {
        if (window.chosenCount() == 0)
            return;
        window.showProgressText(QStringLiteral("正在准备打印数据，请稍候......"));
        try {
            // Staging comes first because PrintCertificates gets only the data module, not the
            // window. The progress text is taken down on both paths, and the error is passed on so
            // that the caller still learns of it.
            window.stageChosenApplicants();
        } catch (...) {
            window.hideProgressText();
            throw;
        }
        window.hideProgressText();
        PrintCertificates(EnsureDataModule());
    });
    setQueryAction(QueryAction::PrintDesign,
                   [](QueryWindowAccess&) { DesignCertificateTemplate(EnsureDataModule()); });
}

void installMenuWindows() {
    setMenuWindow(QStringLiteral("Csh"), [](TfrmMain& main) { ShowfrmCsh(main); });
    setMenuWindow(QStringLiteral("N16"), [](TfrmMain& main) { ShowfrmYx(&main); });
    setMenuWindow(QStringLiteral("N20"), [](TfrmMain& main) { ShowfrmXzk(&main); });
    setMenuWindow(QStringLiteral("N3"), [](TfrmMain& main) { ShowfrmUserMng(&main); });
    setMenuWindow(QStringLiteral("Excel2"), [](TfrmMain& main) { ShowfrmXlsimport(main); });
    setRegistrationWindowFactory(CreateFrmluru);
    Tfrmluru::setMoreQueriesHook([](Tfrmluru& registration) { ShowMoreQueries(registration); });
    Tfrmluru::setCodeListHook([](Tfrmluru& registration, QComboBox*, const QString& caption) {
        ShowCodeLookup(registration, caption);
    });
    // The instance is looked up at each call, since startKel creates that window after this
    // set-up; while there is none the action does nothing.
    setQueryAction(QueryAction::AdvancedQuery, [](QueryWindowAccess& queryWindow) {
        if (TfrmPrintCard* advanced = TfrmPrintCard::instance())
            advanced->ShowOver(queryWindow);
    });
    Tfrmluru::setCaptureHook([](QWidget*, bool webcam) {
        if (webcam)
            ShowForm1();
        else
            ShowfrmCapPic();
    });
    installPrintWindows();
    // N2 backup, N23 restore, N4 merge, N19 issued data; the query window's two exports.
    setMenuWindow(QStringLiteral("N2"), N2Click);
    setMenuWindow(QStringLiteral("N23"), N23Click);
    setMenuWindow(QStringLiteral("N4"), N4Click);
    setMenuWindow(QStringLiteral("N19"), N19Click);
    installExchangeActions();
    // N14 and N27 open the same query window and differ only in the mode passed.
    setMenuWindow(QStringLiteral("N14"), [](TfrmMain& main) {
        ShowFrmquery(main.dataModule(), QueryMode::Certificate, &main);
    });
    setMenuWindow(QStringLiteral("N27"), [](TfrmMain& main) {
        ShowFrmquery(main.dataModule(), QueryMode::Export, &main);
    });
    // Both photo windows are modal without an owner, like the capture windows.
    setMenuWindow(QStringLiteral("N12"), [](TfrmMain& main) {
        showfrmImportPic(main.dataModule());
        // The photos stored may be the open registration window's current applicant's.
        if (Tfrmluru* frm = main.registrationForm())
            frm->ApplicantsChanged(false);
    });
    setMenuWindow(QStringLiteral("N18"), [](TfrmMain&) { showfrmimportPicSet(); });
}

} // namespace kel
