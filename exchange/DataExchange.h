#pragma once
// Whole-database copies: backup of the working database, restore from a copy of the same
// batch, and the merge of another installation's copy (applicants, work history, restriction
// list). The main window's items, the merge window and kelctl run these same procedures and
// ask everything through the UI services.

#include <QString>

#include <functional>

namespace kel {
class Dataset;
class TkelDataModule;

inline const QString kDatabaseFilter = QStringLiteral("数据库文件(*.db)");

// N2Click: asks for the target (default "bmk" + BatchPcid, ".db") and the overwrite
// question, copies through the online backup API and verifies the copy; "数据备份成功！" only
// for a good copy, "数据备份失败" with the cause otherwise. True when backed up.
bool BackupDatabase(TkelDataModule& dm);
// The copy alone, to a chosen target; throws Error.
void BackupDatabaseTo(TkelDataModule& dm, const QString& target);

// N23Click: the question "数据恢复会导致…", the open dialog, then RestoreDatabaseFrom.
bool RestoreDatabase(TkelDataModule& dm, const std::function<void()>& afterRestore = {});
// Replaces the working database with a checked copy of the same batch (our key, our tables and
// columns, every page readable): the copy's pages replace the working database's in one
// engine transaction of the open file, so a failure or a kill leaves the database as it was.
// afterRestore runs once the restored database is in place (ReloadBatch, the registration
// window), before "数据恢复成功！".
bool RestoreDatabaseFrom(TkelDataModule& dm, const QString& path,
                         const std::function<void()>& afterRestore = {});

struct MergeCounts {
    int imported = 0;
    int duplicates = 0;
};

// The merge of TfrmHbsj's "导入" after its path and unit checks: the batch test, the other
// copy's restriction rows not yet here, FindDuplicates and the question "记录已经存在，是否覆盖
// 采集单位名称？", MergeApplicants with the unit stamped on every applicant taken. The working
// database changes in one transaction under the program folder's writer lock: all of it, or
// nothing; the chosen file is never written. status receives "正在合并数据，请稍候......".
// Messages are shown here, "数据合并完成，导入N条，重复M条。" after the commit.
bool MergeDatabase(TkelDataModule& dm, const QString& path, const QString& unit,
                   MergeCounts& counts, const std::function<void(const QString&)>& status = {});

// The duplicates of the last merge (Errtemp) with the titles of the merge window's grid.
QString duplicatesStatement();
// When the list holds any: "是否保存重复的数据？" and the workbook export.
void OfferDuplicates(Dataset& duplicates);

} // namespace kel
