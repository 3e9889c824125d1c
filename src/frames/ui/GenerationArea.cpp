#include "frames/ui/GenerationArea.h"

#include <functional>
#include <memory>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QLayout>
#include <QSpinBox>

#include "app/MainWindow.h"
#include "browse/ui/LibraryView.h"
#include "frames/GenerationSetup.h"
#include "frames/GenerationWorker.h"
#include "frames/PlayerMute.h"
#include "frames/VideoDetails.h"
#include "frames/engines/VideoEngine.h"
#include "frames/ui/FrameSettingsPage.h"
#include "frames/ui/GenerationPanel.h"
#include "frames/ui/PlayerController.h"
#include "library/FrameFiles.h"
#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "scan/ui/RescanCommands.h"
#include "settings/AppContext.h"
#include "util/Messages.h"

namespace {

// The area's state, a child of the window: the settings page, the worker, the player mute and
// the library list's command.
class GenerationArea : public QObject {
public:
    GenerationArea(MainWindow& window, AppContext& context, LibraryView* view)
        : QObject(&window), window_(window), context_(context), view_(view),
          mute_([&context] { return context.playerEngine ? context.playerEngine->Volume() : -1; },
                [&context](int volume) {
                    // -1: there was no player to mute when the batch started.
                    if (context.playerEngine && volume >= 0) context.playerEngine->SetVolume(volume);
                }) {
        setObjectName(QStringLiteral("GenerationArea"));
    }

    GenerationPanel* install();

private:
    GenerationOptions batchOptions() const;
    bool checkBatch() const;
    void applyVideoDetails(const QString& path, QSize size, const QString& length);
    // Runs change on the library now, or after a running rescan has finished.
    void changeLibrary(std::function<void(Library&)> change);
    void applyPendingChanges();
    void addLibraryCommand();
    void piGenerateFramesClick();
    void GenerateFramesForSelectedVideo();
    void refreshSelectedVideo();

    MainWindow& window_;
    AppContext& context_;
    LibraryView* view_;
    PlayerMute mute_;
    std::shared_ptr<GenerationSetup::SharedCaptureSettings> captureSettings_ =
        std::make_shared<GenerationSetup::SharedCaptureSettings>();
    FrameSettingsPage* settingsPage_ = nullptr;
    GenerationWorker* worker_ = nullptr;
    GenerationPanel* panel_ = nullptr;
    QAction* piGenerateFrames_ = nullptr;
    // Changes made while a rescan changes the library; applied when it has finished.
    std::vector<std::function<void(Library&)>> pendingChanges_;
    // The one-video command's file, whose views refresh when its run ends.
    QString oneVideoPath_;
};

GenerationPanel* GenerationArea::install() {
    // The settings page "Frames generation" (session values only).
    if (QWidget* host = window_.settingsPage(SettingsPageId::Frames)) {
        settingsPage_ = new FrameSettingsPage(host);
        host->layout()->addWidget(settingsPage_);
    } else {
        settingsPage_ = new FrameSettingsPage;
        settingsPage_->setParent(&window_);
        settingsPage_->hide();
    }
    captureSettings_->Set(settingsPage_->captureSettings());
    connect(settingsPage_, &FrameSettingsPage::changed, this,
            [settings = captureSettings_](const CaptureSettings& s) { settings->Set(s); });

    worker_ = new GenerationWorker(
        context_, [this] { return batchOptions(); }, &window_);
    GenerationPanelHooks hooks;
    hooks.loadFilesWithErrorStatus = [this] {
        QList<TFileWithErrorStatus> rows;
        if (context_.database) context_.database->LoadFilesWithErrorStatus(&rows);
        return rows;
    };
    hooks.editSettings = [this] { window_.openSettings(SettingsPageId::Frames); };
    // The folder commands list what new library paths take: "Default video extensions".
    hooks.defaultVideoExtensions = [this] { return window_.defaultVideoExtensions(); };
    hooks.rescanLibrary = [this](std::function<void()> then) {
        RescanCommands* commands = RescanCommands::Of(window_);
        if (!commands) return false;
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(commands, &RescanCommands::rescanFinished, this, [once, then](const RescanReport&) {
            QObject::disconnect(*once);
            then();
        });
        // A rescan already running is waited for: its worker is changing the library.
        if (commands->isRunning() || commands->refresh()) return true;
        disconnect(*once);
        return false;
    };
    hooks.checkBatch = [this] { return checkBatch(); };
    hooks.mute = &mute_;
    hooks.fileProcessed = [this](const QString& name) {
        changeLibrary([name](Library& library) { library.AddProcessedName(name); });
    };
    // The player: closed around a batch; a log line's position shown (click) or sought to
    // (double click) in the open video.
    if (QPointer<PlayerController> player = PlayerController::Of(window_)) {
        hooks.closeLoadedVideo = [player] {
            if (player) player->bCloseLoadedVideoClick();
        };
        hooks.showVideoPosition = [player](double seconds, bool seek) {
            if (player) player->ShowVideoPosition(seconds, seek);
        };
    }
    if (view_) {
        hooks.selectedVideoFiles = [view = view_] {
            QList<const TVideoFile*> files;
            for (TVideoFile* file : view->GetSelectedVideoFiles())
                files << file;
            return files;
        };
    }
    panel_ = new GenerationPanel(context_, context_.library, worker_, hooks);
    window_.setPageContent(PageId::GenerateFrames, panel_);
    window_.setNavAction(QStringLiteral("SpeedButton1"), [this] {
        panel_->ShowStartPage();
        window_.showPage(PageId::GenerateFrames);
    });
    window_.enableAction(QStringLiteral("miRegenerateFrames"), [this] {
        window_.showPage(PageId::GenerateFrames);
        panel_->RegenerateFrames();
    });
    connect(panel_, &GenerationPanel::closeRequested, &window_, [this] { window_.showPage(PageId::Search); });
    connect(worker_, &GenerationWorker::processingChanged, &window_, [this](bool running) {
        window_.SetStatus1(running ? QStringLiteral("Generating frames") : QString());
    });
    connect(worker_, &GenerationWorker::videoDetailsRead, this, &GenerationArea::applyVideoDetails);
    connect(worker_, &GenerationWorker::finished, this, [this] { refreshSelectedVideo(); });
    // The rescan queues the library's unprocessed files here.
    if (RescanCommands* rescan = RescanCommands::Of(window_)) {
        connect(rescan, &RescanCommands::unprocessedFilesQueued, panel_, [this](const QStringList& files) {
            panel_->QueueFiles(files);
            window_.showPage(PageId::GenerateFrames);
        });
        connect(rescan, &RescanCommands::rescanFinished, this, [this] { applyPendingChanges(); });
    }
    if (view_) addLibraryCommand();
    return panel_;
}

GenerationOptions GenerationArea::batchOptions() const {
    // Read on the window thread when a batch starts; the plan reads the page's values again for
    // every file through the shared copy.
    const CaptureSettings atStart = settingsPage_->captureSettings();
    const EngineKind kind =
        context_.engineKind.load() == int(EngineKind::Vlc) ? EngineKind::Vlc : EngineKind::FFmpeg;
    const QString db =
        context_.database ? context_.database->filePath() : LibraryDatabase::PathIn(context_.settingsFolder);
    auto shared = captureSettings_;
    GenerationSetup::SetGrabWorkers(settingsPage_->cbGrabWorkers->isChecked());
    GenerationOptions options = GenerationSetup::OptionsFor(
        kind, GenerationSetup::PlanFor([shared] { return shared->Get(); }, atStart), db, context_.framesPath);
    options.fastKeyframes = settingsPage_->cbFastKeyframes->isChecked();
    options.jobs = GenerationSetup::JobsFor(kind, settingsPage_->sbGrabJobs->value());
    return options;
}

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
    if (!context_.library) return;
    // A rescan's worker changes the library meanwhile: the change waits until it is done.
    const RescanCommands* rescan = RescanCommands::Of(window_);
    if (rescan && rescan->isRunning()) {
        pendingChanges_.push_back(std::move(change));
        return;
    }
    change(*context_.library);
}

void GenerationArea::applyPendingChanges() {
    std::vector<std::function<void(Library&)>> pending = std::exchange(pendingChanges_, {});
    for (auto& change : pending)
        changeLibrary(std::move(change));
}

void GenerationArea::applyVideoDetails(const QString& path, QSize size, const QString& length) {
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
    const int count = view_->SelectedRowCount();
    if (count == 0) return;
    if (count == 1) {
        GenerateFramesForSelectedVideo();
        return;
    }
    window_.showPage(PageId::GenerateFrames);
    panel_->RegenerateFrames();
}

void GenerationArea::GenerateFramesForSelectedVideo() {
    const QList<TVideoFile*> selected = view_->GetSelectedVideoFiles();
    if (selected.isEmpty() || !selected.first()) return;
    const QString path = selected.first()->FullPath();
    if (FrameFiles::CountFramesOfVideo(context_.framesPath, path) > 0 &&
        Messages::AskYesNoCancel(QStringLiteral("Overwrite existing frames?")) != MessageAnswer::Yes)
        return;
    if (panel_->GenerateOneFile(path)) oneVideoPath_ = path;
}

void GenerationArea::refreshSelectedVideo() {
    const QString path = std::exchange(oneVideoPath_, {});
    if (path.isEmpty() || !context_.library || !view_) return;
    // Set the current video anew, so that the views of the selected video show the new strip.
    TVideoFile* file = view_->selectedVideoFile();
    if (!file || file->FullPath() != path) return;
    view_->SetCurrentVideo(nullptr);
    view_->SetCurrentVideo(file);
}

} // namespace

GenerationPanel* InstallGenerationPanel(MainWindow& window, AppContext& context, LibraryView* view) {
    auto* area = new GenerationArea(window, context, view);
    return area->install();
}
