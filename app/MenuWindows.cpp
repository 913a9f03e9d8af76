#include "app/MenuWindows.h"

#include "admin/TfrmCsh.h"
#include "admin/TfrmUserMng.h"
#include "admin/TfrmXzk.h"
#include "admin/TfrmYx.h"
#include "app/TfrmMain.h"
#include "capture/TFrm_CapPic.h"
#include "common/Messages.h"
#include "exchange/TFrmxlsimport.h"
#include "query/QueryWindowLinks.h"
#include "query/TFrmquerymore.h"
#include "query/TFrmquerymore2.h"
#include "query/TfrmPrintCard.h"
#include "registration/Tfrmluru.h"

#include <QHash>

namespace kel {

namespace {
QHash<QString, MenuWindowOpener>& openers() {
    static QHash<QString, MenuWindowOpener> table;
    return table;
}
RegistrationWindowFactory& registrationFactory() {
    static RegistrationWindowFactory factory;
    return factory;
}
} // namespace

void setMenuWindow(const QString& component, MenuWindowOpener opener) {
    if (opener)
        openers().insert(component, std::move(opener));
    else
        openers().remove(component);
}

MenuWindowOpener menuWindow(const QString& component) {
    return openers().value(component);
}

void setRegistrationWindowFactory(RegistrationWindowFactory factory) {
    registrationFactory() = std::move(factory);
}

RegistrationWindowFactory registrationWindowFactory() {
    return registrationFactory();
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
    setQueryAction(QueryAction::AdvancedQuery, [](QueryWindowAccess& queryWindow) {
        if (TfrmPrintCard* advanced = TfrmPrintCard::instance())
            advanced->ShowOver(queryWindow);
    });
    Tfrmluru::setCaptureHook([](QWidget*, bool webcam) {
        if (webcam)
            ShowAttention(QStringLiteral("此功能在当前版本中尚不可用"));
        else
            ShowfrmCapPic();
    });
    // Still to join, each by its menu item:
    //   N12 batch photos    N18 photo size
    //   N2  backup          N23 restore         N27 data export
    //   N4  merge           N19 issued data     N14 certificate printing
    //   N21 voucher print   N24 university commitment   N22 print settings
}

} // namespace kel
