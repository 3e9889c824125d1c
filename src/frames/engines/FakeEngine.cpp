/*
 * Supplies pictures without any decoding. Each picture is gray, with its position stored in the
 * red bytes of its first 8 pixels, so a test can read back which position a grab or a seek
 * produced. Open waits out a set delay while checking the caller's deadline, and it can fail with
 * a set text. Grabs and seeks can be made to hang until the deadline passes or cancel is set.
 */
#include "frames/engines/FakeEngine.h"

#include <thread>

QImage FakeEngine::MakePicture(qint64 position, QSize size) {
    // At least 8 by 1 pixels, so the position always fits.
    QImage image(size.expandedTo(QSize(8, 1)), QImage::Format_RGB32);
    image.fill(Qt::darkGray);
    const quint64 value = quint64(position);
    for (int i = 0; i < 8; ++i)
        image.setPixel(i, 0, qRgb(int((value >> (8 * i)) & 0xff), 0x5a, 0xa5));
    return image;
}

qint64 FakeEngine::DecodePosition(const QImage& picture) {
    if (picture.width() < 8 || picture.height() < 1) return -1;
    quint64 value = 0;
    for (int i = 0; i < 8; ++i) {
        const QRgb p = picture.pixel(i, 0);
        // Any pixel without the mark means the picture did not come from MakePicture.
        if (qGreen(p) != 0x5a || qBlue(p) != 0xa5) return -1;
        value |= quint64(qRed(p)) << (8 * i);
    }
    return qint64(value);
}

bool FakeEngine::Open(const QString& path, QDeadlineTimer deadline, QString* error) {
    // Every open starts by closing, so a failed open leaves the engine closed.
    Close();
    ++openCount;
    if (onOpen) onOpen(path);
    QDeadlineTimer ready(openDelayMs);
    while (!ready.hasExpired()) {
        if (deadline.hasExpired()) {
            if (error) *error = QStringLiteral("Timeout. Could not load video.");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!openError.isEmpty()) {
        if (error) *error = openError;
        return false;
    }
    open_ = true;
    path_ = path;
    position_ = 0;
    return true;
}

void FakeEngine::Close() {
    open_ = false;
    playing_ = false;
    path_.clear();
    surface_.Clear();
}

QImage FakeEngine::Grab(qint64 position, QDeadlineTimer deadline, const std::atomic_bool* cancel,
                        QString* error) {
    if (!open_) {
        if (error) *error = QStringLiteral("No video is open");
        return {};
    }
    if (grabsHang) {
        while (!deadline.hasExpired() && !(cancel && *cancel))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (error) *error = QStringLiteral("Timeout while reading the picture");
        return {};
    }
    const qint64 stop = StopPosition();
    // The position is clamped to 0..StopPosition(), so a grab past the end carries the stop
    // position.
    return MakePicture(std::clamp<qint64>(position, 0, stop), pictureSize);
}

void FakeEngine::Seek(qint64 position) {
    position_ = position;
    // The position is kept even when no picture is delivered.
    if (!open_ || grabsHang) return;
    const QImage picture = MakePicture(std::clamp<qint64>(position, 0, StopPosition()), pictureSize);
    surface_.SetPicture(picture, position);
    emit pictureReady(position);
}
