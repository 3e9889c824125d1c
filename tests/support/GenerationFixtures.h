#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include <QImage>
#include <QSet>
#include <QSize>
#include <QString>

#include "frames/GenerationRun.h"

// An engine for generation tests that needs no file: its pictures carry their position in
// their first pixels, and its opens and grabs fail or hang as a script says.
namespace GenerationFixtures {

struct EngineScript {
    double lengthMs = 60000;
    QSize size{32, 24};
    QString openError;                           // non-empty: every open fails with it
    QSet<qint64> hangPositions;                  // grabs there wait for the deadline or the cancel flag
    QString grabError;                           // non-empty: every grab fails with it at once
    int grabDelayMs = 0;                         // every grab takes this long (less on cancel)
    std::function<void(qint64 position)> onGrab; // called when a grab starts (grabbing thread)
    std::atomic_int opens{0};
    std::atomic_int grabs{0};
};

class ScriptedEngine : public GrabEngine {
public:
    explicit ScriptedEngine(std::shared_ptr<EngineScript> script) : script_(std::move(script)) {}
    bool Open(const QString& path, QDeadlineTimer deadline, QString* error) override;
    void Close() override { open_ = false; }
    double LengthMs() const override { return open_ ? script_->lengthMs : 0; }
    qint64 StopPosition() const override { return open_ ? qint64(script_->lengthMs * 10000) : 0; }
    QSize PictureSize() const override { return open_ ? script_->size : QSize(); }
    QImage Grab(qint64 position, QDeadlineTimer deadline, const std::atomic_bool* cancel,
                QString* error) override;

private:
    std::shared_ptr<EngineScript> script_;
    bool open_ = false;
};

// A picture whose first three pixels spell position; PositionOf reads it back (-1: none).
QImage PictureOf(qint64 position, QSize size);
qint64 PositionOf(const QImage& picture);

// A plan of count frames evenly inside the video (count fixed, like "Capture exactly").
GenerationPlan EvenPlan(int count);

} // namespace GenerationFixtures
