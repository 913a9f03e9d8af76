#include "exchange/ExchangeMenus.h"

#include "common/Messages.h"
#include "common/SlotGuard.h"
#include "data/KelDataModule.h"
#include "data/Session.h"
#include "data/Shell.h"
#include "exchange/DataExchange.h"
#include "exchange/ExchangeExport.h"
#include "exchange/TfrmHbsj.h"
#include "exchange/TfrmSjjs.h"
#include "query/QueryWindowLinks.h"
#include "registration/Tfrmluru.h"

namespace kel {

namespace {

// The registration window, when open, shows the applicants as they now are.
void refreshRegistration(Shell& main) {
    if (Tfrmluru* frm = RegistrationForm(main))
        frm->ApplicantsChanged(true);
    else
        main.dataModule().OpenAllApplicants();
}

// The two exports share their frame: nothing chosen, nothing done; the label shows the
// staging and is hidden again whatever happens.
template <typename Export> void runExport(QueryWindowAccess& window, Export&& exportRows) {
    if (window.chosenCount() == 0)
        return;
    struct Hide {
        QueryWindowAccess& w;
        ~Hide() { w.hideProgressText(); }
    } hide{window};
    // A missing conf/datatoweb or a full disk ends the export with the general error message.
    guard(exportRows);
}

} // namespace

void N2Click(Shell& main) {
    BackupDatabase(main.dataModule());
}

void N23Click(Shell& main) {
    RestoreDatabase(main.dataModule(), [&main] {
        main.ReloadBatch();
        if (Tfrmluru* frm = RegistrationForm(main)) {
            // The code tables may have changed with the applicants: the lists are filled
            // again (and every applicant read), then the applicant that was current is shown
            // as the copy has it.
            const QString current = frm->currentApplicantId();
            frm->Rebuild();
            frm->ShowApplicant(current);
        }
    });
}

void N4Click(Shell& main) {
    ShowfrmHbsj(main.dataModule(), main.window(), [&main] { refreshRegistration(main); });
}

void N19Click(Shell& main) {
    showfrmSjjs(main.dataModule(), main.window(), [&main] { refreshRegistration(main); });
}

void installExchangeActions() {
    setQueryAction(QueryAction::UploadPackage, [](QueryWindowAccess& window) {
        runExport(window, [&window] {
            ShowAttention(
                QStringLiteral("只能导出认定机构意见为“同意”（即数据状态为审核通过未编号）"
                               "的数据，其他的数据不予导出！"));
            window.showProgressText(QStringLiteral("正在准备导出数据，请稍候......"));
            window.stageChosenApplicants();
            ExportUploadPackage(EnsureDataModule(),
                                [&window](const QString& text) { window.showProgressText(text); });
        });
    });
    setQueryAction(QueryAction::MergeDatabase, [](QueryWindowAccess& window) {
        runExport(window, [&window] {
            window.showProgressText(QStringLiteral("正在准备导出数据，请稍候......"));
            window.stageChosenApplicants();
            ExportMergeDatabase(EnsureDataModule());
        });
    });
}

} // namespace kel
