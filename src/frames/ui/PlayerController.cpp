/*
 * Drives the player from two threads. The constructor builds the player area and its settings,
 * connects the buttons and starts a thread that owns workerContext_. post() queues jobs on that
 * object so they run on the worker, where ensureWorkerState lazily makes the database connection,
 * the WindowView and the OpenVideo. Jobs report back by queuing lambdas on the controller, which
 * lives on the window thread. beginJob and endJob count jobs in flight and lock the commands
 * meanwhile. runOnWindow lets a job wait for a window-thread step, and stopping_ ends such a wait
 * before Shutdown joins the thread.
 */
#include "frames/ui/PlayerController.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include "browse/ui/LibraryView.h"
#include "frames/OpenVideo.h"
#include "frames/VideoDetails.h"
#include "frames/ui/PlayerArea.h"
#include "frames/ui/PlayerSurfaceWidget.h"
#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "library/Records.h"
#include "settings/AppContext.h"
#include "util/Formats.h"
#include "util/Messages.h"

// Messages below info level in this category are dropped unless logging rules enable them.
Q_LOGGING_CATEGORY(lcPlayer, "lumivault.player", QtInfoMsg)

namespace {

// Returns an empty string when no choice has that kind.
QString engineLabelOf(EngineKind kind) {
    for (const EngineChoice& c : Engines::Choices())
        if (c.kind == kind) return c.label;
    return QString();
}

QString vlcMissingText() {
    return QStringLiteral("The VLC rendering option cannot be set because\nVLC Player is not installed.\n\n"
                          "Please download and install from https://www.videolan.org/vlc/\n"
                          "and then restart the program");
}

} // namespace

// What the open video shows, carried from the worker to the window thread (queued; nothing
// waits for the window).
class PlayerController::WindowView : public OpenVideoView {
public:
    explicit WindowView(PlayerController* c) : c_(c) {}

    // Every call is queued, so the worker never waits for the window, and the signals are emitted
    // on the window thread.
    void ShowLoadError(const QString& text) override {
        onWindow([c = c_, text] { emit c->loadError(text); });
    }
    void HideLoadError() override {
        onWindow([c = c_] { emit c->loadErrorHidden(); });
    }
    void ShowMessage(const QString& text) override { Messages::ShowInfo(text); }
    void AddGenerationLog(const QString& text) override { qCInfo(lcPlayer).noquote() << text; }
    // Raising puts the label above the picture on the surface. repaint draws it at once instead of
    // on the next paint pass.
    void ShowPleaseWait(bool visible) override {
        onWindow([c = c_, visible] {
            QLabel* wait = c->area_->panelPleaseWait;
            wait->setVisible(visible);
            if (visible) {
                wait->raise();
                wait->repaint();
            }
        });
    }
    void ShowVideoPosition(double, const QString& text) override {
        onWindow([c = c_, text] { c->area_->labelCurrentVideoHhmmss->setText(text); });
    }
    void PlayerReset() override {
        onWindow([c = c_] {
            c->area_->labelCurrentVideoHhmmss->hide();
            c->area_->MemoVideoDetails->clear();
        });
    }
    void PlayHistoryAdded(const QString& line) override {
        onWindow([c = c_, line] { emit c->playHistoryAdded(line); });
    }
    void VideoClosed() override {
        onWindow([c = c_] {
            c->area_->EnablePlayerButtons(false);
            c->area_->MemoVideoDetails->clear();
        });
    }

private:
    // Runs f on the window thread while the player area exists.
    void onWindow(std::function<void()> f) {
        // The lambda is queued on the controller, so it runs on the controller's thread. The area_
        // check drops calls that arrive after the player area was deleted.
        QMetaObject::invokeMethod(
            c_,
            [c = c_, f = std::move(f)] {
                if (c->area_) f();
            },
            Qt::QueuedConnection);
    }
    PlayerController* c_;
};

// One step the worker hands to the window thread; the worker gives up on it when the player
// stops, and then the window never runs it.
struct PlayerController::GateCall {
    // The mutex guards ran and cancelled and is held while the step runs, so the worker cannot
    // give up in the middle of a step.
    std::mutex mutex;
    std::condition_variable cv;
    // ran is set on the window thread once the step has run; cancelled is set by the worker when
    // it stops waiting.
    bool ran = false;
    bool cancelled = false;
};

PlayerController::PlayerController(WindowHost& host, AppContext& context, QObject* parent)
    : QObject(parent), host_(host), context_(context) {
    setObjectName(QStringLiteral("PlayerController"));
    // The area is made without a parent and handed to the host to place.
    area_ = new PlayerArea;
    host_.setPlayerArea(area_);
    buildSettings();

    connect(area_->bPlayVideo, &QToolButton::clicked, this, [this] { bPlayPauseVideoClick(true); });
    connect(area_->bPauseVideo, &QToolButton::clicked, this, [this] { bPlayPauseVideoClick(false); });
    connect(area_->bCloseLoadedVideo, &QToolButton::clicked, this, [this] { bCloseLoadedVideoClick(); });
    connect(area_->Tracker1, &QSlider::valueChanged, this, &PlayerController::Tracker1ChangedValue);
    connectControls();
    buildExternalTools();

    // The thread and its context object have no parent; Shutdown deletes them once the thread has
    // stopped. No engine exists yet, and commands return early until CreateEngine has made one.
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("player"));
    workerContext_ = new QObject;
    workerContext_->moveToThread(thread_);
    thread_->start();
}

PlayerController::~PlayerController() {
    // Shutdown runs first so the worker has let go of every engine before they are destroyed. The
    // context's pointer is cleared only if it still points at this engine.
    Shutdown();
    if (context_.playerEngine == engine_.get()) context_.playerEngine = nullptr;
    retiring_.clear();
    engine_.reset();
}

void PlayerController::applyStoredVolume() {
    // ApplicationSettingsProjectLoad: the stored volume moves the slider, which applies it.
    if (edVolume_ && area_) area_->Tracker1->setValue(edVolume_->value());
}

void PlayerController::buildSettings() {
    QWidget* page = host_.settingsPage(SettingsPageId::General);
    auto* group = new QGroupBox(QStringLiteral("Video Rendering Mode"), page);
    group->setObjectName(QStringLiteral("rgVideoRenderingMode"));
    auto* gl = new QVBoxLayout(group);
    // Only the first button can start checked, and only when its kind is Engines::DefaultKind.
    // Otherwise none is checked and chosenItem returns -1.
    bool first = true;
    for (const EngineChoice& choice : Engines::Choices()) {
        auto* b = new QRadioButton(choice.name, group);
        b->setObjectName(QStringLiteral("rbVideoRenderingMode_") + choice.name);
        b->setChecked(first && choice.kind == Engines::DefaultKind);
        first = false;
        // A button's index follows the order of Engines::Choices. That index is what callers
        // compare with int(EngineKind) values.
        engineButtons_ << b;
        gl->addWidget(b);
    }
    rgVideoRenderingMode_ = group;

    auto* volumeRow = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Volume:"), page);
    auto* edVolume = new QSpinBox(page);
    edVolume->setObjectName(QStringLiteral("edVolume"));
    edVolume->setRange(0, 100);
    edVolume->setValue(50);
    edVolume_ = edVolume;
    label->setBuddy(edVolume);
    volumeRow->addWidget(label);
    volumeRow->addWidget(edVolume);
    volumeRow->addStretch(1);

    // The group and the volume row are added only when the General page has a box layout.
    if (auto* l = qobject_cast<QBoxLayout*>(page->layout())) {
        l->addWidget(group);
        l->addLayout(volumeRow);
        l->setAlignment(Qt::AlignTop);
    }
}

// Returns -1 when no button is checked, which CreateEngine and settingsCloseCheck both treat as
// FFmpeg.
int PlayerController::chosenItem() const {
    for (int i = 0; i < engineButtons_.size(); ++i)
        if (engineButtons_[i]->isChecked()) return i;
    return -1;
}

void PlayerController::setChosenItem(int item) {
    // Out-of-range indexes, -1 included, are ignored.
    if (item >= 0 && item < engineButtons_.size()) engineButtons_[item]->setChecked(true);
}

bool PlayerController::settingsCloseCheck() {
    // An engine change is applied here only when an engine already exists; at start-up
    // CreateEngine makes the first one.
    const EngineKind chosen = chosenItem() == int(EngineKind::Vlc) ? EngineKind::Vlc : EngineKind::FFmpeg;
    if (chosen == EngineKind::Vlc && !Engines::Choices().value(1).available) {
        Messages::ShowInfoOnTop(vlcMissingText());
        return false;
    }
    if (engine_ && engine_->Kind() != chosen) SwitchEngine(chosen);
    return true;
}

// ---- engines ----------------------------------------------------------------------------

void PlayerController::CreateEngine() {
    // If Engines::Create returns null for the chosen kind, FFmpeg is created instead, and the
    // radio buttons are set to match. With an engine already in place, the one made here is
    // dropped and SwitchEngine is asked for the kind, which does nothing if that kind is in use.
    EngineKind kind = chosenItem() == int(EngineKind::Vlc) ? EngineKind::Vlc : EngineKind::FFmpeg;
    std::unique_ptr<VideoEngine> engine = Engines::Create(kind, true);
    if (!engine) {
        qCWarning(lcPlayer) << "libVLC is not available: the player uses FFmpeg";
        kind = EngineKind::FFmpeg;
        engine = Engines::Create(kind, true);
    }
    setChosenItem(int(kind));
    if (engine_) {
        SwitchEngine(kind);
        return;
    }
    VideoEngine* raw = engine.get();
    setEngine(std::move(engine));
    // workerEngine_ is only touched on the worker, so the pointer is handed over by a job rather
    // than set here.
    post([this, raw] {
        workerEngine_ = raw;
        if (open_) open_->SetEngine(raw);
    });
}

bool PlayerController::SwitchEngine(EngineKind kind) {
    // Asking for the kind already in use does nothing and reports success.
    if (engine_ && engine_->Kind() == kind) return true;
    std::unique_ptr<VideoEngine> engine = Engines::Create(kind, true);
    if (!engine) return false;
    // The switch counts as a job, so the commands stay locked until the worker has closed the
    // video in the old engine.
    beginJob();
    VideoEngine* old = engine_.get();
    VideoEngine* raw = engine.get();
    // The old engine moves to retiring_ instead of being destroyed, because the worker's OpenVideo
    // may still use it until the posted job runs.
    if (engine_) retiring_.push_back(std::move(engine_));
    setEngine(std::move(engine));
    // The worker closes the open video in the old engine and lets go of it; then it goes.
    post([this, old, raw] {
        ensureWorkerState();
        if (open_) {
            open_->CloseLoadedVideo();
            open_->SetEngine(raw);
        }
        workerEngine_ = raw;
        // Back on the window thread, the old engine is found in retiring_ by its pointer and
        // erased, which destroys it. The outcome is reported as a close, since no video is open
        // afterwards.
        QMetaObject::invokeMethod(
            this,
            [this, old] {
                for (auto it = retiring_.begin(); it != retiring_.end(); ++it)
                    if (it->get() == old) {
                        retiring_.erase(it);
                        break;
                    }
                loadedFn_.clear();
                if (area_) area_->MemoVideoDetails->clear();
                endJob();
                emit loadedVideoChanged(QString());
                emit closed();
            },
            Qt::QueuedConnection);
    });
    // True only means the switch has started; it completes once both queued steps have run.
    return true;
}

void PlayerController::setEngine(std::unique_ptr<VideoEngine> engine) {
    engine_ = std::move(engine);
    VideoEngine* raw = engine_.get();
    context_.playerEngine = raw;
    context_.engineKind = int(raw->Kind());
    emit engineLabelChanged(engineLabelOf(raw->Kind()));
    // The new engine takes the slider's current volume and drives the surface. The position
    // connection is queued, so reports arrive on the window thread. A retiring engine keeps its
    // connection, and onPositionChanged drops its reports by checking the sender.
    raw->SetVolume(area_->Tracker1->value());
    area_->surface->SetEngine(raw);
    connect(raw, &VideoEngine::positionChanged, this, &PlayerController::onPositionChanged,
            Qt::QueuedConnection);
    emit engineChanged(raw);
}

// ---- the worker -------------------------------------------------------------------------

void PlayerController::post(std::function<void()> job) {
    // After Shutdown the thread is gone and jobs are dropped.
    if (!thread_) return;
    QMetaObject::invokeMethod(workerContext_, std::move(job), Qt::QueuedConnection);
}

bool PlayerController::ensureWorkerState(QString* error) {
    // Runs on the worker, so everything made here belongs to that thread.
    if (!view_) view_ = std::make_unique<WindowView>(this);
    if (!db_) {
        // The worker's own connection: Qt SQL connections belong to the thread that made them.
        auto db = std::make_unique<LibraryDatabase>(LibraryDatabase::PathIn(context_.settingsFolder));
        QString why;
        if (db->Open(&why)) {
            db_ = std::move(db);
            // Example: a first call fails to open the database and creates open_ with a null
            // database. A later call opens it, resets open_, and the lines below rebuild it with
            // the connection.
            open_.reset(); // nothing was opened without the database
        } else {
            qCWarning(lcPlayer).noquote() << "Could not open the library database:" << why;
            if (error) *error = QStringLiteral("Could not open the library database: ") + why;
        }
    }
    if (!open_) {
        // open_ is always created, even when the database failed, so callers that ignore the
        // result still have an object. The return value only tells whether the database is open.
        open_ =
            std::make_unique<OpenVideo>(workerEngine_, context_.library, db_.get(), context_.settingsFolder,
                                        view_.get(), &context_.flagCancelPressed);
        // Library steps inside OpenVideo run on the window thread through runOnWindow, and their
        // boolean result reports whether they ran.
        open_->SetLibraryGate([this](const std::function<void()>& step) { return runOnWindow(step); });
    }
    return db_ != nullptr;
}

bool PlayerController::runOnWindow(const std::function<void()>& step) {
    // The GateCall is shared with the queued lambda, so it outlives this call if the lambda runs
    // late. The step itself is only borrowed through stepPtr.
    auto call = std::make_shared<GateCall>();
    const std::function<void()>* stepPtr = &step;
    QMetaObject::invokeMethod(
        this,
        [call, stepPtr] {
            std::lock_guard lock(call->mutex);
            if (call->cancelled) return; // the worker gave up and the step is gone
            (*stepPtr)();
            call->ran = true;
            call->cv.notify_all();
        },
        Qt::QueuedConnection);
    // The worker waits in 50 ms slices so that it notices stopping_ even when the window thread,
    // blocked in thread_->wait(), never runs the step. cancelled is set while the lock is held, so
    // the queued lambda, which takes the same lock, sees it before touching a step that disappears
    // when this function returns.
    std::unique_lock lock(call->mutex);
    while (!call->ran) {
        if (stopping_) {
            call->cancelled = true;
            return false;
        }
        call->cv.wait_for(lock, std::chrono::milliseconds(50));
    }
    return true;
}

void PlayerController::beginJob() {
    // jobs_ counts overlapping jobs; jobRunning_ tells whether any is in flight.
    ++jobs_;
    jobRunning_ = true;
    if (engine_ && engine_->IsPlaying()) engine_->Pause();
    if (!area_) return;
    area_->EnablePlayerButtons(false);
    area_->surface->setEnabled(false);
}

void PlayerController::endJob() {
    // The count never goes below 0. Only the last job to end unlocks the surface, and the buttons
    // then follow videoOpen(), so after a failed open or a close they stay disabled.
    if (jobs_ > 0) --jobs_;
    jobRunning_ = jobs_ > 0;
    if (jobRunning_ || !area_) return;
    area_->surface->setEnabled(true);
    area_->EnablePlayerButtons(videoOpen());
}

// ---- commands ---------------------------------------------------------------------------

void PlayerController::TryLoadVideo(const QString& path, bool playAfter) {
    startOpen(path, playAfter, QString(), 0);
}

void PlayerController::NavigateToVideoFromFrameFile(const QString& frameFn, const QString& videoPath,
                                                    double seconds) {
    if (!engine_ || stopping_) return;
    // Positions are in 100-ns ticks, the unit seekAfterOpen_ also uses.
    const qint64 position = Formats::SecondsToTicks(seconds);
    // When the frame's video is already open (names compared with Library::FileNamePart, letter
    // case ignored), it is not reopened. The history line is added on the worker, and the engine
    // seeks right away on the window thread.
    if (!jobRunning_ && videoOpen() &&
        Library::FileNamePart(loadedFn_).compare(Library::FileNamePart(videoPath), Qt::CaseInsensitive) == 0) {
        post([this, frameFn] {
            if (ensureWorkerState()) open_->AppendPlayHistory(frameFn);
        });
        engine_->Seek(position);
        showPosition(seconds);
        return;
    }
    startOpen(videoPath, false, frameFn, position);
}

void PlayerController::startOpen(const QString& path, bool playAfter, const QString& frameFn, qint64 seekTo) {
    if (!engine_ || stopping_) return;
    if (jobRunning_) {
        emit loadError(QStringLiteral("The program is busy loading another video. Please try again."));
        return;
    }
    // Shift is read now, at request time, because the job runs later on another thread.
    const bool shiftHeld = Messages::IsShiftDown();
    // Asking for the path already loaded only counts a job: the engine is not paused and the
    // buttons stay enabled, but jobRunning_ still refuses other commands until onLoadDone.
    if (path == loadedFn_) {
        // Nothing is reopened: the open video keeps playing.
        ++jobs_;
        jobRunning_ = true;
    } else {
        beginJob();
    }
    // seekAfterOpen_ stays on the window thread for onLoadDone, which applies it only to a newly
    // opened video that is not set to play.
    seekAfterOpen_ = seekTo;
    post([this, path, shiftHeld, playAfter, frameFn] {
        // Without the database there is no crash guard: nothing is opened.
        QString error;
        bool ok = false;
        if (ensureWorkerState(&error)) {
            if (!frameFn.isEmpty()) {
                open_->AppendPlayHistory(frameFn);
                // flagComingFromFrame is set only around this one TryLoadVideo call and is cleared
                // afterwards, whether the load succeeds or not.
                open_->flagComingFromFrame = true;
            }
            ok = open_->TryLoadVideo(path, shiftHeld);
            open_->flagComingFromFrame = false;
        } else {
            view_->ShowLoadError(error);
        }
        // The results are copied on the worker, where open_ lives, and sent by value to the window
        // thread.
        const QString loaded = open_ ? open_->lastLoadedVideoFn : QString();
        const QString memo = open_ ? open_->memoVideoDetails : QString();
        const QString length = open_ ? open_->currentVideoHhmmss : QString();
        QMetaObject::invokeMethod(
            this, [=, this] { onLoadDone(ok, loaded, memo, length, playAfter); }, Qt::QueuedConnection);
    });
}

void PlayerController::onLoadDone(bool ok, const QString& loadedFn, const QString& memo,
                                  const QString& lengthText, bool playAfter) {
    // reopened compares the path the worker reports with the previous one. Only then are the seek,
    // slider maximum and height reset and loadedVideoChanged emitted.
    const bool reopened = loadedFn_ != loadedFn;
    loadedFn_ = loadedFn;
    if (ok) {
        currentVideoHhmmss_ = lengthText;
        if (area_) area_->MemoVideoDetails->setPlainText(memo);
    }
    // endJob runs before any play or seek, so that when no other job is pending, jobRunning_ is
    // false and the guard below lets them through.
    endJob();
    if (ok && reopened && libraryView_ && context_.library)
        if (TVideoFile* file = VideoDetails::FindFileByPath(*context_.library, loadedFn))
            libraryView_->refreshFile(file);
    // The first picture of a video just opened stands on the surface until it plays.
    if (ok && engine_ && !jobRunning_) {
        if (playAfter) {
            engine_->Play();
        } else if (reopened) {
            engine_->Seek(seekAfterOpen_);
        }
        if (reopened) {
            // The slider maximum becomes its width in pixels, but at least 1: a slider still 0
            // pixels wide gets a maximum of 1.
            if (area_) area_->trackbar1->setMaximum(std::max(1, area_->trackbar1->width()));
            // Example: a seekAfterOpen_ of 25,000,000 ticks shows as 2.5 s. A plain open passes 0.
            showPosition(double(seekAfterOpen_) / 1e7);
            adjustVideoHeight();
        }
    }
    if (reopened) emit loadedVideoChanged(loadedFn_);
    emit loadFinished(ok);
}

void PlayerController::bCloseLoadedVideoClick() {
    // The click does nothing without an engine, during shut-down or while a job runs.
    if (!engine_ || stopping_ || jobRunning_) return;
    beginJob();
    post([this] {
        // ensureWorkerState always leaves open_ set, so the close has an object to act on even
        // without the database.
        ensureWorkerState();
        open_->CloseLoadedVideo();
        QMetaObject::invokeMethod(
            this,
            [this] {
                loadedFn_.clear();
                if (area_) area_->MemoVideoDetails->clear();
                endJob();
                emit loadedVideoChanged(QString());
                emit closed();
            },
            Qt::QueuedConnection);
    });
}

void PlayerController::bPlayPauseVideoClick(bool play) {
    // A length of 0 means nothing playable is loaded.
    if (!engine_ || jobRunning_ || GetVideoLengthMs(engine_.get()) == 0) return;
    if (play) {
        engine_->Play();
    } else if (engine_->IsPlaying()) {
        engine_->Pause();
        // The steps go on from where the picture stopped.
        showPosition(double(engine_->Position()) / 1e7);
    }
}

void PlayerController::Tracker1ChangedValue(int value) {
    // edVolume follows the slider so the stored setting matches it.
    if (engine_) engine_->SetVolume(value);
    if (edVolume_) edVolume_->setValue(value);
}

void PlayerController::ShowVideoPosition(double seconds, bool seek) {
    if (jobRunning_ || !videoOpen() || !area_ || !engine_) return;
    if (seek) {
        SeekToSeconds(seconds);
        return;
    }
    showPosition(seconds);
}

void PlayerController::onPositionChanged(qint64 position) {
    // Reports from a retiring engine are dropped.
    if (sender() != engine_.get()) return;
    // A report queued before a pause must not undo a step made since.
    if (jobRunning_ || !videoOpen() || !engine_->IsPlaying()) return;
    showPosition(double(position) / 1e7);
}

void PlayerController::showPositionText(qint64 position) {
    // Only a playing engine reports its position; a seek made here shows its own.
    if (jobRunning_ || !videoOpen() || !area_) return;
    // Converts ticks to seconds and rounds to whole seconds: 615,000,000 ticks is 61.5 s, which
    // std::nearbyint turns into 62 under the default rounding.
    const double seconds = double(position) / 10000000.0;
    area_->labelCurrentVideoHhmmss->setText(OpenVideo::Hhmmss(qint64(std::nearbyint(seconds))) +
                                            QStringLiteral("/") + currentVideoHhmmss_);
}

// ---- the library list ---------------------------------------------------------------------

namespace {

// The file of the one selected row (what the user sees), else the current video.
QString chosenVideoFn(const LibraryView& view) {
    const QList<TVideoFile*> files = view.GetSelectedVideoFiles();
    // When the selected row has no file, or more than one row is selected, view.selectedVideoFn()
    // is used instead.
    if (files.size() == 1 && files.first()) return files.first()->FullPath();
    return view.selectedVideoFn();
}

} // namespace

void PlayerController::ConnectLibraryView(LibraryView& view) {
    libraryView_ = &view;
    connect(&view, &LibraryView::playRequested, this, [this](TVideoFile* file) {
        // A request with a null file does nothing.
        if (file) TryLoadVideo(file->FullPath());
    });
    using Rule = LibraryView::RowRule;
    view.addRowAction(QStringLiteral("piLoadVideo"), QStringLiteral("Load Video"), Rule::ExactlyOne,
                      [this] { piLoadVideoClick(); });
    view.addRowAction(QStringLiteral("piPlayVideo"), QStringLiteral("Play"), Rule::ExactlyOne,
                      [this] { piPlayVideoClick(); });
}

void PlayerController::piLoadVideoClick() {
    if (!libraryView_) return;
    const QString path = chosenVideoFn(*libraryView_);
    if (!path.isEmpty()) TryLoadVideo(path);
}

void PlayerController::piPlayVideoClick() {
    // Holding Ctrl sends the selected video to the external player instead of opening it here.
    if (!libraryView_ || libraryView_->SelectedRowCount() != 1) return;
    if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) {
        bLaunchPlayerClick(true);
        return;
    }
    const QString path = chosenVideoFn(*libraryView_);
    if (!path.isEmpty()) TryLoadVideo(path, true);
}

// ---- shut-down ----------------------------------------------------------------------------

void PlayerController::Shutdown() {
    // A second call does nothing, because thread_ is cleared below.
    if (!thread_) return;
    // A worker waiting for the window thread gives up: the window is about to wait for it.
    stopping_ = true;
    if (engine_ && engine_->IsPlaying()) engine_->Pause();
    for (auto& old : retiring_)
        if (old->IsPlaying()) old->Pause();
    // This job is queued behind any jobs already posted, so they run first. The worker objects are
    // destroyed on the worker, since the database connection belongs to that thread. quit ends the
    // thread's event loop so that wait returns.
    post([this] {
        if (open_) open_->CloseLoadedVideo();
        open_.reset();
        view_.reset();
        db_.reset();
        QThread::currentThread()->quit();
    });
    thread_->wait();
    // workerContext_ is deleted only after the thread has finished, so no job can still be running
    // on it.
    delete workerContext_;
    workerContext_ = nullptr;
    delete thread_;
    thread_ = nullptr;
    // Retiring engines are destroyed here; the worker has stopped and no longer holds them.
    retiring_.clear();
    loadedFn_.clear();
    // With the worker gone, the player commands stay disabled.
    if (area_) area_->EnablePlayerButtons(false);
}
