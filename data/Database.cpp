#include "data/Database.h"

#include "common/PendingFile.h"
#include "common/StoredDate.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

namespace kel {

namespace {

const QString kNotOurDatabase = QStringLiteral("数据库无法打开：密码错误或不是本系统的数据库文件");

QString withFile(sqlite3* db, const QString& what) {
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    return file && *file
               ? what + QStringLiteral("：") + QDir::toNativeSeparators(QString::fromUtf8(file))
               : what;
}

// What the operator reads of a failure of the disk or the engine, naming the file; empty for
// the refusals of a statement, which statementText says.
QString failureText(sqlite3* db, int extended) {
    switch (extended & 0xff) {
    case SQLITE_CORRUPT:
        return withFile(db, QStringLiteral("数据库文件已损坏"));
    case SQLITE_FULL:
        return withFile(db, QStringLiteral("磁盘空间不足，数据库无法写入"));
    case SQLITE_IOERR:
        return withFile(db, QStringLiteral("数据库文件读写错误"));
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return withFile(db, QStringLiteral("数据库正被另一个程序使用，请稍后再试"));
    case SQLITE_CANTOPEN:
        return withFile(db, QStringLiteral("无法打开数据库文件"));
    case SQLITE_READONLY:
        return withFile(db, QStringLiteral("数据库文件只读，无法写入"));
    case SQLITE_NOMEM:
        return QStringLiteral("内存不足");
    default:
        return {};
    }
}

// The engine's refusal of one statement in Chinese. Its English text ("NOT NULL constraint
// failed: bm.xm", "no such table: t") ends in the names the operator needs; they are kept.
QString statementText(sqlite3* db, int extended, const QString& engine) {
    const auto after = [&](QLatin1String prefix) {
        const qsizetype at = engine.indexOf(prefix);
        return at < 0 ? QString() : engine.mid(at + prefix.size()).trimmed();
    };
    switch (extended) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        return QStringLiteral("记录重复：") + after(QLatin1String("failed:"));
    case SQLITE_CONSTRAINT_NOTNULL:
        return QStringLiteral("字段不能为空：") + after(QLatin1String("failed:"));
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        return QStringLiteral("关联的记录不存在");
    case SQLITE_CONSTRAINT_TRIGGER:
        // RAISE()'s text is the words of whoever wrote the trigger, not the engine's.
        return QStringLiteral("数据库拒绝了修改：") + engine;
    default:
        break;
    }
    if ((extended & 0xff) == SQLITE_CONSTRAINT)
        return QStringLiteral("数据不符合数据库的约束");
    if (engine.startsWith(QLatin1String("no such table:")))
        return withFile(db, QStringLiteral("数据库中没有表 %1").arg(after(QLatin1String(":"))));
    if (engine.startsWith(QLatin1String("no such column:")))
        return withFile(db, QStringLiteral("数据库中没有字段 %1").arg(after(QLatin1String(":"))));
    static const QRegularExpression noColumn(
        QStringLiteral("^table (\\S+) has no column named (\\S+)$"));
    if (const QRegularExpressionMatch m = noColumn.match(engine); m.hasMatch())
        return withFile(
            db, QStringLiteral("数据库的表 %1 中没有字段 %2").arg(m.captured(1), m.captured(2)));
    return withFile(db, QStringLiteral("数据库操作失败"));
}

// The engine's refusal as our error, always in Chinese; key violations are told apart because
// the work-history window reports them as repeated entries. The engine's own text stays with
// the error for whoever diagnoses it.
[[noreturn]] void throwEngineError(sqlite3* db, int rc) {
    const int extended = db ? sqlite3_extended_errcode(db) : rc;
    const QString engine =
        db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    const QString failure = failureText(db, extended);
    if (!failure.isEmpty())
        throw DbError(failure, DbError::Kind::General, extended, engine);
    if ((extended & 0xff) == SQLITE_NOTADB)
        throw DbError(kNotOurDatabase, DbError::Kind::NotADatabase, extended, engine);
    const QString text = statementText(db, extended, engine);
    if (extended == SQLITE_CONSTRAINT_UNIQUE || extended == SQLITE_CONSTRAINT_PRIMARYKEY)
        throw DbError(text, DbError::Kind::DuplicateKey, extended, engine);
    if ((extended & 0xff) == SQLITE_CONSTRAINT)
        throw DbError(text, DbError::Kind::Constraint, extended, engine);
    throw DbError(text, DbError::Kind::General, extended, engine);
}

void check(sqlite3* db, int rc) {
    if (rc != SQLITE_OK)
        throwEngineError(db, rc);
}

bool isIdentifier(const QString& name) {
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (int i = 0; i < name.size(); ++i) {
        const char c = name.at(i).toLatin1();
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!letter && !(i > 0 && c >= '0' && c <= '9'))
            return false;
    }
    return true;
}

QString checkedIdentifier(const QString& name) {
    if (!isIdentifier(name))
        throw DbError(QStringLiteral("无效的数据库名称：") + name);
    return name;
}

// kel_date(text): the stored date as "yyyy-MM-dd", NULL when the text holds none; SQL that
// writes dates out (the rosters) reads them as the program does.
void kelDate(sqlite3_context* context, int, sqlite3_value** args) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
    const QDate d = text ? ReadStoredDate(QString::fromUtf8(text)) : QDate();
    if (!d.isValid()) {
        sqlite3_result_null(context);
        return;
    }
    const QByteArray out = d.toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
    sqlite3_result_text(context, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

void applyKey(sqlite3* db, const QString& key) {
    // All our files use 4 KB pages: an applicant row's text then fits in its page beside
    // the start of the photo, so lists decrypt about half as many pages as with the engine's
    // 1 KB default. The setting is the default for every later open, attach and backup.
    check(db, sqlite3_exec(db, "PRAGMA cipher_default_page_size = 4096", nullptr, nullptr,
                           nullptr));
    const QByteArray bytes = key.toUtf8();
    check(db, sqlite3_key(db, bytes.constData(), bytes.size()));
}

} // namespace

// ---------------------------------------------------------------------------------------------

DbError::DbError(const QString& message, Kind kind, int code, const QString& engineText)
    : Error(message), kind_(kind), code_(code), engineText_(engineText) {}

bool DbError::isEngineFailure() const {
    switch (code_ & 0xff) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_NOMEM:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_INTERRUPT:
        return true;
    default:
        return false;
    }
}

int RowSet::columnIndex(const QString& name) const {
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant RowSet::value(int row, const QString& column) const {
    const int c = columnIndex(column);
    if (row < 0 || row >= rows.size() || c < 0)
        return {};
    return rows.at(row).at(c);
}

// ---------------------------------------------------------------------------------------------

Statement::Statement(sqlite3* db, const QString& sql) : db_(db), sql_(sql) {
    if (!db_)
        throw DbError(QStringLiteral("数据库未打开"));
    const QByteArray text = sql.toUtf8();
    const char* tail = nullptr;
    check(db_, sqlite3_prepare_v2(db_, text.constData(), text.size(), &stmt_, &tail));
    if (!stmt_)
        throw DbError(QStringLiteral("空的SQL语句"));
    // One statement per call: trailing text would silently not run.
    if (tail && !QByteArray(tail).trimmed().isEmpty() && QByteArray(tail).trimmed() != ";") {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw DbError(QStringLiteral("一次只能执行一条SQL语句"));
    }
}

Statement::~Statement() {
    if (stmt_)
        sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(other.stmt_), sql_(std::move(other.sql_)), owner_(other.owner_) {
    other.stmt_ = nullptr;
}

void Statement::bind(int index, const QVariant& value) {
    int rc = SQLITE_OK;
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        rc = sqlite3_bind_null(stmt_, index);
        break;
    case QMetaType::Bool:
        rc = sqlite3_bind_int(stmt_, index, value.toBool() ? 1 : 0);
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        rc = sqlite3_bind_int64(stmt_, index, value.toLongLong());
        break;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        rc = sqlite3_bind_int64(stmt_, index, static_cast<sqlite3_int64>(value.toULongLong()));
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        rc = sqlite3_bind_double(stmt_, index, value.toDouble());
        break;
    case QMetaType::QByteArray: {
        // An empty photo is no photo: NULL, never a zero-length blob.
        const QByteArray bytes = value.toByteArray();
        rc = bytes.isEmpty()
                 ? sqlite3_bind_null(stmt_, index)
                 : sqlite3_bind_blob64(stmt_, index, bytes.constData(),
                                       static_cast<sqlite3_uint64>(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QDate: {
        const QByteArray t = value.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
        rc = sqlite3_bind_text(stmt_, index, t.constData(), t.size(), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QDateTime: {
        const QByteArray t =
            value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        rc = sqlite3_bind_text(stmt_, index, t.constData(), t.size(), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QByteArray t = value.toString().toUtf8();
        rc = sqlite3_bind_text(stmt_, index, t.constData(), t.size(), SQLITE_TRANSIENT);
        break;
    }
    }
    check(db_, rc);
}

void Statement::bindAll(const QVariantList& values) {
    if (values.size() != sqlite3_bind_parameter_count(stmt_))
        throw DbError(QStringLiteral("SQL参数个数不符：需要 %1 个，提供了 %2 个")
                          .arg(sqlite3_bind_parameter_count(stmt_))
                          .arg(values.size()));
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values.at(i));
}

bool Statement::step() {
    // A write outside a transaction is an operation of its own: it holds the writer lock.
    WriterLock lock;
    if (owner_ && sqlite3_get_autocommit(db_) && !sqlite3_stmt_readonly(stmt_))
        lock = owner_->lockForWriting();
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite3_reset(stmt_);
    throwEngineError(db_, rc);
}

void Statement::run() {
    while (step()) {
    }
    reset();
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int Statement::columnCount() const {
    return sqlite3_column_count(stmt_);
}

QString Statement::columnName(int i) const {
    return QString::fromUtf8(sqlite3_column_name(stmt_, i));
}

bool Statement::columnIsNull(int i) const {
    return sqlite3_column_type(stmt_, i) == SQLITE_NULL;
}

int Statement::columnType(int i) const {
    return sqlite3_column_type(stmt_, i);
}

qint64 Statement::columnInt64(int i) const {
    return sqlite3_column_int64(stmt_, i);
}

double Statement::columnDouble(int i) const {
    return sqlite3_column_double(stmt_, i);
}

QByteArrayView Statement::columnBytes(int i) const {
    // The pointer is taken before the length, as the engine may convert the value.
    const auto* p = sqlite3_column_type(stmt_, i) == SQLITE_BLOB
                        ? static_cast<const char*>(sqlite3_column_blob(stmt_, i))
                        : reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    return QByteArrayView(p, sqlite3_column_bytes(stmt_, i));
}

QByteArrayView Statement::columnTextBytes(int i) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    return QByteArrayView(p, sqlite3_column_bytes(stmt_, i));
}

QByteArrayView Statement::columnBlobBytes(int i) const {
    const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
    return QByteArrayView(p, sqlite3_column_bytes(stmt_, i));
}

QVariant Statement::column(int i) const {
    switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qint64>(sqlite3_column_int64(stmt_, i));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt_, i);
    case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        return QString::fromUtf8(p, sqlite3_column_bytes(stmt_, i));
    }
    case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
        return QByteArray(p, sqlite3_column_bytes(stmt_, i));
    }
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------------------------

Database::~Database() {
    close();
}

void Database::open(const QString& path, const QString& key, bool create) {
    close();
    if (!create && !QFileInfo::exists(path))
        throw DbError(QStringLiteral("数据库文件不存在：") + QFileInfo(path).absoluteFilePath());
    // A connection is used by one thread at a time (the program's threads that zip or unpack
    // never touch it), so the engine need not lock it around every call: a list of a hundred
    // thousand rows makes millions of them.
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // The system's reason, in the operator's words, and the file.
        const int error = db ? sqlite3_system_errno(db) : 0;
        sqlite3_close(db);
        throw DbError(
            QStringLiteral("数据库无法打开：") +
                QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()) +
                (error ? QStringLiteral("（") + systemErrorText(error) + QStringLiteral("）")
                       : QString()),
            DbError::Kind::General, rc);
    }
    sqlite3_extended_result_codes(db, 1);
    // Another program's commit holds the file for a moment: readers wait instead of failing.
    sqlite3_busy_timeout(db, 10000);
    try {
        applyKey(db, key);
        // The key is only tried when a page is read: a wrong key or a foreign file shows
        // here, as "not a database".
        check(db,
              sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr));
        check(db, sqlite3_exec(db, "PRAGMA foreign_keys = OFF", nullptr, nullptr, nullptr));
        check(db, sqlite3_create_function(db, "kel_date", 1,
                                          SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, kelDate,
                                          nullptr, nullptr));
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    db_ = db;
    path_ = path;
    key_ = key;
}

void Database::close() {
    if (!db_)
        return;
    sqlite3_close_v2(db_);
    depth_ = 0;
    txLock_ = WriterLock();
    db_ = nullptr;
    path_.clear();
    key_.clear();
}

int Database::exec(const QString& sql, const QVariantList& params) {
    Statement st = prepare(sql);
    st.bindAll(params);
    while (st.step()) {
    }
    return sqlite3_changes(db_);
}

void Database::execScript(const QString& sql) {
    if (!db_)
        throw DbError(QStringLiteral("数据库未打开"));
    WriterLock lock = lockForWriting();
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error);
    sqlite3_free(error);
    check(db_, rc);
}

RowSet Database::query(const QString& sql, const QVariantList& params) {
    Statement st = prepare(sql);
    st.bindAll(params);
    RowSet set;
    for (int i = 0; i < st.columnCount(); ++i)
        set.columns << st.columnName(i);
    while (st.step()) {
        QVector<QVariant> row;
        row.reserve(set.columns.size());
        for (int i = 0; i < set.columns.size(); ++i)
            row << st.column(i);
        set.rows << row;
    }
    return set;
}

QVariant Database::scalar(const QString& sql, const QVariantList& params) {
    Statement st = prepare(sql);
    st.bindAll(params);
    if (!st.step() || st.columnCount() == 0)
        return {};
    return st.column(0);
}

Statement Database::prepare(const QString& sql) {
    Statement st(db_, sql);
    st.owner_ = this;
    return st;
}

WriterLock Database::lockForWriting() const {
    return lockFile_.isEmpty() ? WriterLock() : WriterLock(lockFile_);
}

namespace {
QString savepointName(int depth) {
    return QStringLiteral("kel_sp%1").arg(depth);
}
} // namespace

void Database::begin() {
    if (depth_ == 0) {
        WriterLock lock = lockForWriting();
        // IMMEDIATE: the write lock of the file is taken now, not at the first write.
        exec(QStringLiteral("BEGIN IMMEDIATE"));
        txLock_ = std::move(lock);
    } else {
        exec(QStringLiteral("SAVEPOINT ") + savepointName(depth_));
    }
    ++depth_;
}

void Database::commit() {
    if (depth_ <= 0)
        throw DbError(QStringLiteral("没有进行中的事务"));
    if (depth_ == 1) {
        exec(QStringLiteral("COMMIT"));
        depth_ = 0;
        txLock_ = WriterLock();
        return;
    }
    exec(QStringLiteral("RELEASE ") + savepointName(depth_ - 1));
    --depth_;
}

void Database::rollback() {
    // The engine may have rolled back the whole transaction already (a full disk, an
    // interrupt): then no savepoint is left either.
    if (depth_ <= 1 || !inTransaction()) {
        depth_ = 0;
        if (inTransaction())
            exec(QStringLiteral("ROLLBACK"));
        txLock_ = WriterLock();
        return;
    }
    --depth_;
    const QString name = savepointName(depth_);
    exec(QStringLiteral("ROLLBACK TO ") + name);
    exec(QStringLiteral("RELEASE ") + name);
}

bool Database::inTransaction() const {
    return db_ && sqlite3_get_autocommit(db_) == 0;
}

qint64 Database::lastInsertRowId() const {
    return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

int Database::changes() const {
    return db_ ? sqlite3_changes(db_) : 0;
}

bool Database::tableExists(const QString& table, const QString& schema) {
    const QString master =
        schema.compare(QLatin1String("temp"), Qt::CaseInsensitive) == 0
            ? QStringLiteral("sqlite_temp_master")
            : QLatin1Char('"') + checkedIdentifier(schema) + QStringLiteral("\".sqlite_master");
    return scalar(QStringLiteral("SELECT count(*) FROM ") + master +
                      QStringLiteral(" WHERE type = 'table' AND name = ? COLLATE NOCASE"),
                  {table})
               .toLongLong() > 0;
}

void Database::attach(const QString& path, const QString& alias, const QString& key) {
    // ATTACH would create a missing file: a copy that is not there is an error instead.
    if (!QFileInfo(path).isFile())
        throw DbError(QStringLiteral("数据库文件不存在：") + QFileInfo(path).absoluteFilePath());
    exec(QStringLiteral("ATTACH DATABASE ? AS ") + checkedIdentifier(alias) +
             QStringLiteral(" KEY ?"),
         {path, key});
}

void Database::detach(const QString& alias) {
    exec(QStringLiteral("DETACH DATABASE ") + checkedIdentifier(alias));
}

namespace {

qint64 countOf(Database& db, const QString& table) {
    if (!db.tableExists(table))
        return -1;
    return db.scalar(QStringLiteral("SELECT count(*) FROM \"") + table + QLatin1Char('"'))
        .toLongLong();
}

// Every page of from's main database into to's, in one step of the online backup: one write
// transaction of the target, rolled back whole on any failure.
void copyPages(sqlite3* to, sqlite3* from) {
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup)
        throwEngineError(to, sqlite3_errcode(to));
    const int stepRc = sqlite3_backup_step(backup, -1);
    const int finishRc = sqlite3_backup_finish(backup);
    if (stepRc != SQLITE_DONE)
        throwEngineError(to, stepRc);
    check(to, finishRc);
}

// The copy must open with the same key and hold what the source holds.
void verifyCopy(Database& source, const QString& copyPath, const QString& key) {
    Database copy;
    copy.open(copyPath, key);
    if (copy.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master")) !=
            source.scalar(QStringLiteral("SELECT count(*) FROM main.sqlite_master")) ||
        countOf(copy, QStringLiteral("bm")) != countOf(source, QStringLiteral("bm")))
        throw DbError(QStringLiteral("备份文件校验失败：副本内容与数据库不一致"));
}

} // namespace

void Database::backupTo(const QString& targetPath) {
    if (!db_)
        throw DbError(QStringLiteral("数据库未打开"));
    // Written under a name of its own and moved over the target only when verified, so
    // neither a partial copy nor a broken one is ever left under the target's name, and an
    // existing target stays whole until then.
    PendingFile partial(targetPath);
    try {
        {
            // The backup API copies pages through both pagers: decrypted from the source,
            // encrypted again with the target's key (same key, same page layout).
            Database target;
            target.open(partial.path(), key_, true);
            copyPages(target.handle(), db_);
        }
        verifyCopy(*this, partial.path(), key_);
    } catch (const DbError& e) {
        throw DbError(partial.told(e.text()), e.kind(), e.code());
    }
    partial.commit();
}

void Database::restoreFrom(Database& source) {
    if (!db_ || !source.db_)
        throw DbError(QStringLiteral("数据库未打开"));
    if (depth_ > 0)
        throw DbError(QStringLiteral("事务进行中，不能恢复数据库"));
    copyPages(db_, source.db_);
}

// ---------------------------------------------------------------------------------------------

Transaction::Transaction(Database& db) : db_(db) {
    db_.begin();
}

Transaction::~Transaction() {
    if (done_)
        return;
    try {
        db_.rollback();
    } catch (...) {
        // A failed rollback leaves nothing more to undo here.
    }
}

void Transaction::commit() {
    db_.commit();
    done_ = true;
}

BulkCache::BulkCache(Database& db, int megabytes)
    : db_(db), previous_(db.scalar(QStringLiteral("PRAGMA main.cache_size")).toLongLong()) {
    // A negative size is in kibibytes.
    db_.exec(QStringLiteral("PRAGMA main.cache_size = %1").arg(-qint64(megabytes) * 1024));
}

BulkCache::~BulkCache() {
    try {
        db_.exec(QStringLiteral("PRAGMA main.cache_size = %1").arg(previous_));
    } catch (const DbError&) {
        // The larger cache stays until the connection closes; nothing is lost.
    }
}

} // namespace kel
