/*
 * Implements the scripted grab engine and its picture helpers. Opens and grabs count themselves in
 * the shared script and fail, slow down or hang as it says. A successful grab returns a picture
 * that PictureOf encodes and PositionOf decodes back to its position. EvenPlan supplies a fixed
 * frame count with spread positions.
 */
#include "support/GenerationFixtures.h"

#include <QThread>

namespace GenerationFixtures {

bool ScriptedEngine::Open(const QString& path, QDeadlineTimer, QString* error) {
    ++script_->opens;
    // Cleared first, so a failed open leaves the engine reporting zero length and no picture size.
    open_ = false;
    if (!script_->openError.isEmpty()) {
        if (error) *error = script_->openError;
        return false;
    }
    Q_UNUSED(path);
    open_ = true;
    return true;
}

QImage ScriptedEngine::Grab(qint64 position, QDeadlineTimer deadline, const std::atomic_bool* cancel,
                            QString* error) {
    ++script_->grabs;
    if (script_->onGrab) script_->onGrab(position);
    // The scripted delay passes in 5 ms steps, so a set cancel flag ends the grab early with
    // "cancelled".
    for (QDeadlineTimer slow(script_->grabDelayMs); !slow.hasExpired();) {
        if (cancel && *cancel) {
            if (error) *error = QStringLiteral("cancelled");
            return {};
        }
        QThread::msleep(5);
    }
    if (!script_->grabError.isEmpty()) {
        if (error) *error = script_->grabError;
        return {};
    }
    if (script_->hangPositions.contains(position)) {
        while (!deadline.hasExpired() && !(cancel && *cancel))
            QThread::msleep(5);
        if (error) *error = deadline.hasExpired() ? QStringLiteral("time-out") : QStringLiteral("cancelled");
        return {};
    }
    return PictureOf(position, script_->size);
}

QImage PictureOf(qint64 position, QSize size) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(qRgb(40, 40, 40));
    const quint64 p = quint64(position);
    // Each of the three pixels holds 24 bits as red, green and blue bytes, covering the 64 bits of
    // a position; position 258 puts red 2 and green 1 in pixel 0.
    for (int k = 0; k < 3; ++k)
        img.setPixel(k, 0,
                     qRgb(int((p >> (24 * k)) & 255), int((p >> (24 * k + 8)) & 255),
                          int((p >> (24 * k + 16)) & 255)));
    img.setPixel(3, 0, qRgb(1, 2, 3)); // marker
    return img;
}

qint64 PositionOf(const QImage& picture) {
    if (picture.width() < 4 || picture.pixel(3, 0) != qRgb(1, 2, 3)) return -1;
    quint64 p = 0;
    for (int k = 0; k < 3; ++k) {
        const QRgb c = picture.pixel(k, 0);
        p |= (quint64(qRed(c)) | quint64(qGreen(c)) << 8 | quint64(qBlue(c)) << 16) << (24 * k);
    }
    return qint64(p);
}

GenerationPlan EvenPlan(int count) {
    GenerationPlan plan;
    plan.frameCount = [count](double, int* n, QString*) {
        *n = count;
        return true;
    };
    // With i 1, n 3 and stop 1200 this gives 300.
    plan.position = [](int i, int n, qint64 stop) { return stop * i / (n + 1); };
    return plan;
}

} // namespace GenerationFixtures
