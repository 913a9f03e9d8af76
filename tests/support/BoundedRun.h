#pragma once
// Runs a reader in a child process held to fixed bounds: an address-space limit (RLIMIT_AS)
// and a time limit. A hostile file that makes the reader take more memory or time than the
// bounds ends the child, and the test says so; the reader's own refusal (Error) comes back as
// its text. Under AddressSanitizer, which reserves terabytes of address space, only the time
// bound holds (memoryBounded() says which).

#include <QString>

#include <functional>

namespace kel::test {

struct BoundedOutcome {
    enum Kind { Finished, Refused, OutOfBounds } kind = OutOfBounds;
    QString text; // Refused: the reader's message; OutOfBounds: what ended the child
};

BoundedOutcome runBounded(const std::function<void()>& work, qint64 memoryBytes, int seconds);

// False in a build whose sanitizer makes an address-space limit meaningless.
bool memoryBounded();

} // namespace kel::test
