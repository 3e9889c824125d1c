#include "frames/ui/GenerationArea.h"

#include "app/MainWindow.h"
#include "frames/GenerationSetup.h"
#include "frames/GenerationWorker.h"
#include "frames/ui/GenerationPanel.h"
#include "library/LibraryDatabase.h"
#include "scan/ui/RescanCommands.h"
#include "settings/AppContext.h"

GenerationPanel* InstallGenerationPanel(MainWindow& window, AppContext& context) {
    auto* worker = new GenerationWorker(
        context,
        [&context] {
            // The frame settings page keeps its values for the session only; until it is on
            // the window the run uses the defaults.
            const QString db = context.database ? context.database->filePath()
                                                : LibraryDatabase::PathIn(context.settingsFolder);
            return GenerationSetup::OptionsFor(Engines::DefaultKind, CaptureSettings{}, db,
                                               context.framesPath);
        },
        &window);
    GenerationPanelHooks hooks;
    hooks.loadFilesWithErrorStatus = [&context] {
        QList<TFileWithErrorStatus> rows;
        if (context.database) context.database->LoadFilesWithErrorStatus(&rows);
        return rows;
    };
    hooks.editSettings = [&window] { window.openSettings(SettingsPageId::Frames); };
    auto* panel = new GenerationPanel(context, context.library, worker, hooks);
    window.setPageContent(PageId::GenerateFrames, panel);
    window.setNavAction(QStringLiteral("SpeedButton1"), [&window, panel] {
        panel->ShowStartPage();
        window.showPage(PageId::GenerateFrames);
    });
    QObject::connect(panel, &GenerationPanel::closeRequested, &window,
                     [&window] { window.showPage(PageId::Search); });
    QObject::connect(worker, &GenerationWorker::processingChanged, &window, [&window](bool running) {
        window.SetStatus1(running ? QStringLiteral("Generating frames") : QString());
    });
    // The rescan queues the library's unprocessed files here.
    if (RescanCommands* rescan = RescanCommands::Of(window)) {
        QObject::connect(rescan, &RescanCommands::unprocessedFilesQueued, panel,
                         [&window, panel](const QStringList& files) {
                             panel->QueueFiles(files);
                             window.showPage(PageId::GenerateFrames);
                         });
    }
    return panel;
}
