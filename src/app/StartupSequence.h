#pragma once

#include <functional>
#include <vector>

#include <QString>

// The ordered steps the main window runs at its fixed start-up and shut-down points. Areas
// plug their work in here (see app/StartupSteps.cpp) instead of editing the window:
//   WindowShown    after the first show, before the deferred finish: database check and
//                  schema upgrade, engine choice, library path row check, column layout.
//                  A step that fails ends the program after its message is shown.
//   FinishStartup  500 ms after the first show: library load, library rows. Steps may be
//                  asynchronous (work on a worker thread) and call `done` when finished; the
//                  next step starts only then. A failure is shown and start-up goes on.
//   Closing        the window agreed to close: column layout, anything to save.
//   Shutdown       after the window is gone: wait for worker threads (each at most 10 s).
class StartupSequence {
public:
    enum class Phase { WindowShown, FinishStartup, Closing, Shutdown };

    // Returns false and sets *error to fail.
    using Step = std::function<bool(QString* error)>;
    // Calls done(ok, error) when finished, on the window thread.
    using Done = std::function<void(bool ok, const QString& error)>;
    using AsyncStep = std::function<void(Done done)>;

    void add(Phase phase, const QString& name, Step step);
    void addAsync(Phase phase, const QString& name, AsyncStep step);

    // Runs the synchronous steps of a phase in order; stops at the first failure (returns
    // false with its error) when stopOnFailure, else runs them all and reports the first.
    bool run(Phase phase, QString* error = nullptr, bool stopOnFailure = true);
    // Runs every step of the phase in order (asynchronous ones awaited through their done
    // callback); failures go to onError; finished is called at the end.
    void runAsync(Phase phase, const std::function<void(const QString& name, const QString& error)>& onError,
                  const std::function<void()>& finished);

    QStringList names(Phase phase) const;

private:
    struct Entry {
        Phase phase;
        QString name;
        Step step;
        AsyncStep async;
    };
    void runFrom(size_t index, Phase phase, std::function<void(const QString&, const QString&)> onError,
                 std::function<void()> finished);

    std::vector<Entry> entries_;
};
