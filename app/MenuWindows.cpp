#include "app/MenuWindows.h"

#include "admin/TfrmCsh.h"
#include "admin/TfrmUserMng.h"
#include "admin/TfrmXzk.h"
#include "admin/TfrmYx.h"
#include "app/TfrmMain.h"
#include "query/TFrmquery.h"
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
    setRegistrationWindowFactory(CreateFrmluru);
    setMenuWindow(QStringLiteral("N14"), [](TfrmMain& main) {
        ShowFrmquery(main.dataModule(), QueryMode::Certificate, &main);
    });
    setMenuWindow(QStringLiteral("N27"), [](TfrmMain& main) {
        ShowFrmquery(main.dataModule(), QueryMode::Export, &main);
    });
    // Still to join, each by its menu item:
    //   N12 batch photos    N18 photo size      Excel2 Excel import
    //   N2  backup          N23 restore         N27 data export
    //   N4  merge           N19 issued data     N14 certificate printing
    //   N21 voucher print   N24 university commitment   N22 print settings
}

} // namespace kel
