#pragma once
// The session below the windows: who is logged in, which batch is loaded and its validity
// dates, the program folder, the print options, and the running program's data module. The
// shell fills it at login and after every change of batch; the windows and commands read it.

#include <QDateTime>
#include <QString>

namespace kel {
class TkelDataModule;

struct GlobalValues {
    QString LoginUserId;
    QString LoginUserName;
    QString BatchPcid;
    QString BatchRecId;
    QString BatchTitle;
    QString BatchValidBegin;
    QString BatchValidEnd;
    QString BatchMaxTypes;
    QString BatchIssueDate;
    QDateTime LockWindowStart;
    QDateTime LockWindowEnd;
    QString AppDir;
    bool PrintPreview = false;
    bool PrintShowDlg = false;
};

GlobalValues& globals();

// Re-reads the current batch from bmd into the globals, sets AppDir and the lock window.
void ReloadBatchValues(TkelDataModule& dm);

// True when both validity dates are set and now is later than the end date plus one day.
// Throws Error when the end date cannot be read as a date.
bool BatchExpired(const GlobalValues& g, const QDateTime& now);
bool BatchExpired(); // with globals() and the program clock

// The running program's data module, created on first use over the program folder (owned by
// the application).
TkelDataModule& EnsureDataModule();

} // namespace kel
