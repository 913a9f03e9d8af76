#pragma once
// Small builders shared by the data-layer tests: applicant rows, database copies of our
// schema and foreign files that must be refused.

#include "data/Database.h"

#include <QByteArray>
#include <QString>

namespace kel::test {

inline const QString kDbKey = QStringLiteral("482604");

struct Applicant {
    Applicant(QString id, QString xm, QString sfzh, QString zgzl = QStringLiteral("1"),
              QByteArray photo = {})
        : id(std::move(id)), xm(std::move(xm)), sfzh(std::move(sfzh)), zgzl(std::move(zgzl)),
          photo(std::move(photo)) {}
    QString id;
    QString xm;
    QString sfzh;
    QString zgzl;
    QByteArray photo; // empty: none
};

void insertApplicant(Database& db, const Applicant& a);
void insertWorkHistory(Database& db, const QString& bmid, const QString& qsj, const QString& zsj,
                       const QString& dw = QStringLiteral("某中学"));
qint64 count(Database& db, const QString& table);

// A new database file of our schema keyed with key; the database stays open in db.
void createCopy(Database& db, const QString& path, const QString& key = kDbKey);

QByteArray fileBytes(const QString& path);
// A plain (unencrypted) SQLite file with one table.
void createPlainSqliteFile(const QString& path);

} // namespace kel::test
