#pragma once
// A program folder of the batch "2026" with two collection units and three applicants (one with
// a photo), and kelctl run on it as the program an operator runs.

#include "ExchangeTestSupport.h"

#include "common/PackageArchive.h"
#include "common/TextCodec.h"
#include "support/KelctlRunner.h"

namespace kel::test {

class ExchangeKelctlTest : public ExchangeTest {
protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        db().exec(QStringLiteral("INSERT INTO cjdw (cjdw) VALUES ('城区'), ('郊区')"));
        AddApplicant(db(), {QStringLiteral("A1"), QStringLiteral("张三"), QStringLiteral("1"),
                            QStringLiteral("01"), QStringLiteral("3"), SmallJpeg()});
        AddApplicant(db(), {QStringLiteral("A2"), QStringLiteral("李四"), QStringLiteral("2"),
                            QStringLiteral("01"), QStringLiteral("3")});
        AddApplicant(db(), {QStringLiteral("A3"), QStringLiteral("王五"), QStringLiteral("3"),
                            QStringLiteral("01"), QStringLiteral("1")});
    }
    // 李四 (A2) gets a work history (for a delete to take along), and photos/2.jpg is his
    // photo to import, of the size main.ini asks for.
    void addWorkHistoryAndAPhotoToImport() {
        AddWorkHistory(db(), QStringLiteral("A2"), QStringLiteral("2001"), QStringLiteral("某校"));
        writeFile(QStringLiteral("photos/2.jpg"), SmallJpeg(8, 10, 1));
        writeFile(QStringLiteral("main.ini"), "[pic]\nx=8\ny=10\nsize=20\n");
    }
    // issued.zip: issued data of the given <person> elements, as the central system sends it
    // (GBK, encrypted with the package password).
    void writeIssuedData(const QString& persons) {
        writeFile(QStringLiteral("issued/p.xml"),
                  codec::toGbk(QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><persons>") +
                               persons + QStringLiteral("</persons>")));
        ZipFiles({path(QStringLiteral("issued/p.xml"))}, path(QStringLiteral("issued.zip")),
                 dm().PackagePassword());
    }
    // kelctl on folder, started in this test's folder; input goes to its standard input.
    ProgramRun kelctl(const QString& folder, const QStringList& args,
                      const QByteArray& input = {}) {
        // The program opens the folder on its own.
        resetDataModule();
        return runProgram(QStringLiteral(KEL_KELCTL),
                          QStringList{QStringLiteral("--home"), folder} + args, input, home());
    }
};

} // namespace kel::test
