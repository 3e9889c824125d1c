// The player's navigation and user-frame commands: slider, steps, picture size, snapshot and
// video mark. Part of PlayerController.
#include <algorithm>
#include <climits>
#include <cmath>

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include "frames/OpenVideo.h"
#include "frames/PlayerPosition.h"
#include "frames/UserFrameGrab.h"
#include "frames/ui/PlayerController.h"
#include "frames/ui/PlayerSurfaceWidget.h"
#include "library/UserFrames.h"
#include "settings/AppContext.h"
#include "util/Messages.h"

// Wires the step buttons, slider, position box, size buttons and frame commands to their handlers.
// It then binds the same step and size commands to the window's named actions and adds the
// proportional-resize check box. Each step button passes a signed PlayerPosition step to
// FrameForwardBackward. The video-mark button, the chapter button and Return in the comment box
// all lead to the same video-mark grab.
void PlayerController::connectControls() {
    PlayerArea* a = area_;
    connect(a->bFrameForward, &QToolButton::clicked, this, [this] { FrameForwardBackward(PlayerPosition::kFrameStep); });
    connect(a->bFrameBackward, &QToolButton::clicked, this,
            [this] { FrameForwardBackward(-PlayerPosition::kFrameStep); });
    connect(a->bFrameForward_1s, &QToolButton::clicked, this,
            [this] { FrameForwardBackward(PlayerPosition::kSecondStep); });
    connect(a->bFrameBackward_1s, &QToolButton::clicked, this,
            [this] { FrameForwardBackward(-PlayerPosition::kSecondStep); });
    connect(a->trackbar1, &QSlider::valueChanged, this, &PlayerController::onSliderChanged);
    // When a click on the surface has just paused playback, the shown position is refreshed from
    // the engine. The engine counts 1e7 units per second, so 125000000 becomes 12.5 s. Nothing is
    // refreshed while a job runs.
    connect(a->surface, &PlayerSurfaceWidget::playPauseToggled, this, [this](bool playing) {
        if (!playing && engine_ && !jobRunning_ && videoOpen()) showPosition(double(engine_->Position()) / 1e7);
    });
    // The box is only followed when its value differs from the held position by at least half a
    // millisecond. Finishing an edit without a real change therefore does not seek again.
    connect(a->edVideoPositionSeconds, &QDoubleSpinBox::editingFinished, this, [this] {
        if (area_ && std::abs(area_->edVideoPositionSeconds->value() - position_) >= 0.0005)
            SeekToSeconds(area_->edVideoPositionSeconds->value());
    });
    connect(a->bIncreaseVideoSize, &QToolButton::clicked, this, [this] { ResizeVideo(1.2); });
    connect(a->bDecreaseVideoSize, &QToolButton::clicked, this, [this] { ResizeVideo(1 / 1.2); });
    connect(a->bSetVideoSize1x, &QToolButton::clicked, this, [this] { bSetVideoSize1xClick(); });
    connect(a->bTakeSnapShot, &QPushButton::clicked, this, [this] { bTakeSnapShotClick(); });
    connect(a->bAddNewVideoMark, &QPushButton::clicked, this, [this] { bAddNewVideoMarkClick(); });
    connect(a->bCreateChapter, &QPushButton::clicked, this, [this] { bAddNewVideoMarkClick(); });
    connect(a->edFrameCommentsX, &QLineEdit::returnPressed, this, [this] { bAddNewVideoMarkClick(); });

    // The window's keys for the same commands.
    const QList<QPair<const char*, std::function<void()>>> keys = {
        {"ActionFrameForward", [this] { FrameForwardBackward(PlayerPosition::kFrameStep); }},
        {"ActionFrameBackward", [this] { FrameForwardBackward(-PlayerPosition::kFrameStep); }},
        {"ActionOneSecondForward", [this] { FrameForwardBackward(PlayerPosition::kSecondStep); }},
        {"ActionOneSecondBackward", [this] { FrameForwardBackward(-PlayerPosition::kSecondStep); }},
        {"Action_IncreaseVideoSize", [this] { ResizeVideo(1.2); }},
        {"Action_DecreaseVideoSize", [this] { ResizeVideo(1 / 1.2); }},
    };
    // A name the host has no action for is skipped; each action found is enabled and connected to
    // its command.
    for (const auto& [name, run] : keys)
        if (QAction* action = host_.action(QLatin1String(name))) {
            action->setEnabled(true);
            connect(action, &QAction::triggered, this, run);
        }

    // "Proportional video resize" on the settings page "General" (checked by default).
    QWidget* page = host_.settingsPage(SettingsPageId::General);
    auto* box = new QCheckBox(QStringLiteral("Proportional video resize"), page);
    box->setObjectName(QStringLiteral("cb_ProportionalVideoResize"));
    box->setChecked(true);
    // The pointer is kept so ResizeVideo can read the box; the box starts checked.
    cbProportionalVideoResize_ = box;
    // A page without a layout keeps the box as a child but does not place it.
    if (QLayout* l = page->layout()) l->addWidget(box);
}

// Clamps the position at zero and stores it in position_, then writes it to the seconds box, the
// hh:mm:ss field (rounded to whole seconds), the units text and the slider.
void PlayerController::showPosition(double seconds) {
    position_ = std::max(0.0, seconds);
    if (!area_) return;
    {
        // The blocker keeps the program's own write from emitting signals from the box.
        const QSignalBlocker block(area_->edVideoPositionSeconds);
        area_->edVideoPositionSeconds->setValue(position_);
    }
    area_->edFramePositionX->setText(OpenVideo::Hhmmss(qint64(std::nearbyint(position_))));
    // One second is 1e7 units, so 12.5 s is shown as 125000000.
    showPositionText(qint64(std::llround(position_ * 1e7)));
    // While the user drags, the slider already holds the chosen value. Otherwise the program moves
    // it with sliderByProgram_ set, so onSliderChanged ignores the valueChanged this causes
    // instead of seeking back.
    if (!sliderByUser_) {
        sliderByProgram_ = true;
        area_->trackbar1->setValue(PlayerPosition::SliderValue(position_, GetVideoLengthSecs(engine_.get()),
                                                               area_->trackbar1->maximum()));
        sliderByProgram_ = false;
    }
}

void PlayerController::SeekToSeconds(double seconds) {
    // Does nothing without an engine, during a job, with no video open, or when the length is
    // zero. Otherwise the position is shown first, so the engine is sent the clamped position_,
    // converted to seek units.
    if (!engine_ || jobRunning_ || !videoOpen() || GetVideoLengthMs(engine_.get()) == 0) return;
    showPosition(seconds);
    engine_->Seek(PlayerPosition::SeekUnits(position_));
}

void PlayerController::FrameForwardBackward(double delta) {
    if (!engine_ || jobRunning_ || !videoOpen() || GetVideoLengthMs(engine_.get()) == 0) return;
    // A playing engine is somewhere else by now; a paused one stands where it was sent.
    if (engine_->IsPlaying()) position_ = double(engine_->Position()) / 1e7;
    // The step is applied to the held position, which for a paused engine is the last position
    // sent.
    SeekToSeconds(PlayerPosition::Step(position_, delta));
}

// Maps the slider value to seconds using the video length and the slider's maximum. sliderByUser_
// is held during the seek so showPosition leaves the slider where the user put it.
void PlayerController::onSliderChanged(int value) {
    if (sliderByProgram_ || !area_ || !engine_ || jobRunning_ || !videoOpen()) return;
    const double seconds =
        PlayerPosition::SliderSeconds(value, GetVideoLengthSecs(engine_.get()), area_->trackbar1->maximum());
    sliderByUser_ = true;
    SeekToSeconds(seconds);
    sliderByUser_ = false;
}

// Sets the surface height from its width and the picture's aspect. For example, width 640 with a
// 1920×1080 picture gives trunc(640 × 1080 / 1920) = 360. The height is capped by the room left on
// the screen and is never capped below 120.
void PlayerController::adjustVideoHeight() {
    if (!area_ || !engine_) return;
    const QSize size = engine_->PictureSize();
    if (size.width() <= 0 || size.height() <= 0) return;
    const int width = area_->surface->width();
    // Clears the surface's own 160×90 minimum so only the fixed height set below binds it.
    area_->surface->setMinimumSize(0, 0);
    // A portrait video at the area's width would be taller than the screen and push the
    // window's bottom (strips, status bar) off it: the picture box grows only into the room
    // the window has left on its screen, and the engine fits the picture inside it.
    const QWidget* window = area_->window();
    const QScreen* screen = window->screen();
    // Without a screen the room is INT_MAX/2, which leaves the aspect height uncapped while
    // keeping the sum with the current height inside int.
    const int room = screen ? screen->availableGeometry().height() - window->frameGeometry().height() : INT_MAX / 2;
    // Example: a 300-pixel surface in a 900-pixel window on a screen with 1000 available pixels
    // has room 100, so the limit is 400.
    const int limit = std::max(120, area_->surface->height() + room);
    area_->surface->setFixedHeight(std::min(limit, int(std::trunc(double(width) * size.height() / size.width()))));
}

// Scales the area's width by the factor, with a floor of 160. For example, 500 × 1.2 = 600, and
// 600 / 1.2 = 500; truncation can drop a pixel.
void PlayerController::ResizeVideo(double factor) {
    if (!area_) return;
    area_->setFixedWidth(std::max(160, int(std::trunc(area_->width() * factor))));
    // Activating the layout lets the surface take its new width before adjustVideoHeight reads it.
    area_->layout()->activate();
    if (!cbProportionalVideoResize_ || cbProportionalVideoResize_->isChecked()) adjustVideoHeight();
    // The slider gets one step per pixel of its width, at least 1. The position is then redrawn so
    // the thumb matches the new scale.
    area_->trackbar1->setMaximum(std::max(1, area_->trackbar1->width()));
    if (videoOpen()) showPosition(position_);
}

// Sizes the area to the picture's own width plus the layout's left and right margins, so the
// surface shows it at 1:1. Pictures narrower than 50 pixels are ignored. The height is always
// adjusted here, whatever the proportional box says.
void PlayerController::bSetVideoSize1xClick() {
    if (!area_ || !engine_) return;
    const QSize size = engine_->PictureSize();
    if (size.width() < 50) return;
    const QMargins m = area_->layout()->contentsMargins();
    area_->setFixedWidth(size.width() + m.left() + m.right());
    area_->layout()->activate();
    adjustVideoHeight();
    area_->trackbar1->setMaximum(std::max(1, area_->trackbar1->width()));
    if (videoOpen()) showPosition(position_);
}

void PlayerController::bTakeSnapShotClick() {
    grabUserFrame(false);
}

void PlayerController::bAddNewVideoMarkClick() {
    grabUserFrame(true);
}

// Plans a snapshot (mark false) or a video mark (mark true) with the store on this thread, then
// pauses the engine through beginJob. The picture is grabbed in a task given to post. The result
// is committed back on this object's thread through a queued call.
void PlayerController::grabUserFrame(bool mark) {
    UserFrameStore* store = context_.userFrames;
    if (!engine_ || !store || jobRunning_ || !videoOpen() || GetVideoLengthMs(engine_.get()) == 0) return;
    const bool wasPlaying = engine_->IsPlaying();
    // A snapshot reads the position of a playing engine; a mark takes the one shown.
    if (wasPlaying && !mark) position_ = double(engine_->Position()) / 1e7;
    // The store's own conversion gives the units used to plan the file.
    const qint64 units = UserFrameStore::PositionUnits(position_);
    UserFrameStore::Plan plan;
    const UserFrameStore::Outcome planned =
        mark ? store->PlanVideoMark(loadedFn_, units, area_->edFramePositionX->text(),
                                    area_->edFrameCommentsX->text(), &plan)
             : store->PlanSnapshot(loadedFn_, units, &plan);
    // When the store refuses the plan, its message is shown and nothing else changes.
    if (!planned.ok) {
        Messages::ShowInfo(planned.message);
        return;
    }
    beginJob(); // pauses the engine: the picture is grabbed where it stands
    // A snapshot taken during playback read a new position; it is shown now so the display matches
    // the grabbed frame.
    if (wasPlaying) showPosition(position_);
    VideoEngine* engine = engine_.get();
    const qint64 at = PlayerPosition::SeekUnits(position_);
    // The task receives the engine, the target and the plan by value, and reaches the controller
    // only through the queued call below.
    post([this, engine, at, plan, mark, wasPlaying] {
        QString error;
        // FromEngine yields a callable that writes the frame at the target to plan.path and fills
        // error on failure.
        const bool ok = UserFrameGrab::FromEngine(engine, at)(plan.path, &error);
        QMetaObject::invokeMethod(
            this,
            [this, plan, ok, error, mark, wasPlaying] {
                // The job ends first. The store is then re-read, and Commit records or discards
                // the plan according to ok. On success a mark clears its comment box. Playback
                // resumes only if it was playing before and a video is still open.
                endJob();
                UserFrameStore* store = context_.userFrames;
                if (!store) return;
                const UserFrameStore::Outcome out = store->Commit(plan, ok, error);
                if (!out.ok) {
                    Messages::ShowInfo(out.message);
                } else if (mark && area_) {
                    area_->edFrameCommentsX->clear();
                }
                if (wasPlaying && engine_ && videoOpen()) engine_->Play();
            },
            Qt::QueuedConnection);
    });
}
