#pragma once
// The portrait library's work: find the one face in the full picture a camera driver left,
// cut a head-and-shoulders portrait of the certificate proportion around it, or let the
// operator frame it by hand; write it as JPEG.

#include <QImage>
#include <QRect>
#include <QString>

namespace portrait {

// The picture the driver left in the current folder: of "FullImg.BMP", "fullimg.bmp",
// "Fullimg.bmp" and "FullImg.JPG", the newest. Empty when there is none.
QString fullPicture();

// Reads a picture; on failure *error says why.
QImage readPicture(const QString& path, QString* error);

// The faces the frontal-face cascade finds; false with *error when the cascade is missing.
bool findFaces(const QImage& picture, QVector<QRect>* faces, QString* error);

// The head-and-shoulders frame of proportion width:height around the face, inside the picture.
QRect portraitFrame(const QRect& face, const QSize& picture, int width, int height);

// Scales the part of the picture to width x height and writes it as JPEG to path, at the best
// quality that keeps the file within maxKilobytes (no limit when 0 or less).
bool writePortrait(const QImage& picture, const QRect& part, int width, int height,
                   int maxKilobytes, const QString& path, QString* error);

} // namespace portrait
