#pragma once
// What the fuzz targets share. The readers take paths, so an input is written to a file of the
// process's own scratch folder first; targets that write (an extraction) get an empty folder
// of their own for each input.

#include <QString>

#include <cstddef>
#include <cstdint>

namespace kel::fuzz {

// The input as the content of one file (the same path for every input of the process).
QString inputFile(const uint8_t* data, size_t size, const QString& name = QStringLiteral("input"));
// An empty folder for an operation's output, emptied again on every call.
QString emptyOutputFolder();
// Qt's offscreen platform for the targets that lay out text or decode pictures.
void startGuiApplication();

} // namespace kel::fuzz
