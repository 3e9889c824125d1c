/*
 * Creates the rescan commands and connects their signals to the window. The rescan button is
 * turned off while a rescan runs. The status fields and the wait panel show progress, and the
 * library view is frozen during the scan and refiltered after a change. The view comes from a
 * function because the library view may not exist yet when this runs.
 */
#include "app/WireRescan.h"

#include <QFrame>
#include <QToolButton>

#include "app/MainWindow.h"
#include "app/StatusSurfaces.h"
#include "browse/ui/LibraryView.h"
#include "scan/ui/RescanCommands.h"

RescanCommands* InstallRescan(MainWindow& window, AppContext& context, LibraryActivity& activity,
                              std::function<LibraryView*()> view) {
    auto* rescan = new RescanCommands(window, context, activity, &window, &window);
    rescan->setLibraryPathsPage(window.libraryPathsPage());
    QObject::connect(rescan, &RescanCommands::runningChanged, &window, [&window](bool running) {
        if (QToolButton* button = window.navButton(QStringLiteral("bRescanLibraryPaths")))
            button->setEnabled(!running);
        // A start clears the first status field and shows the scan text. An end restores "Ready"
        // and clears the second field and the status panel.
        if (running) {
            window.SetStatus0(QString());
            window.SetStatus1(QStringLiteral("Scanning library paths..."));
        } else {
            window.SetStatus0(QStringLiteral("Ready"));
            window.SetStatus1(QString());
            window.SetStatusPanel(QString());
        }
    });
    QObject::connect(rescan, &RescanCommands::progress, &window,
                     [&window](const QString& step, const QString& detail) {
                         // While the wait panel is hidden, the first step also sets the panel's
                         // text before the step and detail are shown.
                         if (window.status().waitPanel()->isHidden()) window.SetStatusPanel(step);
                         window.status().UpdateStatusPanel(step, detail);
                     });
    QObject::connect(rescan, &RescanCommands::viewsFrozen, &window, [view](bool frozen) {
        // Either the function or its result may be null; the signal is then ignored.
        if (LibraryView* v = view ? view() : nullptr) {
            v->setUpdatesEnabled(!frozen);
            // Repaints are stopped and input is blocked together, so the user cannot act on rows
            // the worker is changing.
            v->setEnabled(!frozen);
        }
    });
    QObject::connect(rescan, &RescanCommands::libraryChanged, &window, [view] {
        if (LibraryView* v = view ? view() : nullptr) v->RefilterNoDelay();
    });
    return rescan;
}
