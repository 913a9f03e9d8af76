#include "data/KelDataModule.h"

#include "common/Messages.h"
#include "data/Credential.h"
#include "data/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <vector>

namespace kel {

namespace {

// Every open module, newest last: the newest is the program's.
std::vector<TkelDataModule*>& liveModules() {
    static std::vector<TkelDataModule*> modules;
    return modules;
}

const QString kAllApplicants = QStringLiteral("select * from bm");
const QString kSourceAlias = QStringLiteral("src");

// "a.c1, a.c2, ..." over a schema table's columns, for copies between files that must not
// depend on the order the other file's columns happen to have.
QString columnList(const QString& table, const QString& qualifier = {}) {
    const schema::Table* t = schema::findTable(table);
    Q_ASSERT(t);
    QStringList names;
    for (const QString& c : t->columnNames())
        names << (qualifier.isEmpty() ? QString() : qualifier + QLatin1Char('.')) +
                     QLatin1Char('"') + c + QLatin1Char('"');
    return names.join(QStringLiteral(", "));
}

QString displayPath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// A working database that is missing where other database files lie beside it was lost (an
// interrupted copy, a file moved by hand), not never made: an empty one in its place would
// hide the data, so the operator is told instead.
void refuseToReplaceLostDatabase(const QFileInfo& working) {
    const QStringList others = working.absoluteDir().entryList(
        {QStringLiteral("*.db"), QStringLiteral("*.db.*"), QStringLiteral("*.db-*")},
        QDir::Files | QDir::Hidden);
    QStringList found;
    for (const QString& name : others)
        if (name != working.fileName())
            found << name;
    if (!found.isEmpty())
        throw DbError(
            QStringLiteral("数据库文件 %1 不存在，但文件夹中还有其他数据库文件（%2）："
                           "请先找回数据库文件，或把这些文件移走后再启动")
                .arg(displayPath(working.absoluteFilePath()), found.join(QStringLiteral("、"))));
}

} // namespace

// A merge source attached as "src" for the life of the object, after the checks every file
// from outside must pass.
class TkelDataModule::AttachedCopy {
public:
    AttachedCopy(TkelDataModule& dm, const QString& path) : db_(dm.db_) {
        dm.CheckForeignDatabase(path);
        db_.attach(path, kSourceAlias, dm.settings_.databasePassword);
    }
    ~AttachedCopy() {
        try {
            db_.detach(kSourceAlias);
        } catch (...) {
            // Nothing more can be done; the next attach reports it.
        }
    }
    AttachedCopy(const AttachedCopy&) = delete;
    AttachedCopy& operator=(const AttachedCopy&) = delete;

private:
    Database& db_;
};

TkelDataModule::TkelDataModule(const QString& appDir, QObject* parent)
    : QObject(parent), kelADOQuery(new Dataset(QStringLiteral("kelADOQuery"), this)),
      bmADOQuery(new Dataset(QStringLiteral("bmADOQuery"), this)),
      grjlADOQuery(new Dataset(QStringLiteral("grjlADOQuery"), this)),
      qryXzk(new Dataset(QStringLiteral("qryXzk"), this)),
      QryCjdw(new Dataset(QStringLiteral("QryCjdw"), this)),
      drADOQuery(new Dataset(QStringLiteral("drADOQuery"), this)),
      jcADOQuery(new Dataset(QStringLiteral("jcADOQuery"), this)) {
    const QString path = QDir(appDir).filePath(QStringLiteral("Data/bmk.db"));
    const QFileInfo file(path);
    // A missing (or never written) working database is created with the schema and the rows
    // every installation ships with, and a new folder gets its deployment settings with it.
    const bool create = !file.exists() || file.size() == 0;
    if (create)
        refuseToReplaceLostDatabase(file);
    settings_ = DeploySettings::load(appDir, create);
    db_.setWriterLockFile(QDir(appDir).filePath(QStringLiteral("Data/bmk.lock")));
    if (create) {
        if (!QDir().mkpath(file.absolutePath()))
            throw DbError(QStringLiteral("无法创建文件夹：") + displayPath(file.absolutePath()));
        db_.open(path, settings_.databasePassword, true);
        schema::create(db_);
    } else {
        db_.open(path, settings_.databasePassword);
        tidyAtOpen();
    }
    connect(bmADOQuery, &Dataset::currentChanged, this, &TkelDataModule::bmADOQueryAfterScroll);
    liveModules().push_back(this);
}

// Upkeep of a database that was there already: the indexes the lists now read from (for one
// made by an earlier version) and the super-journals an interrupted merge left. Both write
// under the writer lock; while another program writes they are left for the next start (the
// lists read the same rows without the indexes, and a stale super-journal harms nothing).
void TkelDataModule::tidyAtOpen() {
    try {
        schema::updateIndexes(db_);
        removeStaleSuperJournals();
    } catch (const Error& e) {
        if (e.text() != kWriterBusyText)
            throw;
    }
}

// A transaction over the working database and an attached copy commits through a
// super-journal beside the working database ("bmk.db-mj..."), which names the two journals. A
// program killed after both journals were gone and before the super-journal was has committed
// or rolled back all the same, and the engine never looks at that file again: it is removed
// once none of the journals it names is left.
void TkelDataModule::removeStaleSuperJournals() {
    const QFileInfo working(db_.path());
    const QStringList found = working.absoluteDir().entryList(
        {working.fileName() + QStringLiteral("-mj*")}, QDir::Files | QDir::Hidden);
    if (found.isEmpty())
        return;
    const WriterLock lock = db_.lockForWriting();
    for (const QString& name : found) {
        QFile super(working.absoluteDir().filePath(name));
        if (!super.open(QIODevice::ReadOnly) || super.size() > (1 << 20))
            continue;
        const QList<QByteArray> journals = super.readAll().split('\0');
        super.close();
        const bool named = std::any_of(journals.cbegin(), journals.cend(), [](const QByteArray& j) {
            return !j.isEmpty() && QFileInfo::exists(QFile::decodeName(j));
        });
        if (!named)
            super.remove();
    }
}

TkelDataModule::~TkelDataModule() {
    // A module opened for a while beside the program's own hands the program's module back
    // instead of leaving the windows without one.
    std::erase(liveModules(), this);
}

TkelDataModule* TkelDataModule::instance() {
    return liveModules().empty() ? nullptr : liveModules().back();
}

QString TkelDataModule::databasePath() const {
    return db_.path();
}

Database& TkelDataModule::secondReader() {
    if (!second_) {
        auto second = std::make_unique<Database>();
        second->open(db_.path(), settings_.databasePassword);
        second_ = std::move(second);
    }
    return *second_;
}

// --- statements and shared lists -------------------------------------------------------------

bool TkelDataModule::ExecSql(const QString& sql, const QVariantList& params) {
    db_.exec(sql, params);
    return true;
}

Dataset* TkelDataModule::RunQuery(const QString& sql, const QVariantList& params) {
    kelADOQuery->open(db_, sql, params);
    return kelADOQuery;
}

Dataset* TkelDataModule::OpenApplicants(const QString& sql, const QVariantList& params) {
    bmADOQuery->open(db_, sql.trimmed().isEmpty() ? kAllApplicants : sql, params);
    return bmADOQuery;
}

void TkelDataModule::OpenAllApplicants() {
    OpenApplicants(kAllApplicants);
}

Dataset* TkelDataModule::OpenWorkHistory(const QString& sql, const QVariantList& params) {
    grjlADOQuery->open(db_, sql.trimmed().isEmpty() ? QStringLiteral("select * from grjl") : sql,
                       params);
    return grjlADOQuery;
}

void TkelDataModule::OpenRestrictions() {
    qryXzk->open(db_, QStringLiteral("select * from xzk order by kssj"));
}

void TkelDataModule::OpenCollectionUnits() {
    QryCjdw->open(db_, QStringLiteral("select * from cjdw"));
}

bool TkelDataModule::ClearApplicants() {
    db_.exec(QStringLiteral("delete from bm"));
    return ClearWorkHistory();
}

bool TkelDataModule::ClearWorkHistory() {
    db_.exec(QStringLiteral("delete from grjl"));
    return true;
}

bool TkelDataModule::ClearRestrictions() {
    db_.exec(QStringLiteral("delete from xzk"));
    return true;
}

bool TkelDataModule::ClearQueryTemp() {
    db_.exec(QStringLiteral("delete from querytemp"));
    return true;
}

// --- login and registration checks ----------------------------------------------------------

bool TkelDataModule::UsersEmpty() {
    return RunQuery(QStringLiteral("select * from kelusers"))->isEmpty();
}

QString TkelDataModule::CheckLogin(const QString& userId, const QString& password) {
    Dataset* q = RunQuery(QStringLiteral("select * from kelusers where id = ?"), {userId});
    if (q->isEmpty())
        return {};
    q->first();
    if (!credential::verify(q->text(QStringLiteral("pwd")), password))
        return {};
    return q->text(QStringLiteral("name")).trimmed();
}

bool TkelDataModule::IsRestricted(const QString& name, const QString& idNumber) {
    return !RunQuery(QStringLiteral("select * from xzk where xm = ? and sfzh = ?"),
                     {name, idNumber})
                ->isEmpty();
}

bool TkelDataModule::TypeLimitReached(const QString& idNumber, const QString& name,
                                      const QString& maximum, const QString& type) {
    // The same type already present is the caller's own case, not the limit.
    if (!RunQuery(QStringLiteral("select * from bm where sfzh = ? and xm = ? and zgzl = ?"),
                  {idNumber, name, type})
             ->isEmpty())
        return false;
    const int rows =
        RunQuery(QStringLiteral("select * from bm where sfzh = ? and xm = ?"), {idNumber, name})
            ->recordCount();
    bool ok = false;
    const int limit = maximum.trimmed().toInt(&ok);
    if (!ok)
        throw Error(QStringLiteral("'%1' 不是有效的整数值").arg(maximum));
    return rows >= limit;
}

// --- other database copies -------------------------------------------------------------------

void TkelDataModule::CheckForeignDatabase(const QString& path) {
    if (!QFileInfo(path).isFile())
        throw DbError(QStringLiteral("数据库文件不存在：") + displayPath(path));
    Database other;
    try {
        other.open(path, settings_.databasePassword);
    } catch (const DbError& e) {
        throw DbError(e.text() + QStringLiteral("：") + displayPath(path), e.kind(), e.code());
    }
    QString problem;
    if (!schema::matches(other, QStringLiteral("main"), &problem))
        throw DbError(QStringLiteral("不是本系统的数据库文件（") + problem +
                          QStringLiteral("）：") + displayPath(path),
                      DbError::Kind::NotADatabase);
    // Triggers would run our statements' side effects inside the other file's logic, and a
    // view could stand in for a table: neither belongs in a copy of ours.
    const qint64 extras =
        other
            .scalar(QStringLiteral(
                "SELECT count(*) FROM sqlite_master WHERE type IN ('trigger', 'view')"))
            .toLongLong();
    if (extras > 0)
        throw DbError(QStringLiteral("数据库文件含有触发器或视图，不能使用：") + displayPath(path),
                      DbError::Kind::NotADatabase);
}

void TkelDataModule::AttachCopy(const QString& path, const QString& alias) {
    CheckForeignDatabase(path);
    db_.attach(path, alias, settings_.databasePassword);
}

int TkelDataModule::FindDuplicatesIn(const QString& alias, const QString& maxTypes) {
    try {
        // Qualified: while another copy is attached, a bare name would find its Errtemp.
        db_.exec(QStringLiteral("DROP TABLE IF EXISTS main.Errtemp"));
    } catch (const DbError&) {
        // A scratch table that cannot be dropped shows up in the CREATE below.
    }
    // One application per person: name and ID number identify it; with several types
    // per person the type is part of the identity.
    QString on = QStringLiteral("x.sfzh = z.sfzh AND x.xm = z.xm");
    if (maxTypes != QLatin1String("1"))
        on += QStringLiteral(" AND x.zgzl = z.zgzl");
    // alias is one that Database::attach accepted: a plain identifier.
    db_.exec(
        QStringLiteral("CREATE TABLE main.Errtemp AS SELECT x.* FROM main.bm AS z INNER JOIN ") +
        alias + QStringLiteral(".bm AS x ON ") + on);
    return int(db_.scalar(QStringLiteral("SELECT count(*) FROM main.Errtemp")).toLongLong());
}

int TkelDataModule::MergeApplicantsFrom(const QString& alias, const std::optional<QString>& unit) {
    const BulkCache cache(db_);
    Transaction tx(db_);
    QString selected = columnList(QStringLiteral("bm"), QStringLiteral("z"));
    QVariantList params;
    if (unit) {
        selected.replace(QStringLiteral("z.\"cjdw\""), QStringLiteral("?"));
        params << *unit;
    }
    const int inserted =
        db_.exec(QStringLiteral("INSERT INTO bm (") + columnList(QStringLiteral("bm")) +
                     QStringLiteral(") SELECT ") + selected + QStringLiteral(" FROM ") + alias +
                     QStringLiteral(".bm AS z WHERE z.id NOT IN (SELECT id FROM main.Errtemp)"),
                 params);
    mergeWorkHistoryFrom(alias);
    tx.commit();
    return inserted;
}

bool TkelDataModule::FindDuplicates(const QString& path, int& count, const QString& maxTypes) {
    count = 0;
    try {
        // The file is checked before anything here changes.
        AttachedCopy source(*this, path);
        count = FindDuplicatesIn(kSourceAlias, maxTypes);
        return true;
    } catch (const std::exception& e) {
        ShowError(errorText(e));
        return false;
    }
}

bool TkelDataModule::MergeApplicants(const QString& path, int& count) {
    count = 0;
    try {
        // ATTACH cannot run inside a transaction: the copy is attached first, and detached
        // after the transaction has ended either way.
        AttachedCopy source(*this, path);
        count = MergeApplicantsFrom(kSourceAlias);
        return true;
    } catch (const std::exception& e) {
        ShowError(errorText(e));
        return false;
    }
}

void TkelDataModule::MergeWorkHistory(const QString& path) {
    AttachedCopy source(*this, path);
    mergeWorkHistoryFrom(kSourceAlias);
}

// The work history of the applicants skipped as duplicates is skipped with them.
void TkelDataModule::mergeWorkHistoryFrom(const QString& alias) {
    // alias is one that Database::attach accepted: a plain identifier.
    db_.exec(QStringLiteral("INSERT INTO grjl (") + columnList(QStringLiteral("grjl")) +
             QStringLiteral(") SELECT ") + columnList(QStringLiteral("grjl"), QStringLiteral("z")) +
             QStringLiteral(" FROM ") + alias +
             QStringLiteral(".grjl AS z WHERE z.bmid NOT IN (SELECT id FROM main.Errtemp)"));
}

// --- photos ----------------------------------------------------------------------------------

bool TkelDataModule::AttachPhotoByFileName(const QString& photoPath) {
    QFile file(photoPath);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("无法读取照片文件：") + displayPath(photoPath));
    return AttachPhotoByFileName(photoPath, file.readAll());
}

bool TkelDataModule::AttachPhotoByFileName(const QString& photoPath, const QByteArray& bytes) {
    const QString fileName = QFileInfo(photoPath).fileName();
    const int dot = fileName.indexOf(QLatin1Char('.'));
    const QString key = dot < 0 ? fileName : fileName.left(dot);
    if (key.isEmpty())
        return false;
    // The applicant is looked up in the whole table through its index, not in the list the
    // registration window happens to show: a search there must not hide anyone from a batch
    // of photos, and a batch must not scan the list once per file. ID numbers are compared
    // whole and case-blind (the column's collation); of several applications of one person
    // the first entered gets the photo, as it comes first in the list of all applicants.
    const QVariant id = db_.scalar(
        QStringLiteral("SELECT id FROM bm WHERE sfzh = ? ORDER BY rowid LIMIT 1"), {key});
    if (!id.isValid())
        return false;
    // No photo is NULL, never an empty value. The list holds no photos, so it stays as it is.
    db_.exec(QStringLiteral("UPDATE bm SET zp = ? WHERE id = ?"),
             {bytes.isEmpty() ? QVariant() : QVariant(bytes), id});
    return true;
}

QByteArray TkelDataModule::ReadPhoto(const QString& applicantId) {
    return db_.scalar(QStringLiteral("SELECT zp FROM bm WHERE id = ?"), {applicantId})
        .toByteArray();
}

// --- the operator account --------------------------------------------------------------------

void TkelDataModule::SetUser(const QString& id, const QString& name, const QString& password) {
    const QString pwd = credential::hash(password);
    Transaction tx(db_);
    db_.exec(QStringLiteral("DELETE FROM kelusers"));
    db_.exec(QStringLiteral("INSERT INTO kelusers (id, pwd, name) VALUES (?, ?, ?)"),
             {id, pwd, name});
    tx.commit();
}

void TkelDataModule::ChangePassword(const QString& id, const QString& newPassword) {
    if (db_.exec(QStringLiteral("UPDATE kelusers SET pwd = ? WHERE id = ?"),
                 {credential::hash(newPassword), id}) == 0)
        throw Error(QStringLiteral("用户不存在：") + id);
}

} // namespace kel
