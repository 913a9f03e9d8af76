#pragma once
// Work done by a library that cannot be trusted with a hostile file (FreeXL reads past its
// own buffers on some damaged .xls files) runs in a child process of its own: a crash there
// ends the child, and the operator gets a clear message instead of losing the program.

#include <QByteArray>
#include <QString>

#include <functional>

namespace kel {

// What the parent takes from the child: at most maxBytes of reply, within seconds. A child
// past either is killed and the run throws Error(whenCrashed).
struct IsolatedLimits {
    qint64 maxBytes = qint64(1) << 30;
    int seconds = 600;
};

// Runs work in a forked child and returns the bytes it produced. An Error the work throws
// comes back as an Error with the same text; a child that dies, fails to report or goes past
// the limits throws Error(whenCrashed). Runs synchronously, like every other file operation
// of the program.
QByteArray RunIsolated(const std::function<QByteArray()>& work, const QString& whenCrashed,
                       const IsolatedLimits& limits = {});

} // namespace kel
