#pragma once
// A program folder for the capture tests: the libraries a test needs are copied into it (the
// loader looks there), CapCfg.ini is written, and the current folder, which a capture changes,
// is restored afterwards.

#include "support/TestHome.h"

#include <QString>

namespace kel::test {

class CaptureTest : public KelTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Copies a built library into the program folder under its own file name.
    void install(const char* builtPath);
    void writeCapCfg(const QString& content);
    // A function of a library the loader has loaded from the program folder, or nullptr.
    void* loadedSymbol(const char* library, const char* symbol) const;
    bool isLoaded(const char* library) const;
    // The fakes' call log and answers.
    QString fakeCalls(const char* library) const;
    void fakeSet(const char* library, const char* exportName, bool ok,
                 const QByteArray& gbkErr = {}) const;

private:
    QString savedCurrent_;
};

} // namespace kel::test
