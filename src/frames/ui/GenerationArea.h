#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QObject>
#include <QSize>
#include <QStringList>

#include "frames/GenerationSetup.h"
#include "frames/PlayerMute.h"
#include "util/ui/WindowHost.h"

class AppContext;
class FrameSettingsPage;
class GenerationPanel;
class GenerationWorker;
class Library;
class LibraryActivity;
class LibraryView;
class QAction;
struct GenerationOptions;

// The frame generation area: the generation panel on the window's frame generation page and
// its commands: " Generate Frames" on the navigation bar, "Regenerate Frames" in the Tools menu
// and "Generate Videostrip (Frames)" in the library list's context menu (when view is given).
// Fills the settings page "Frames generation", whose values every batch reads for each file;
// runs on the chosen engine with the player muted. Changes to the library wait while the
// shared LibraryActivity says a worker changes it. What it needs from other areas comes in as
// Links; what it tells them goes out as signals (app/WireGeneration.cpp connects both).
class GenerationArea : public QObject {
    Q_OBJECT
public:
    struct Links {
        // The rescan the panel's folder commands need first: starts one (or waits for the one
        // running) and calls then when it has finished; false when none could start.
        std::function<bool(std::function<void()> then)> rescanLibrary;
        // "Default video extensions" of the settings page "General".
        std::function<QString()> defaultVideoExtensions;
    };

    GenerationArea(WindowHost& host, AppContext& context, LibraryActivity& activity, LibraryView* view,
                   Links links, QObject* parent = nullptr);

    GenerationPanel* panel() const { return panel_; }
    GenerationWorker* worker() const { return worker_; }

    // A rescan's unprocessed files: queued on the panel, whose page is shown.
    void queueFiles(const QStringList& files);
    // The open video's path becomes the panel's single file.
    void setSingleFile(const QString& path);

signals:
    // A batch started (true) or ended (false).
    void runningChanged(bool running);
    // "Edit settings": the settings page "Frames generation".
    void settingsRequested(SettingsPageId page);
    // The player's open video is closed around a batch.
    void closeVideoRequested();
    // A log line's position shown (click) or sought to (double click, seek) in the open video.
    void videoPositionRequested(double seconds, bool seek);

private:
    GenerationOptions batchOptions() const;
    bool checkBatch() const;
    void applyVideoDetails(const QString& path, QSize size, const QString& length);
    // Runs change on the library now, or after the worker changing it has finished.
    void changeLibrary(std::function<void(Library&)> change);
    void applyPendingChanges();
    void addLibraryCommand();
    void piGenerateFramesClick();
    void GenerateFramesForSelectedVideo();
    void refreshSelectedVideo();

    WindowHost& host_;
    AppContext& context_;
    LibraryActivity& activity_;
    LibraryView* view_;
    Links links_;
    PlayerMute mute_;
    std::shared_ptr<GenerationSetup::SharedCaptureSettings> captureSettings_ =
        std::make_shared<GenerationSetup::SharedCaptureSettings>();
    FrameSettingsPage* settingsPage_ = nullptr;
    GenerationWorker* worker_ = nullptr;
    GenerationPanel* panel_ = nullptr;
    QAction* piGenerateFrames_ = nullptr;
    // Changes made while a worker changes the library; applied when it has finished.
    std::vector<std::function<void(Library&)>> pendingChanges_;
    // The one-video command's file, whose views refresh when its run ends.
    QString oneVideoPath_;
};
