#pragma once
// The data module: the one connection to the working database Data/bmk.db, the shared
// datasets the windows bind to, and the operations several windows need.

#include "data/Database.h"
#include "data/Dataset.h"
#include "data/DeploySettings.h"

#include <QObject>

#include <memory>
#include <optional>

namespace kel {

class TkelDataModule : public QObject {
    Q_OBJECT
public:
    // DataModuleCreate: reads the deployment settings of appDir, opens Data/bmk.db with the
    // database password, creating it with the schema and its shipped rows when missing.
    // Throws DbError when the file cannot be opened (wrong password, not our database).
    explicit TkelDataModule(const QString& appDir, QObject* parent = nullptr);
    ~TkelDataModule() override;

    // The running program's data module (the last one created), or nullptr.
    static TkelDataModule* instance();

    Database& db() { return db_; }
    QString databasePath() const;
    // A second connection to the working database, opened on first use, for reading on
    // another thread while db() reads too (a long list read in two halves at once). Never
    // written through.
    Database& secondReader();
    const QString& PackagePassword() const { return settings_.PackagePassword; }

    // Shared datasets.
    Dataset* kelADOQuery;
    Dataset* bmADOQuery;
    Dataset* grjlADOQuery;
    Dataset* qryXzk;
    Dataset* QryCjdw;
    Dataset* drADOQuery;
    Dataset* jcADOQuery;

    bool ExecSql(const QString& sql, const QVariantList& params = {});
    Dataset* RunQuery(const QString& sql, const QVariantList& params = {});
    Dataset* OpenApplicants(const QString& sql = {}, const QVariantList& params = {});
    void OpenAllApplicants();
    Dataset* OpenWorkHistory(const QString& sql = {}, const QVariantList& params = {});
    void OpenRestrictions();
    void OpenCollectionUnits();

    bool ClearApplicants();
    bool ClearWorkHistory();
    bool ClearRestrictions();
    bool ClearQueryTemp();

    bool UsersEmpty();
    // The trimmed display name when the user exists and the password verifies, else empty.
    QString CheckLogin(const QString& userId, const QString& password);
    bool IsRestricted(const QString& name, const QString& idNumber);
    // maximum: BatchMaxTypes; throws Error when it is not a whole number.
    bool TypeLimitReached(const QString& idNumber, const QString& name, const QString& maximum,
                          const QString& type);

    // Rows of another database copy that already exist here, into Errtemp. maxTypes is
    // BatchMaxTypes. Reports errors itself ("错误") and returns false.
    bool FindDuplicates(const QString& path, int& count, const QString& maxTypes);
    // Copies the other copy's applicants not in Errtemp, with their work history, in one
    // transaction. Reports errors itself and returns false, leaving the database unchanged.
    bool MergeApplicants(const QString& path, int& count);
    // The work-history step of the merge on its own; throws DbError.
    void MergeWorkHistory(const QString& path);

    // A merge that commits once: the copy is checked and attached first (ATTACH cannot run
    // inside a transaction), then the steps run on the alias inside the caller's
    // transaction. Each throws DbError.
    void AttachCopy(const QString& path, const QString& alias);
    int FindDuplicatesIn(const QString& alias, const QString& maxTypes); // rows into Errtemp
    // The applicants inserted. A unit given is stamped on each of them as it is inserted
    // (the other copy itself is only ever read).
    int MergeApplicantsFrom(const QString& alias, const std::optional<QString>& unit = {});
    // The photo file goes to the applicant whose ID number is its name up to the first dot;
    // false when there is none. The second form stores bytes already read from the file.
    bool AttachPhotoByFileName(const QString& photoPath);
    bool AttachPhotoByFileName(const QString& photoPath, const QByteArray& bytes);

    // The photo of one applicant (empty when there is none).
    QByteArray ReadPhoto(const QString& applicantId);

    // Throws Error with a clear text unless path is a copy of our database that the database
    // password opens, with our tables and columns and no triggers or views.
    void CheckForeignDatabase(const QString& path);

    // Creates or replaces the single operator account; the password is stored hashed.
    void SetUser(const QString& id, const QString& name, const QString& password);
    void ChangePassword(const QString& id, const QString& newPassword);

signals:
    // bmADOQueryAfterScroll: the current applicant of bmADOQuery changed.
    void bmADOQueryAfterScroll(int row);

private:
    // Checks and attaches a database copy as alias; detaches on destruction.
    class AttachedCopy;
    void mergeWorkHistoryFrom(const QString& alias);
    void tidyAtOpen();
    void removeStaleSuperJournals();

    DeploySettings settings_;
    Database db_;
    std::unique_ptr<Database> second_;
};

} // namespace kel
