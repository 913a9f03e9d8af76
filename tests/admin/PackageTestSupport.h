#pragma once
// Packages built at test time from the sample XML folders: plain, encrypted, or behind a
// self-extracting stub.

#include "support/TestHome.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace kel::test {

// Copies the sample package of a batch ("2026", "2027", "2025") into folder: the whole 2026
// package with that batch's own files laid over it.
void CopySamplePackage(const QString& batch, const QString& folder);

// Writes a ZIP of the given entries (name, bytes) in order, each encrypted with password
// when it is not empty. Names go in unchecked, so unsafe names can be tested.
struct ZipEntry {
    QString name;
    QByteArray bytes;
};
void WriteZip(const QString& archive, const QVector<ZipEntry>& entries, const QString& password);

// A self-extracting file: a program stub followed by the archive. adjustOffsets: the
// archive's offsets count the stub (as a SFX builder writes them); otherwise the archive is
// simply appended, its offsets still relative to its own start.
void WriteSelfExtracting(const QString& zip, const QString& exe, bool adjustOffsets);

} // namespace kel::test
