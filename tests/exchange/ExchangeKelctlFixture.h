#pragma once
// A program folder of the batch "2026" with two collection units and three applicants (one with
// a photo), and kelctl run on it as the program an operator runs.

#include "ExchangeTestSupport.h"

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
