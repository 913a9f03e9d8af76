#pragma once
// System initialisation from a parameter package: the batch record and the national code
// tables, 17 XML files in an encrypted ZIP archive. The window "系统初始化" and
// `kelctl init-package` run this same procedure; it asks everything through the UI services.

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace kel {
class TkelDataModule;

// One step of the load: its progress text, and (except step 1) the file, the table and
// the statement of the dataset it fills, with the elements that fill its columns in order.
struct InitStep {
    QString text;
    QString file;
    QString table;
    QString select;
    QStringList elements;
};
const QVector<InitStep>& InitSteps();

// The 17 files a package must hold at its root.
const QStringList& RequiredPackageFiles();

// True when every required file lies in folder (names compared without regard to case).
bool CheckPackageFiles(const QString& folder);
// The file of that name in folder, found without regard to case; empty when absent.
QString FindFileNoCase(const QString& folder, const QString& name);

class SystemInit {
public:
    struct Hooks {
        // After the previous batch's applicants were cleared (the registration window
        // reloads its list, its count and its fields).
        std::function<void()> afterClear;
        // After a successful load, before "导入成功！" (the main window re-reads the batch,
        // enables its menus, the registration window rebuilds its lists). When empty, the
        // batch values are re-read into the globals.
        std::function<void()> afterImport;
    };

    explicit SystemInit(TkelDataModule& dm, Hooks hooks = {});

    // Button5Click: asks for the package (the dialog starts in the folder of the last
    // one, remembered in main.ini), then imports it. True when it was imported.
    bool run();
    // The import from the extraction on, under the program folder's writer lock. Every
    // change to the database (the clearing of a previous batch, every table, the batch row)
    // commits once at the end; any refusal or failure leaves the database as it was.
    bool importPackage(const QString& archivePath);

    // The scratch folder the package is extracted into (fresh for every import, removed
    // afterwards).
    static QString packageFolder();

private:
    // The trimmed BSID of INFO.xml's only record; reports and returns false otherwise.
    bool readBatchNumber(const QString& folder, QString& pcid);
    bool backupPreviousBatch(const QString& currentPcid);
    bool loadTables(const QString& folder, const QString& pcid);

    TkelDataModule& dm_;
    Hooks hooks_;
};

} // namespace kel
