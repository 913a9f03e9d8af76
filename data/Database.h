#pragma once
// A thin layer over the SQLCipher C API: one keyed connection, statements with bound values,
// transactions, attached files and whole-database copies. Every value from an operator or a
// file goes in as a bound parameter; SQL text is built only from fixed fragments and names
// from our own schema.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include "common/Error.h"
#include "data/WriterLock.h"

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace kel {
class Database;

// An error reported by the database engine, said in Chinese; the engine's own English text is
// kept apart for diagnosis. A duplicate-key refusal has Kind::DuplicateKey and a text
// containing "重复".
class DbError : public Error {
public:
    enum class Kind { General, DuplicateKey, NotADatabase, Constraint };
    DbError(const QString& message, Kind kind = Kind::General, int code = 0,
            const QString& engineText = {});
    Kind kind() const { return kind_; }
    bool isDuplicateKey() const { return kind_ == Kind::DuplicateKey; }
    // The disk or the engine failed (full, I/O error, damaged file, out of memory): no fault of
    // one record, and the transaction may be gone with it.
    bool isEngineFailure() const;
    int code() const { return code_; }
    const QString& engineText() const { return engineText_; }

private:
    Kind kind_;
    int code_;
    QString engineText_;
};

// Result rows of a query: column names and values (NULL as an invalid QVariant, text as
// QString, integers as qint64, reals as double, blobs as QByteArray).
struct RowSet {
    QStringList columns;
    QVector<QVector<QVariant>> rows;
    int columnIndex(const QString& name) const; // case-blind, -1 when absent
    QVariant value(int row, const QString& column) const;
    bool isEmpty() const { return rows.isEmpty(); }
    int size() const { return rows.size(); }
};

class Statement {
public:
    Statement(sqlite3* db, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept;

    void bind(int index, const QVariant& value); // 1-based
    void bindAll(const QVariantList& values);
    // Steps once; true while a row is available.
    bool step();
    // Runs to completion (for statements without rows), then resets for the next binding.
    void run();
    void reset();

    int columnCount() const;
    QString columnName(int i) const;
    QVariant column(int i) const;
    bool columnIsNull(int i) const;
    // Raw access for bulk loading: the engine's type code (SQLITE_INTEGER ...) and values;
    // columnBytes stays valid until the next step.
    int columnType(int i) const;
    qint64 columnInt64(int i) const;
    double columnDouble(int i) const;
    QByteArrayView columnBytes(int i) const;
    // A column columnType says is text or a blob, without asking its type again.
    QByteArrayView columnTextBytes(int i) const;
    QByteArrayView columnBlobBytes(int i) const;

private:
    friend class Database;
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    QString sql_;
    // The database whose writer lock a writing statement run outside a transaction takes.
    Database* owner_ = nullptr;
};

class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (creating when allowed) the file with the given key and checks that the key
    // opens it; throws DbError (Kind::NotADatabase for a wrong key or a foreign file).
    void open(const QString& path, const QString& key, bool create = false);
    void close();
    bool isOpen() const { return db_ != nullptr; }
    QString path() const { return path_; }

    // Runs a statement without result rows; returns the number of rows it changed.
    int exec(const QString& sql, const QVariantList& params = {});
    // Runs several statements separated by ";" (schema scripts only, no parameters).
    void execScript(const QString& sql);
    RowSet query(const QString& sql, const QVariantList& params = {});
    // First column of the first row, or an invalid QVariant.
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    Statement prepare(const QString& sql);

    // Transactions nest: the outermost one is BEGIN ... COMMIT under the writer lock, the
    // inner ones are savepoints, so an operation made of smaller ones commits once or not
    // at all.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const;

    // The program folder's writer lock (see WriterLock): once set, every transaction and
    // every writing statement outside one holds it while it runs.
    void setWriterLockFile(const QString& lockFile) { lockFile_ = lockFile; }
    const QString& writerLockFile() const { return lockFile_; }
    // Takes the writer lock for a whole operation (an import with its copies and scratch
    // files); holds nothing when no lock file is set. Throws Error when another program
    // writes.
    WriterLock lockForWriting() const;

    qint64 lastInsertRowId() const;
    int changes() const;
    bool tableExists(const QString& table, const QString& schema = QStringLiteral("main"));

    // ATTACH DATABASE ? AS alias KEY ?, values bound.
    void attach(const QString& path, const QString& alias, const QString& key);
    void detach(const QString& alias);

    // Copies the whole database into a new file keyed with the same key (online backup),
    // then opens the copy with the key to verify it. Throws Error on failure, leaving no
    // partial file behind and an existing target as it was.
    void backupTo(const QString& targetPath);
    // Replaces every page of this open database with the pages of source (same key), in one
    // write transaction of the engine: a failure or a kill leaves the database as it was, and
    // other programs that have it open read the new content. The caller holds the writer
    // lock and has checked source. Throws DbError.
    void restoreFrom(Database& source);

    sqlite3* handle() const { return db_; }
    const QString& key() const { return key_; }

private:
    sqlite3* db_ = nullptr;
    QString path_;
    QString key_;
    QString lockFile_;
    int depth_ = 0;         // open transactions: 1 the outermost, more are savepoints
    WriterLock txLock_;     // held by the outermost transaction
};

// Commits on commit(), rolls back in the destructor otherwise. Nested inside another one it
// is a savepoint of the outer transaction.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    void commit();

private:
    Database& db_;
    bool done_ = false;
};

// A larger page cache for one bulk operation, the previous size back afterwards. Rows that
// arrive in no useful order for the indexes touch pages all over them; kept in memory, a
// page is read (and decrypted) once instead of again for every row.
class BulkCache {
public:
    explicit BulkCache(Database& db, int megabytes = 64);
    ~BulkCache();
    BulkCache(const BulkCache&) = delete;
    BulkCache& operator=(const BulkCache&) = delete;

private:
    Database& db_;
    qint64 previous_;
};

} // namespace kel
