#pragma once
// Packages exchanged with the central system: ZIP archives whose entries may be encrypted
// with the package password (traditional PKWARE encryption), also behind a self-extracting
// stub. Used by the system initialisation and by the receiving of issued data.

#include <QString>
#include <QStringList>

#include <functional>

namespace kel {

// Bounds against archive bombs; far above any real package, far below a full disk.
struct ExtractLimits {
    qint64 maxTotalBytes = qint64(2) << 30; // uncompressed bytes of all entries
    qint64 maxEntries = 100000;
    // Every file entry must be encrypted (the password is the proof of the sender).
    bool encryptedOnly = false;
    // When set, it chooses from the paths of all file entries those to extract; the others
    // are neither written nor counted in maxTotalBytes.
    std::function<QStringList(const QStringList& paths)> choose;
};

// What an extraction met: why it failed, and how many encrypted entries the password did
// not open (a wrong password, or damaged data) and were skipped.
struct ExtractReport {
    QString failure;
    int skippedEntries = 0;
};

// Extracts every entry of archivePath into destFolder, recreating the archive's folders.
// createFolder: create destFolder when missing. replaceIfNewer: an existing file is replaced
// only by a newer entry; otherwise existing files are never replaced. An encrypted entry
// that the password does not open is skipped without error. False when the archive cannot
// be read, has no entries, holds an entry whose name would land outside destFolder
// (nothing is extracted then), exceeds the limits, or any write fails.
// The entries are streamed to disk through a fixed buffer: memory does not grow with their
// sizes. report, when given, receives the cause of a failure and the skipped entries.
bool ExtractPackage(const QString& destFolder, const QString& archivePath, bool replaceIfNewer,
                    const QString& password, bool createFolder, const ExtractLimits& limits = {},
                    ExtractReport* report = nullptr);

// The entry name as a relative path below the destination ('/'-separated; a trailing '/'
// for a folder entry), or empty text when the name is absolute, carries a drive letter or
// a ':' or climbs out with "..". Backslashes count as separators.
QString SafeEntryPath(const QString& name);

// Writes every file below folder (recursively, paths relative to folder) into a new ZIP
// archive at archivePath; with a password every entry is encrypted with it. Throws Error.
void ZipFolder(const QString& folder, const QString& archivePath, const QString& password);

// How hard deflate works. Fast (level 1) on the photos' Base64 text of an upload: measured
// 15 % faster than the default level for archives 2 % larger.
enum class ZipSpeed { Default, Fast };

// Writes the files into a new ZIP archive as members named by their file names alone, in
// the order given (deflated; encrypted when a password is given). Throws Error.
void ZipFiles(const QStringList& files, const QString& archivePath, const QString& password,
              ZipSpeed speed = ZipSpeed::Default);

} // namespace kel
