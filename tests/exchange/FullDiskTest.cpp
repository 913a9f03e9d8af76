// Every writer and every export of kelctl meeting a full disk: the program folder on a small
// disk of its own filled to a few free bytes, or the target of an export on one. A clear
// message names what could not be written; the database holds what it held before (or the
// whole change, when it fitted); no part of a file is left in place of a good one.

#include "ExchangeKelctlFixture.h"

#include "support/KelctlRunner.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace kel::test {
namespace {

// The free bytes each run leaves: nothing, a few pages, about what a small change needs.
constexpr qint64 kFreeLevels[] = {0, 8 << 10, 64 << 10, 512 << 10};

void copyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + source.mid(from.size());
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else
            ASSERT_TRUE(QFile::copy(source, target)) << source.toStdString();
    }
}

// Every file below folder but the disk's filler and the files named in kept.
QStringList filesBelow(const QString& folder, const QStringList& kept) {
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next().mid(folder.size() + 1);
        if (name != QLatin1String(".filler") && !kept.contains(name))
            found << name;
    }
    found.sort();
    return found;
}

// The applicants of ExchangeKelctlTest, forty more with photos, a work history, a photo to import.
class FullDiskTest : public ExchangeKelctlTest {
protected:
    void SetUp() override {
        ExchangeKelctlTest::SetUp();
        AddApplicants(db(), 40, QStringLiteral("3"), SmallJpeg(8, 10, 3), QStringLiteral("B"));
        addWorkHistoryAndAPhotoToImport();
    }
};

// The program folder on a full disk: each writing command either makes its whole change or
// says what it could not write and leaves the database as it was, with no file beside it.
TEST_F(FullDiskTest, AWriterOnAFullDiskSaysWhatAndLosesNothing) {
    SmallDisk disk(path(QStringLiteral("small")), 4096);
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot().toStdString();
    const QString key = db().key();
    writeIssuedData(
        QStringLiteral("<person><NAME>张三</NAME><IDNO>1</IDNO><CTID>01</CTID></person>"
                       "<person><NAME>甲</NAME><IDNO>9001</IDNO><CTID>01</CTID></person>"));
    const QString other =
        MakeOtherCopy(path(QStringLiteral("other")), QStringLiteral("2026"), [](Database& o) {
            AddApplicants(o, 30, QStringLiteral("3"), SmallJpeg(8, 10, 4), QStringLiteral("C"));
        });
    resetDataModule();
    // A backup of another state to restore: one applicant fewer.
    ASSERT_EQ(kelctl(home(), {QStringLiteral("backup"), QStringLiteral("--out"),
                              path(QStringLiteral("bak.db"))})
                  .status,
              0);
    db().exec(QStringLiteral("DELETE FROM bm WHERE id = 'B00001'"));
    resetDataModule();
    // The program folder as it is copied onto the small disk for each run: all but the
    // test's own inputs.
    const QString pristine = path(QStringLiteral("pristine"));
    const QStringList inputs = {QStringLiteral("small"),      QStringLiteral("pristine"),
                                QStringLiteral("photos"),     QStringLiteral("issued"),
                                QStringLiteral("issued.zip"), QStringLiteral("other"),
                                QStringLiteral("bak.db")};
    for (const QFileInfo& entry :
         QDir(home()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (inputs.contains(entry.fileName()))
            continue;
        const QString target = pristine + QLatin1Char('/') + entry.fileName();
        if (entry.isDir())
            copyTree(entry.filePath(), target);
        else
            ASSERT_TRUE(QDir().mkpath(pristine) && QFile::copy(entry.filePath(), target));
    }

    const struct {
        const char* name;
        QStringList args;
        QByteArray input;
    } writers[] = {
        {"receive", {QStringLiteral("receive"), path(QStringLiteral("issued.zip"))}},
        {"merge",
         {QStringLiteral("merge"), other, QStringLiteral("--unit"), QStringLiteral("郊区")}},
        {"restore",
         {QStringLiteral("restore"), path(QStringLiteral("bak.db")), QStringLiteral("--yes")}},
        {"set-state", {QStringLiteral("set-state"), QStringLiteral("2")}},
        {"delete",
         {QStringLiteral("--yes"), QStringLiteral("delete"), QStringLiteral("--name"),
          QStringLiteral("李")}},
        {"import-photos", {QStringLiteral("import-photos"), path(QStringLiteral("photos"))}},
        {"set-user",
         {QStringLiteral("set-user"), QStringLiteral("--id"), QStringLiteral("op9"),
          QStringLiteral("--name"), QStringLiteral("王九")},
         "口令9\n"},
        {"excel-import",
         {QStringLiteral("excel-import"),
          QStringLiteral(KEL_FIXTURES_DIR "/workbooks/xls/applicants.xls")}},
    };
    const QString folder = path(QStringLiteral("small/home"));
    const QString working = folder + QStringLiteral("/Data/bmk.db");
    const auto startOnTheDisk = [&](qint64 free) {
        QDir(folder).removeRecursively();
        ASSERT_TRUE(disk.leaveFree(1 << 30)); // gives back what was filled
        copyTree(pristine, folder);
        ASSERT_TRUE(disk.leaveFree(free));
    };
    const QStringList programFiles = filesBelow(pristine, {QStringLiteral("Data/bmk.lock")});
    const QString before = ContentOf(pristine + QStringLiteral("/Data/bmk.db"), key);
    ASSERT_FALSE(before.isEmpty());
    for (const auto& w : writers) {
        startOnTheDisk(1 << 30);
        ProgramRun r = kelctl(folder, w.args, w.input);
        ASSERT_EQ(r.status, 0) << w.name << ": " << r.err.toStdString();
        const QString after = ContentOf(working, key);
        ASSERT_NE(after, before) << w.name;
        int failed = 0;
        for (const qint64 free : kFreeLevels) {
            SCOPED_TRACE(std::string(w.name) + " with " + std::to_string(free) + " bytes free");
            startOnTheDisk(free);
            r = kelctl(folder, w.args, w.input);
            const QString now = ContentOf(working, key);
            if (r.status == 0) {
                EXPECT_EQ(now, after);
                continue;
            }
            ++failed;
            EXPECT_EQ(now, before);
            EXPECT_TRUE(r.err.contains(QStringLiteral("磁盘空间不足")) && r.err.contains(folder))
                << r.err.toStdString();
            EXPECT_EQ(filesBelow(folder, {QStringLiteral("Data/bmk.lock")}), programFiles);
        }
        EXPECT_GE(failed, 1) << w.name << " never met the full disk";
    }
}

// Whether a file written by an export is whole: a document ends with its end-of-file mark, an
// archive (workbooks too) with its central directory's end, a database is whole pages.
bool whole(const QByteArray& file) {
    if (file.startsWith("%PDF"))
        return file.endsWith("%%EOF\n");
    if (file.startsWith("PK"))
        return file.size() >= 22 && file.mid(file.size() - 22, 4) == QByteArray("PK\x05\x06");
    return file.size() > 0 && file.size() % 1024 == 0;
}

// The target of an export on a full disk: the export says which file it could not write and
// leaves the file that was there before, or none, and no part of its own.
TEST_F(FullDiskTest, AnExportOntoAFullDiskSaysWhichFileAndLeavesTheOldOne) {
    SmallDisk disk(path(QStringLiteral("small")), 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot().toStdString();
    resetDataModule();
    const QString out = path(QStringLiteral("small/out"));
    const struct {
        const char* name;
        QStringList args;
        QString target;
    } exports[] = {
        {"roster", {QStringLiteral("roster"), QStringLiteral("--out")}, QStringLiteral("r.xlsx")},
        {"backup", {QStringLiteral("backup"), QStringLiteral("--out")}, QStringLiteral("b.db")},
        {"export-merge",
         {QStringLiteral("export-merge"), QStringLiteral("--out")},
         QStringLiteral("m.db")},
        {"print",
         {QStringLiteral("print"), QStringLiteral("university"), QStringLiteral("--out")},
         QStringLiteral("u.pdf")},
        {"excel-template",
         {QStringLiteral("excel-template"), QStringLiteral("--out")},
         QStringLiteral("t.xlsx")},
        {"export-upload",
         {QStringLiteral("export-upload"), QStringLiteral("--out")},
         QStringLiteral("up.zip")},
    };
    for (const auto& e : exports) {
        // The upload's archives are named after the target; any other target is replaced.
        const bool upload = e.target == QLatin1String("up.zip");
        const QString target = out + QLatin1Char('/') + e.target;
        const QString written = upload ? out + QStringLiteral("/up[1].zip") : target;
        const QStringList args =
            QStringList{QStringLiteral("--yes")} + e.args + QStringList{target};
        int failed = 0;
        for (const qint64 free : {qint64(0), qint64(8 << 10), qint64(1 << 30)}) {
            SCOPED_TRACE(std::string(e.name) + " with " + std::to_string(free) + " bytes free");
            QDir(out).removeRecursively();
            ASSERT_TRUE(disk.leaveFree(1 << 30));
            ASSERT_TRUE(QDir().mkpath(out));
            QFile old(written);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
            old.close();
            ASSERT_TRUE(disk.leaveFree(free));
            const ProgramRun r = kelctl(home(), args);
            const QByteArray now = ReadAll(written);

            if (r.status == 0) {
                EXPECT_TRUE(whole(now))
                    << now.size() << " bytes: " << now.right(32).toHex().toStdString();
                continue;
            }
            ++failed;
            EXPECT_EQ(now, QByteArray("old"));
            EXPECT_TRUE(r.err.contains(written) && r.err.contains(QStringLiteral("磁盘空间不足")))
                << r.err.toStdString();
            EXPECT_EQ(filesBelow(out, {}), QStringList{QFileInfo(written).fileName()});
        }
        EXPECT_GE(failed, 1) << e.name << " never met the full disk";
    }
}

} // namespace
} // namespace kel::test
