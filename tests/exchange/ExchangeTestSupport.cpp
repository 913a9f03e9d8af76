/*
 * Builds the data that the exchange tests start from and reads back what they leave. Applicants,
 * batches, work histories and restrictions go in as plain SQL rows, so a test sets its starting
 * state without running the import code. A second program folder with its own database can be made
 * for merging, and zip packages can be put together part by part. A whole database can also be
 * reduced to one string, so that two states compare with a simple equality.
 */
#include "ExchangeTestSupport.h"

#include <zip.h>

#include "app/ProgramFolder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

namespace kel::test {

// The seed changes only the red channel: seed 1 gives 41, and seeds 200 apart give the same
// picture.
QByteArray SmallJpeg(int width, int height, int seed) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40 + seed % 200, 90, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// The table name is joined into the SQL because a placeholder cannot stand for one. A null photo
// is bound as SQL NULL.
void AddApplicant(Database& db, const Applicant& a, const QString& table) {
    db.exec(QStringLiteral("INSERT INTO ") + table +
                QStringLiteral(" (id, pcid, xm, sfzh, zgzl, flag, zp, cjdw, csrq, gzdw, lrsj) "
                               "VALUES (?, '2026', ?, ?, ?, ?, ?, ?, '1990-05-01', ?, "
                               "'2026-03-01 10:00:00')"),
            {a.id, a.xm, a.sfzh, a.zgzl, a.flag, a.zp.isNull() ? QVariant() : QVariant(a.zp),
             a.cjdw, QStringLiteral("工作单位") + a.id});
}

// One prepared statement in one transaction keeps thousands of rows quick. With prefix B, row 7
// gets id B00007 and sfzh 110101199000000007; the prefix is not part of sfzh, so two calls on one
// database repeat those numbers.
void AddApplicants(Database& db, int count, const QString& flag, const QByteArray& photo,
                   const QString& prefix) {
    Transaction tx(db);
    Statement st = db.prepare(QStringLiteral(
        "INSERT INTO bm (id, pcid, xm, sfzh, zgzl, flag, zp, lrsj) VALUES (?, '2026', ?, ?, "
        "'01', ?, ?, '2026-03-01 10:00:00')"));
    for (int i = 1; i <= count; ++i) {
        const QString n = QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0'));
        st.bindAll({prefix + n, QStringLiteral("考生") + prefix + n,
                    QStringLiteral("1101011990%1").arg(i, 8, 10, QLatin1Char('0')), flag, photo});
        st.run();
    }
    tx.commit();
}

void AddWorkHistory(Database& db, const QString& bmid, const QString& qsj, const QString& unit) {
    db.exec(QStringLiteral("INSERT INTO grjl (bmid, qsj, zsj, dw, zw, zmr) VALUES (?, ?, "
                           "'2020-01-01', ?, '教师', '李四')"),
            {bmid, qsj, unit});
}

void AddRestriction(Database& db, const QString& xm, const QString& sfzh) {
    db.exec(QStringLiteral("INSERT INTO xzk (xm, sfzh, kssj) VALUES (?, ?, '2025-01-01')"),
            {xm, sfzh});
}

void AddBatch(Database& db, const QString& pcid) {
    db.exec(QStringLiteral("INSERT INTO bmd (pcid, PCNAME) VALUES (?, '批次')"), {pcid});
}

// The batch is the pcid that the applicant helpers write into their rows.
void ExchangeTest::SetUp() {
    KelTest::SetUp();
    PrepareProgramFolder(home());
    AddBatch(db(), QStringLiteral("2026"));
}

qint64 ExchangeTest::count(const QString& sql, const QVariantList& params) {
    return db().scalar(sql, params).toLongLong();
}

QString ExchangeTest::text(const QString& sql, const QVariantList& params) {
    return db().scalar(sql, params).toString();
}

// Returns an empty string when the file does not open or fails the integrity check, so callers
// should check that their reference state is not empty.
QString ContentOf(const QString& file, const QString& key) {
    try {
        Database d;
        d.open(file, key);
        if (d.scalar(QStringLiteral("PRAGMA integrity_check")).toString() != QLatin1String("ok"))
            return {};
        // Sorting makes the string independent of row order. An applicant without unit or photo
        // reads 1/张三/3//0: photos count by length only, grjl by its number of rows, and bm ids are
        // left out.
        return d
            .scalar(QStringLiteral(
                "SELECT (SELECT group_concat(x, '|') FROM (SELECT coalesce(sfzh, '') "
                "|| '/' || coalesce(xm, '') || '/' || coalesce(flag, '') || '/' || "
                "coalesce(cjdw, '') || '/' || coalesce(length(zp), 0) AS x FROM bm "
                "ORDER BY x)) || '#' || (SELECT count(*) FROM grjl) || '#' || "
                "coalesce((SELECT group_concat(id) FROM (SELECT id FROM kelusers ORDER BY id)), "
                "'')"))
            .toString();
    } catch (const std::exception&) {
        return {};
    }
}

QString MakeOtherCopy(const QString& folder, const QString& pcid,
                      const std::function<void(Database&)>& fill) {
    QDir().mkpath(folder + QStringLiteral("/conf"));
    // Same deployment: the same secrets as the test's own folder.
    QFile::copy(QString::fromLocal8Bit(qgetenv("VERIDAN_HOME")) +
                    QStringLiteral("/conf/deploy.ini"),
                folder + QStringLiteral("/conf/deploy.ini"));
    {
        // The inner block destroys the data module before the path is returned.
        TkelDataModule other(folder);
        AddBatch(other.db(), pcid);
        if (fill)
            fill(other.db());
    }
    return folder + QStringLiteral("/Data/bmk.db");
}

// Returns void because the ASSERT macros need it; a failed one leaves only this function, and the
// caller runs on.
void writeParts(const QString& target, const Parts& parts) {
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(target).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, bytes] : parts) {
        // The 0 leaves the buffer with the caller: libzip reads it as late as zip_close, so parts
        // must stay alive and unchanged until then.
        zip_source_t* source =
            zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        ASSERT_NE(source, nullptr);
        ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
    }
    ASSERT_EQ(zip_close(zip), 0);
}

} // namespace kel::test
