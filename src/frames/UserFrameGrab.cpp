/*
 * Packs an engine, a position, a time limit and a cancel flag into a writer that grabs one picture
 * and saves it as PNG when it is later called with a path.
 */
#include "frames/UserFrameGrab.h"

#include <QDeadlineTimer>
#include <QImage>

#include "frames/PngWriter.h"
#include "frames/engines/VideoEngine.h"

namespace UserFrameGrab {

UserFrameStore::ImageWriter FromEngine(VideoEngine* engine, qint64 position, int timeoutMs,
                                       const std::atomic_bool* cancel) {
    return [engine, position, timeoutMs, cancel](const QString& path, QString* error) {
        if (!engine || !engine->IsOpen()) {
            if (error) *error = QStringLiteral("No video is open");
            return false;
        }
        // The deadline starts when the writer runs, not when it was made; a null picture leaves
        // the engine's message in *error.
        const QImage picture = engine->Grab(position, QDeadlineTimer(timeoutMs), cancel, error);
        if (picture.isNull()) return false;
        return PngWriter::SaveImageAsPng(picture, path, error);
    };
}

} // namespace UserFrameGrab
