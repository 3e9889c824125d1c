/*
 * Decodes picture files by their extension, scales them with libswscale's Lanczos filter, fits
 * them into a box and writes PNG files through a temporary file. LoadPictureFitted chains
 * LoadPictureByExtension, FittedSize and ScaleLanczos by way of FitPicture, and catches every
 * exception. The error and blank pictures are what the decode step returns in place of a failed or
 * unsupported file.
 */
#include "browse/Pictures.h"

#include <cstdio>
#include <random>

extern "C" {
#include <libswscale/swscale.h>
}

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include "frames/SwsPictures.h"
#include "util/Messages.h"
#include "util/Paths.h"
#include "util/Strings.h"

namespace Pictures {

QImage ErrorPicture() {
    // Drawn once, on first use; the static's initialisation is thread-safe, and each caller gets a
    // QImage copy of it.
    static const QImage picture = [] {
        QImage img(64, 64, QImage::Format_RGB32);
        img.fill(QColor(0xF0, 0xF0, 0xF0));
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0xC0, 0x00, 0x00), 6));
        p.drawLine(14, 14, 50, 50);
        p.drawLine(50, 14, 14, 50);
        p.setPen(QPen(QColor(0x80, 0x80, 0x80), 2));
        p.drawRect(1, 1, 62, 62);
        return img;
    }();
    return picture;
}

QImage BlankPicture(int width, int height) {
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

QImage LoadPictureByExtension(const QString& path, QString* error) {
    const QString ext = Strings::LowerAscii(QFileInfo(path).suffix());
    auto decode = [&](const char* format) {
        QImageReader reader(path, format);
        // EXIF orientation is ignored, so pictures keep their stored pixel layout.
        reader.setAutoTransform(false);
        QImage img = reader.read();
        if (img.isNull() && error) *error = reader.errorString();
        return img;
    };
    if (ext == QLatin1String("png") || ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) {
        QImage img = decode(ext == QLatin1String("png") ? "png" : "jpeg");
        // Even when the error picture is returned, *error still carries the reader's message.
        return img.isNull() ? ErrorPicture() : img;
    }
    if (ext == QLatin1String("bmp")) return decode("bmp");
    if (ext == QLatin1String("ico")) return decode("ico");
    if (ext == QLatin1String("gif")) return BlankPicture();
    // Shows a message on each such call, from whatever thread calls it.
    Messages::ShowInfo(QStringLiteral("unknown picture extension: ") + u'.' + ext);
    return BlankPicture();
}

QImage ScaleLanczos(const QImage& image, QSize size) {
    // An empty target size gives a null picture, which FitPicture passes on as its own null
    // result.
    if (image.isNull() || size.width() < 1 || size.height() < 1) return {};
    // At the same size no scaling is done; only formats other than RGB32 and ARGB32 are converted.
    if (image.size() == size)
        return image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32
                   ? image
                   : image.convertToFormat(QImage::Format_ARGB32);
    return SwsPictures::Scale(image, size, SWS_LANCZOS | SWS_ACCURATE_RND);
}

QSize FittedSize(QSize size, QSize box, FitMode mode) {
    const qint64 w0 = size.width(), h0 = size.height();
    const qint64 W = box.width(), H = box.height();
    // A zero-sized picture comes back unchanged, which also keeps the divisions below away from
    // zero.
    if (w0 < 1 || h0 < 1) return size;
    switch (mode) {
    case FitMode::FitHeight:
        if (h0 <= H) return size;
        // Integer division rounds down: 1920 x 1080 into height 240 gives 426 x 240; std::max
        // keeps a thin picture at least 1 pixel wide.
        return QSize(int(std::max<qint64>(1, w0 * H / h0)), int(H));
    case FitMode::FitAndCentre: {
        if (w0 <= W && h0 <= H) return size;
        // Fit the height first and fall back to the width: 1920 x 1080 into 320 x 240 gives 426,
        // too wide, so 320 x 180.
        qint64 tw = w0 * H / h0, th = H;
        if (tw > W) {
            tw = W;
            th = h0 * W / w0;
        }
        return QSize(int(std::max<qint64>(1, tw)), int(std::max<qint64>(1, th)));
    }
    case FitMode::Stretch:
        // Ignores the aspect ratio and may enlarge.
        return box;
    }
    return size;
}

QImage FitPicture(const QImage& image, QSize box, FitMode mode) {
    if (image.isNull()) return {};
    const QSize target = FittedSize(image.size(), box, mode);
    // Skips the scaler when nothing changes, which also covers every picture that already fits in
    // the FitHeight and FitAndCentre modes.
    QImage scaled = target == image.size() ? image : ScaleLanczos(image, target);
    if (scaled.isNull()) return {};
    if (mode != FitMode::FitAndCentre) return scaled;
    QImage canvas(box, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter p(&canvas);
    // Integer halves: a 320 x 180 picture in a 320 x 240 box starts at row 30, leaving 30 black
    // rows above and below.
    p.drawImage((box.width() - scaled.width()) / 2, (box.height() - scaled.height()) / 2, scaled);
    p.end();
    return canvas;
}

QImage LoadPictureFitted(const QString& path, QSize box, FitMode mode) {
    try {
        return FitPicture(LoadPictureByExtension(path), box, mode);
    } catch (...) {
        return {};
    }
}

bool SaveImageAsPng(const QImage& image, const QString& path, QString* error) {
    if (image.isNull()) {
        if (error) *error = QStringLiteral("No picture to save");
        return false;
    }
    if (!Paths::EnsureFolderOf(path)) {
        if (error) *error = QStringLiteral("Could not create the folder of ") + path;
        return false;
    }
    // Seeded once per thread, so threads saving at the same moment draw different names.
    thread_local std::mt19937 rng{std::random_device{}()};
    QString letters;
    for (int i = 0; i < 20; ++i)
        letters += QChar(u'A' + std::uniform_int_distribution<int>(0, 25)(rng));
    // The temporary file is in the target's own folder, so the rename below stays within one file
    // system.
    const QString temp = Paths::DateStampedName(Paths::ParentFolder(path) + QStringLiteral("temp") + letters +
                                                QStringLiteral(".png"));
    if (!image.save(temp, "PNG")) {
        QFile::remove(temp);
        if (error) *error = QStringLiteral("Could not write ") + temp;
        return false;
    }
    // On failure the temporary file is removed and the target is left untouched.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temp);
        if (error) *error = QStringLiteral("Could not replace ") + path;
        return false;
    }
    return true;
}

} // namespace Pictures
