// A stand-in for a camera driver library (FAKE_FAMILY 1 Canon, 2 DC290, 3 DC4800) or the
// portrait library (FAKE_FAMILY 0), for the loader's tests: every export records its call, and
// the test decides through FakeSet what each export answers and which failure text it gives.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>

namespace {

// An export with no answer set succeeds, so a test only has to describe the failures it wants.
struct Answer {
    bool ok = true;
    std::string err;
};

// The table, the log and the error text are created on first use and belong to this one library.
// Two fakes loaded together do not see each other's calls or answers.
std::map<std::string, Answer>& answers() {
    static std::map<std::string, Answer> table;
    return table;
}

std::string& calls() {
    static std::string log;
    return log;
}

std::string& lastError() {
    static std::string text;
    return text;
}

// The name selects the answer, while the logged text may carry arguments as well. Each entry ends
// in a semicolon, so an open and a close of family 2 read "DC290Open;DC290Close;". The error text
// changes only on failure; a later success leaves the old one in place.
std::uint8_t answer(const std::string& name, const std::string& logged) {
    calls() += logged + ";";
    const Answer a = answers()[name];
    if (!a.ok)
        lastError() = a.err;
    return a.ok ? 1 : 0;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void FakeSet(const char* exportName, int ok,
                                                    const char* err) {
    // The text is copied, so the caller's buffer may go away after the call. A null text counts as
    // empty.
    answers()[exportName] = Answer{ok != 0, err ? err : ""};
}

__attribute__((visibility("default"))) const char* FakeCalls() {
    // The pointer leads into the log itself and may become invalid at the next recorded call, so
    // callers copy the text at once.
    return calls().c_str();
}

#if FAKE_FAMILY == 0

__attribute__((visibility("default"))) std::uint8_t
GetPortrait(const char* path, std::int32_t height, std::int32_t width, std::int32_t value) {
    char cwd[4096] = {};
    if (!getcwd(cwd, sizeof cwd))
        cwd[0] = 0;
    // The current folder is logged so that a test can see where the loader stood during the call.
    // A call might read "GetPortrait(a.bmp,40,30,2) in /tmp/x;".
    const std::string logged = "GetPortrait(" + std::string(path) + "," + std::to_string(height) +
                               "," + std::to_string(width) + "," + std::to_string(value) + ") in " +
                               cwd;
    const std::uint8_t ok = answer("GetPortrait", logged);
    if (ok) {
        if (FILE* f = std::fopen(path, "wb")) {
            std::fputs("portrait found automatically", f);
            std::fclose(f);
        }
    }
    return ok;
}

__attribute__((visibility("default"))) std::uint8_t
ManualSelect(const char* path, std::int32_t height, std::int32_t width, std::int32_t value) {
    // Only the path is logged here; the sizes and the value are left out.
    const std::uint8_t ok = answer("ManualSelect", "ManualSelect(" + std::string(path) + ")");
    if (ok) {
        // The portrait the operator chose replaces the file.
        if (FILE* f = std::fopen(path, "wb")) {
            std::fputs("portrait chosen by hand", f);
            std::fclose(f);
        }
    }
    return ok;
}

__attribute__((visibility("default"))) const char* SelectErr() {
    return lastError().c_str();
}

#else

#if FAKE_FAMILY == 1
#define FAKE_NAME(op) DCCanon##op
#elif FAKE_FAMILY == 2
#define FAKE_NAME(op) DC290##op
#else
#define FAKE_NAME(op) DC4800##op
#endif
#define FAKE_STR2(x) #x
// The extra step lets the argument expand before it is quoted. For family 2,
// FAKE_STR(FAKE_NAME(Open)) gives "DC290Open"; quoting directly would give "FAKE_NAME(Open)".
#define FAKE_STR(x) FAKE_STR2(x)

#define FAKE_CALL(op)                                                                              \
    __attribute__((visibility("default"))) std::uint8_t FAKE_NAME(op)() {                          \
        return answer(FAKE_STR(FAKE_NAME(op)), FAKE_STR(FAKE_NAME(op)));                           \
    }

// Building with FAKE_OMIT_CAP leaves out the Cap export, which gives a library that loads but
// lacks one function.
FAKE_CALL(Open)
#ifndef FAKE_OMIT_CAP
FAKE_CALL(Cap)
#endif
FAKE_CALL(Close)
FAKE_CALL(Save)

__attribute__((visibility("default"))) const char* FAKE_NAME(Err)() {
    return lastError().c_str();
}

#if FAKE_FAMILY == 1
// The window is neither used nor logged; only the flag shows up in the record.
__attribute__((visibility("default"))) std::uint8_t DCCanonView(void* window, std::int32_t flag) {
    return answer("DCCanonView", "DCCanonView(" + std::to_string(flag) + ")");
}
#endif

#endif
}
