#pragma once
// Where the camera drivers leave the full picture of a shot: the Canon driver writes
// "FullImg.JPG", the Kodak drivers a bitmap under one of three spellings. The crop, automatic
// or by hand, works on the newest of them, so it never takes an earlier shot (possibly of the
// previous applicant) left by another camera.

#include <QString>

namespace kel {

// The newest of "FullImg.BMP", "fullimg.bmp", "Fullimg.bmp" and "FullImg.JPG" in folder (a
// regular file each), as an absolute path; empty when there is none.
QString NewestDriverPicture(const QString& folder);

} // namespace kel
