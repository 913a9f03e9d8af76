#pragma once
// Base fixture: every test gets its own program folder (VERIDAN_HOME) in a temporary
// directory and the scripted UI services; an unexpected question or dialog fails the test.

#include "common/ScriptedServices.h"
#include "data/KelDataModule.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Test failures show texts as text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace kel::test {

// The whole file, or nothing when it cannot be read.
QByteArray ReadAll(const QString& path);

class KelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The program folder, with a trailing separator.
    QString home() const;
    QString path(const QString& relative) const { return home() + relative; }
    // The data module over this folder's working database, created on first use.
    TkelDataModule& dm();
    // Closes the data module (also one the windows opened), so the next use reopens it.
    void resetDataModule();
    // Writes a file (parent folders created).
    void writeFile(const QString& relative, const QByteArray& bytes) const;

    ScriptedMessages msgs;
    ScriptedFileDialogs files;
    ScriptedProgress progress;

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TkelDataModule> dm_;
};

} // namespace kel::test
