#pragma once
// The batch photo import: every "*.jpg" file of a folder that has exactly the photo size of
// main.ini [pic] is stored as the photo of the applicant whose ID number is the file name up
// to its first ".". Files that do not fit, or match nobody, are reported by name; a photo is
// stored as soon as it is checked, so an import that stops keeps the photos stored before.

#include <QString>
#include <QStringList>

#include <functional>

namespace kel {

class TkelDataModule;

// The log line of a file whose pixel size or data size does not fit (two spaces before it).
inline const QString kPhotoSizeMismatch = QStringLiteral("  照片大小不符");

// The entries of folder that match "*.jpg" (case-blind, hidden files too), in name order.
// An empty folder text means the root folder. Throws Error when the folder does not exist.
QStringList PhotoEntries(const QString& folder);

// Imports the given entries of folder one by one, reporting progress through ui::progress()
// (range 0 to the number of entries, one step per file) and every file not stored through
// log. A file that is not a readable JPEG, or photo size settings that are missing or not
// whole numbers, end the import with an Error naming the cause; what was stored stays.
// Returns the number of photos stored.
int ImportPhotos(TkelDataModule& dm, const QString& folder, const QStringList& entries,
                 const std::function<void(const QString& line)>& log);

} // namespace kel
