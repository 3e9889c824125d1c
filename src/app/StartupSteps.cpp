#include "app/StartupSteps.h"

#include <QThreadPool>

#include "app/MainWindow.h"
#include "app/StartupSequence.h"
#include "settings/AppContext.h"

void RegisterStartupSteps(StartupSequence& sequence, AppContext& context, MainWindow& window) {
    using Phase = StartupSequence::Phase;
    Q_UNUSED(context);
    Q_UNUSED(window);

    // ---- Window shown, in this order -------------------------------------------------------
    // HOOK (library database): open the database created from the template when missing,
    //   run the code#101 / code#102 checks and upgrade the schema. Return false with the
    //   message ("Could not initialize database (code#101). Program will now exit") to end.
    // HOOK (engines): choose the engine (first run: VLC when available), set the engine label
    //   with window.setEngineLabel("FF" or "VLC").
    // HOOK (library paths): check the rows of lvMonitorPaths ("Invalid entry in MonitorPaths").
    // HOOK (library view): restore the column layout.

    // ---- FinishStartup, 500 ms after the first show ---------------------------------------
    // HOOK (library load): sequence.addAsync(Phase::FinishStartup, "library load", ...) that
    //   loads the library on a worker thread and calls done(ok, error) on the window thread;
    //   the navigation bar stays disabled until every FinishStartup step has finished.
    // HOOK (library view): rebuild the library rows (RefilterNoDelay), close any loaded video.
    // After these steps the window fixes the frame folders, shows the "Frames" page and sets
    // startupDone.

    // ---- Closing: the window agreed to close ---------------------------------------------
    // HOOK (library view): store the column layout.

    // ---- Shutdown: after the window is gone ----------------------------------------------
    // HOOK (thumbnail loaders): wait up to 10 s for each loader thread, frame pool first.
    sequence.add(Phase::Shutdown, "thread pool", [](QString*) {
        QThreadPool::globalInstance()->waitForDone(10000);
        return true;
    });
}
