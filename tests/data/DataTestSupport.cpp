/*
 * Builds the rows and files that the data tests start from and reads back counts and raw bytes.
 * Database files of the program's schema go through Database, while the plain one is made with
 * SQLite directly so that it carries no key.
 */
#include "DataTestSupport.h"

#include "data/Schema.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace kel::test {

void insertApplicant(Database& db, const Applicant& a) {
    db.exec(QStringLiteral("INSERT INTO bm (id, xm, sfzh, zgzl, lrsj, zp) VALUES (?, ?, ?, ?, "
                           "datetime('now'), ?)"),
            {a.id, a.xm, a.sfzh, a.zgzl, a.photo});
}

// Position and witness columns get fixed values, so rows differ just by the arguments.
void insertWorkHistory(Database& db, const QString& bmid, const QString& qsj, const QString& zsj,
                       const QString& dw) {
    db.exec(QStringLiteral("INSERT INTO grjl (bmid, qsj, zsj, dw, zw, zmr) "
                           "VALUES (?, ?, ?, ?, '教师', '王五')"),
            {bmid, qsj, zsj, dw});
}

// The name is joined into the statement because SQL cannot bind a table name; a qualified name
// such as src.bm works too.
qint64 count(Database& db, const QString& table) {
    return db.scalar(QStringLiteral("SELECT count(*) FROM ") + table).toLongLong();
}

void createCopy(Database& db, const QString& path, const QString& key) {
    // The third argument allows the file to be created.
    db.open(path, key, true);
    schema::create(db);
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    // A file that cannot be opened looks the same as an empty one.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void createPlainSqliteFile(const QString& path) {
    sqlite3* db = nullptr;
    // A failed assertion leaves this helper but not the calling test.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE bm (id TEXT); INSERT INTO bm VALUES ('A')", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

} // namespace kel::test
