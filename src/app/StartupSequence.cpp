/*
 * Keeps steps in the order they were added, each tagged with a phase, and runs one phase at a
 * time. run() calls only the synchronous steps and skips asynchronous ones. runAsync() walks every
 * step of the phase through runFrom(). At an asynchronous step it hands over a callback that
 * resumes the walk at the next index and returns at once, so finished is called only after the
 * last step.
 */
#include "app/StartupSequence.h"

#include <QLoggingCategory>
#include <QStringList>

Q_LOGGING_CATEGORY(lcSequence, "lumivault.startup", QtInfoMsg)

void StartupSequence::add(Phase phase, const QString& name, Step step) {
    entries_.push_back({phase, name, std::move(step), {}});
}

void StartupSequence::addAsync(Phase phase, const QString& name, AsyncStep step) {
    entries_.push_back({phase, name, {}, std::move(step)});
}

bool StartupSequence::run(Phase phase, QString* error, bool stopOnFailure) {
    bool allOk = true;
    for (const Entry& e : entries_) {
        // Asynchronous entries have an empty step and are skipped here.
        if (e.phase != phase || !e.step) continue;
        QString why;
        qCDebug(lcSequence) << "step" << e.name;
        if (!e.step(&why)) {
            qCWarning(lcSequence).noquote() << "step" << e.name << "failed:" << why;
            // allOk is still true only at the first failure, so *error keeps the first failure's
            // text.
            if (allOk && error) *error = why;
            allOk = false;
            if (stopOnFailure) return false;
        }
    }
    return allOk;
}

void StartupSequence::runAsync(Phase phase,
                               const std::function<void(const QString& name, const QString& error)>& onError,
                               const std::function<void()>& finished) {
    runFrom(0, phase, onError, finished);
}

void StartupSequence::runFrom(size_t index, Phase phase,
                              std::function<void(const QString&, const QString&)> onError,
                              std::function<void()> finished) {
    for (; index < entries_.size(); ++index) {
        const Entry& e = entries_[index];
        if (e.phase != phase) continue;
        qCDebug(lcSequence) << "step" << e.name;
        if (e.async) {
            const QString name = e.name;
            // The callback restarts the walk at index + 1. If a step never calls done, the rest of
            // the phase and finished never run.
            e.async([this, index, phase, onError, finished, name](bool ok, const QString& error) {
                if (!ok && onError) onError(name, error);
                runFrom(index + 1, phase, onError, finished);
            });
            return;
        }
        QString why;
        // A synchronous failure is reported, and the walk goes on with the next step.
        if (!e.step(&why) && onError) onError(e.name, why);
    }
    if (finished) finished();
}

QStringList StartupSequence::names(Phase phase) const {
    QStringList out;
    for (const Entry& e : entries_)
        if (e.phase == phase) out << e.name;
    return out;
}
