#pragma once
// Work done by a library that cannot be trusted with a hostile file (FreeXL reads past its
// own buffers on some damaged .xls files) runs in a child process of its own: a crash there
// ends the child, and the operator gets a clear message instead of losing the program.

#include <QByteArray>
#include <QString>

#include <functional>

namespace kel {

// Runs work in a forked child and returns the bytes it produced. An Error the work throws
// comes back as an Error with the same text; a child that dies or fails to report throws
// Error(whenCrashed). Runs synchronously, like every other file operation of the program.
QByteArray RunIsolated(const std::function<QByteArray()>& work, const QString& whenCrashed);

} // namespace kel
