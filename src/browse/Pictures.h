#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// Decoding, Lanczos3 scaling and safe PNG writing of thumbnails, usable from any thread.
namespace Pictures {

// How LoadPictureFitted fits a picture into a box.
enum class FitMode {
    FitHeight = 1,    // scaled to the box height keeping the aspect ratio; never enlarged
    FitAndCentre = 3, // fitted inside the box, never enlarged, centred on a box-sized picture
    Stretch = 4,      // scaled to exactly the box
};

// The 64 x 64 picture shown for a PNG or JPEG that cannot be decoded.
QImage ErrorPicture();
// A blank picture (the picture of ".gif" and unknown extensions).
QImage BlankPicture(int width = 100, int height = 100);

// Decodes a file by its extension (ASCII case folded): PNG and JPEG fall back to the error
// picture; BMP and ICO give a null picture and *error when they cannot be read; GIF gives a
// blank 100 x 100 picture; any other extension shows "unknown picture extension: " + ext and
// gives the blank picture too.
QImage LoadPictureByExtension(const QString& path, QString* error = nullptr);

// Separable Lanczos3 resampling (libswscale) to the size; a null picture when it fails.
QImage ScaleLanczos(const QImage& image, QSize size);

// The size a picture of `size` takes in the box under the mode (FitAndCentre: the drawn part).
QSize FittedSize(QSize size, QSize box, FitMode mode);
// Fits an already decoded picture (FitAndCentre gives a box-sized picture, the margins black).
QImage FitPicture(const QImage& image, QSize box, FitMode mode);
// Decodes (LoadPictureByExtension) and fits; never throws; a null picture when nothing
// could be read (the control keeps what it has).
QImage LoadPictureFitted(const QString& path, QSize box, FitMode mode);

// Writes the picture as PNG: encoded into a temporary file in the target's folder (created
// when missing), then renamed over the target. False with *error when it failed; the target
// is then unchanged.
bool SaveImageAsPng(const QImage& image, const QString& path, QString* error = nullptr);

} // namespace Pictures
