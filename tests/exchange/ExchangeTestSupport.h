#pragma once
// Program folders with a batch, applicants, work history and restriction rows for the
// data-exchange tests, and small JPEG photos.

#include "support/TestHome.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <string>

namespace kel::test {

// The members of a ZIP package by name (a workbook's parts).
using Parts = std::map<std::string, QByteArray>;
// Zips the parts, compressed, as libzip writes any package.
void writeParts(const QString& target, const Parts& parts);

// A JPEG of the given size in pixels (small ones keep big tests quick).
QByteArray SmallJpeg(int width = 8, int height = 10, int seed = 0);

struct Applicant {
    QString id;
    QString xm;
    QString sfzh;
    QString zgzl = QStringLiteral("01");
    QString flag = QStringLiteral("3");
    QByteArray zp;
    QString cjdw;
};

// Inserts the applicant into bm (or another applicant table of db's schema).
void AddApplicant(Database& db, const Applicant& a, const QString& table = QStringLiteral("bm"));
// Inserts count applicants "A00001"... in state flag, all with the same photo, in one
// transaction.
void AddApplicants(Database& db, int count, const QString& flag, const QByteArray& photo,
                   const QString& prefix = QStringLiteral("A"));
void AddWorkHistory(Database& db, const QString& bmid, const QString& qsj, const QString& unit);
void AddRestriction(Database& db, const QString& xm, const QString& sfzh);
void AddBatch(Database& db, const QString& pcid);

// What a database holds of applicants (by ID number: new ones get new ids each run), work
// history and operators, as one text; empty when the file does not open whole under the key.
// A hot journal left by an interrupted writer is rolled back on opening.
QString ContentOf(const QString& file, const QString& key);

class ExchangeTest : public KelTest {
protected:
    void SetUp() override;
    // The folder's database with the batch "2026" and the mapping files of a new installation.
    Database& db() { return dm().db(); }
    qint64 count(const QString& sql, const QVariantList& params = {});
    QString text(const QString& sql, const QVariantList& params = {});
};

// Another program folder beside the test's own: its own working database (batch pcid) made
// with the same deployment secrets. Returns the path of its Data/bmk.db.
QString MakeOtherCopy(const QString& folder, const QString& pcid,
                      const std::function<void(Database&)>& fill);

} // namespace kel::test
