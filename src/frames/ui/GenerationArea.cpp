/*
 * Wires frame generation into the main window. It creates the settings page, the worker and the
 * panel, gives the panel hooks that reach the database, library, player and other areas, and
 * registers the navigation, Tools and library-list commands. Page values flow into a shared
 * CaptureSettings holder, which each batch's plan reads for every file; batchOptions snapshots the
 * engine, database path, jobs and check boxes when a batch starts. Library changes coming from the
 * worker go through changeLibrary, which queues them while LibraryActivity reports a library
 * change and replays them on its finished signal. The one-video command keeps its path so the
 * worker's finished signal can refresh the selected video's views.
 */
#include "frames/ui/GenerationArea.h"

#include <functional>
#include <memory>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QLayout>
#include <QSpinBox>

#include "browse/ui/LibraryView.h"
#include "frames/GenerationSetup.h"
#include "frames/GenerationWorker.h"
#include "frames/PlayerMute.h"
#include "frames/VideoDetails.h"
#include "frames/engines/VideoEngine.h"
#include "frames/ui/FrameSettingsPage.h"
#include "frames/ui/GenerationPanel.h"
#include "library/FrameFiles.h"
#include "library/Library.h"
#include "library/LibraryActivity.h"
#include "library/LibraryDatabase.h"
#include "settings/AppContext.h"
#include "util/Messages.h"

GenerationArea::GenerationArea(WindowHost& host, AppContext& context, LibraryActivity& activity,
                               LibraryView* view, Links links, QObject* parent)
    : QObject(parent), host_(host), context_(context), activity_(activity), view_(view),
      links_(std::move(links)),
      mute_([&context] { return context.playerEngine ? context.playerEngine->Volume() : -1; },
            [&context](int volume) {
                // -1: there was no player to mute when the batch started.
                if (context.playerEngine && volume >= 0) context.playerEngine->SetVolume(volume);
            }) {
    setObjectName(QStringLiteral("GenerationArea"));
    // The settings page "Frames generation" (session values only).
    if (QWidget* page = host_.settingsPage(SettingsPageId::Frames)) {
        settingsPage_ = new FrameSettingsPage(page);
        page->layout()->addWidget(settingsPage_);
    } else {
        settingsPage_ = new FrameSettingsPage;
        settingsPage_->hide();
        connect(this, &QObject::destroyed, [page = settingsPage_] { delete page; });
    }
    // Seeds the shared holder with the page's defaults before any change signal, so a batch
    // started without visiting the page still has settings.
    captureSettings_->Set(settingsPage_->captureSettings());
    connect(settingsPage_, &FrameSettingsPage::changed, this,
            [settings = captureSettings_](const CaptureSettings& s) { settings->Set(s); });

    // The worker asks for its options through a callback when a batch starts. It is parented to
    // the given parent when there is one, otherwise to this object.
    worker_ = new GenerationWorker(
        context_, [this] { return batchOptions(); }, parent ? parent : this);
    GenerationPanelHooks hooks;
    hooks.loadFilesWithErrorStatus = [this] {
        QList<TFileWithErrorStatus> rows;
        if (context_.database) context_.database->LoadFilesWithErrorStatus(&rows);
        return rows;
    };
    hooks.editSettings = [this] { emit settingsRequested(SettingsPageId::Frames); };
    // The folder commands list what new library paths take: "Default video extensions".
    if (links_.defaultVideoExtensions) hooks.defaultVideoExtensions = links_.defaultVideoExtensions;
    // Returns false when there is no rescan link or it could not start a rescan. The panel then
    // lists the library at once.
    hooks.rescanLibrary = [this](std::function<void()> then) {
        return links_.rescanLibrary && links_.rescanLibrary(std::move(then));
    };
    hooks.checkBatch = [this] { return checkBatch(); };
    hooks.mute = &mute_;
    // Processed names go through changeLibrary, so they wait while a rescan is changing the
    // library.
    hooks.fileProcessed = [this](const QString& name) {
        changeLibrary([name](Library& library) { library.AddProcessedName(name); });
    };
    // The player: closed around a batch; a log line's position shown (click) or sought to
    // (double click) in the open video.
    hooks.closeLoadedVideo = [this] { emit closeVideoRequested(); };
    hooks.showVideoPosition = [this](double seconds, bool seek) {
        emit videoPositionRequested(seconds, seek);
    };
    if (view_) {
        // The view's pointers are copied into a list of const pointers. The view pointer is
        // captured by value because the panel calls this hook long after the constructor has
        // returned.
        hooks.selectedVideoFiles = [view = view_] {
            QList<const TVideoFile*> files;
            for (TVideoFile* file : view->GetSelectedVideoFiles())
                files << file;
            return files;
        };
    }
    panel_ = new GenerationPanel(context_, context_.library, worker_, hooks);
    host_.setPageContent(PageId::GenerateFrames, panel_);
    // The navigation button always resets the panel to its start page before showing it.
    host_.setNavAction(QStringLiteral("SpeedButton1"), [this] {
        panel_->ShowStartPage();
        host_.showPage(PageId::GenerateFrames);
    });
    // Shows the page first, then fills the panel's library list from the current selection
    // together with the files' statuses.
    host_.enableAction(QStringLiteral("miRegenerateFrames"), [this] {
        host_.showPage(PageId::GenerateFrames);
        panel_->RegenerateFrames();
    });
    connect(panel_, &GenerationPanel::closeRequested, this, [this] { host_.showPage(PageId::Search); });
    connect(worker_, &GenerationWorker::processingChanged, this, [this](bool running) {
        // Each batch is bracketed by begin and end on the shared activity, so other areas can see
        // that generation is running.
        if (running)
            activity_.begin(LibraryActivity::Operation::Generation);
        else
            activity_.end(LibraryActivity::Operation::Generation);
        emit runningChanged(running);
    });
    connect(worker_, &GenerationWorker::videoDetailsRead, this, &GenerationArea::applyVideoDetails);
    connect(worker_, &GenerationWorker::finished, this, [this] { refreshSelectedVideo(); });
    // Changes held back while a worker changed the library.
    connect(&activity_, &LibraryActivity::finished, this, [this] { applyPendingChanges(); });
    if (view_) addLibraryCommand();
}

void GenerationArea::queueFiles(const QStringList& files) {
    panel_->QueueFiles(files);
    host_.showPage(PageId::GenerateFrames);
}

void GenerationArea::setSingleFile(const QString& path) {
    if (panel_) panel_->setSingleFile(path);
}

GenerationOptions GenerationArea::batchOptions() const {
    // Read on the window thread when a batch starts; the plan reads the page's values again for
    // every file through the shared copy.
    const CaptureSettings atStart = settingsPage_->captureSettings();
    // Any stored engine value other than Vlc is treated as FFmpeg.
    const EngineKind kind =
        context_.engineKind.load() == int(EngineKind::Vlc) ? EngineKind::Vlc : EngineKind::FFmpeg;
    // Without an open database, the path is the default one inside the settings folder.
    const QString db =
        context_.database ? context_.database->filePath() : LibraryDatabase::PathIn(context_.settingsFolder);
    auto shared = captureSettings_;
    // The helper-process choice is handed to GenerationSetup through a static setter and is not
    // part of the options built below.
    GenerationSetup::SetGrabWorkers(settingsPage_->cbGrabWorkers->isChecked());
    // The plan receives a getter over the shared holder, so a page change made during a batch
    // reaches later files; atStart holds the values read when the batch began.
    GenerationOptions options = GenerationSetup::OptionsFor(
        kind, GenerationSetup::PlanFor([shared] { return shared->Get(); }, atStart), db, context_.framesPath);
    options.fastKeyframes = settingsPage_->cbFastKeyframes->isChecked();
    // JobsFor is given the engine kind as well as the spin box count.
    options.jobs = GenerationSetup::JobsFor(kind, settingsPage_->sbGrabJobs->value());
    return options;
}

// A CaptureConfigError from validation is shown to the user, and false tells the panel not to
// start the batch.
bool GenerationArea::checkBatch() const {
    try {
        CapturePlan::ValidateSettings(settingsPage_->captureSettings());
    } catch (const CaptureConfigError& e) {
        Messages::ShowError(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void GenerationArea::changeLibrary(std::function<void(Library&)> change) {
    // Without a library, the change is dropped.
    if (!context_.library) return;
    // A rescan's worker changes the library meanwhile: the change waits until it is done.
    if (activity_.libraryChanging()) {
        pendingChanges_.push_back(std::move(change));
        return;
    }
    change(*context_.library);
}

void GenerationArea::applyPendingChanges() {
    // The member is emptied before the replay, and each change goes back through changeLibrary. A
    // change that meets a new library change is therefore queued again and not lost.
    std::vector<std::function<void(Library&)>> pending = std::exchange(pendingChanges_, {});
    for (auto& change : pending)
        changeLibrary(std::move(change));
}

void GenerationArea::applyVideoDetails(const QString& path, QSize size, const QString& length) {
    // this is captured for view_, and every file that VideoDetails updated is redrawn in the view.
    changeLibrary([this, path, size, length](Library& library) {
        for (TVideoFile* file : VideoDetails::ApplyToLibrary(library, path, size, length))
            if (view_) view_->refreshFile(file);
    });
}

void GenerationArea::addLibraryCommand() {
    piGenerateFrames_ = view_->addRowAction(
        QStringLiteral("piGenerateFrames"), QStringLiteral("Generate Videostrip (Frames)"),
        LibraryView::RowRule::AtLeastOne, [this] { piGenerateFramesClick(); });
}

void GenerationArea::piGenerateFramesClick() {
    // With one selected row, the single-video command runs with its overwrite question. With
    // several rows, the panel's library page opens so the user can choose.
    const int count = view_->SelectedRowCount();
    if (count == 0) return;
    if (count == 1) {
        GenerateFramesForSelectedVideo();
        return;
    }
    host_.showPage(PageId::GenerateFrames);
    panel_->RegenerateFrames();
}

void GenerationArea::GenerateFramesForSelectedVideo() {
    const QList<TVideoFile*> selected = view_->GetSelectedVideoFiles();
    if (selected.isEmpty() || !selected.first()) return;
    const QString path = selected.first()->FullPath();
    // Asks only when the video already has frames. Any answer but Yes, Cancel included, stops
    // here.
    if (FrameFiles::CountFramesOfVideo(context_.framesPath, path) > 0 &&
        Messages::AskYesNoCancel(QStringLiteral("Overwrite existing frames?")) != MessageAnswer::Yes)
        return;
    // The path is kept only if the worker is running, so refreshSelectedVideo acts only on the run
    // this command started.
    if (panel_->GenerateOneFile(path)) oneVideoPath_ = path;
}

void GenerationArea::refreshSelectedVideo() {
    // std::exchange clears the path, so the next batch's finished signal does not refresh this
    // video again.
    const QString path = std::exchange(oneVideoPath_, {});
    if (path.isEmpty() || !context_.library || !view_) return;
    // Set the current video anew, so that the views of the selected video show the new strip.
    TVideoFile* file = view_->selectedVideoFile();
    if (!file || file->FullPath() != path) return;
    // Setting null first makes the view take the file up as a new current video, so its views show
    // the new strip.
    view_->SetCurrentVideo(nullptr);
    view_->SetCurrentVideo(file);
}
