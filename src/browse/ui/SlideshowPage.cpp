/*
 * Runs a slideshow of saved frames. The frame files of a list of videos are collected on a worker
 * and handed to a SlideshowCore show; a single-shot timer then shows one slide per delay and
 * restarts itself after each slide. The running state is simply whether the Pause button is
 * visible. Start collects first when the show is empty. collectId_ and a shared cancel flag make
 * stale or abandoned collections drop their result. setVideos and clearLists pause a running show
 * and empty it, so the next Start collects again. The frame and video buttons stay disabled until
 * a collection has finished. A left click on the picture toggles start and pause.
 */
#include "browse/ui/SlideshowPage.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "browse/FrameSearch.h"
#include "browse/Pictures.h"
#include "library/FrameFiles.h"
#include "library/Library.h"
#include "util/Paths.h"

namespace {
QPushButton* Button(QWidget* parent, const char* name, const char* text) {
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}
} // namespace

SlideshowPage::SlideshowPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SlideshowPage"));
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(6, 6, 6, 6);

    image_slideshow_ = new QLabel(this);
    image_slideshow_->setObjectName(QStringLiteral("image_slideshow"));
    image_slideshow_->setFixedSize(513, 385);
    image_slideshow_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    image_slideshow_->setStyleSheet(QStringLiteral("QLabel#image_slideshow { background: black; }"));
    image_slideshow_->setCursor(Qt::PointingHandCursor);
    // The page watches the picture's events: a left press toggles the show in eventFilter.
    image_slideshow_->installEventFilter(this);
    auto* left = new QVBoxLayout;
    left->addWidget(image_slideshow_);
    label9x_ = new QLabel(QStringLiteral("Current Video"), this);
    label9x_->setObjectName(QStringLiteral("label9x"));
    label9x_->setTextFormat(Qt::PlainText);
    left->addWidget(label9x_);
    Label1xx_ = new QLabel(this);
    Label1xx_->setObjectName(QStringLiteral("Label1xx"));
    Label1xx_->setTextFormat(Qt::PlainText);
    // Label1xx_ and Label2x_ stay hidden and are never laid out; they only hold the current path
    // and counter, which currentFrameFn and counterText read back.
    Label1xx_->hide();
    Label2x_ = new QLabel(this);
    Label2x_->setObjectName(QStringLiteral("Label2x"));
    Label2x_->hide();
    left->addStretch(1);
    l->addLayout(left);

    auto* right = new QVBoxLayout;
    auto* startRow = new QHBoxLayout;
    bStartSlideShowXX_ = Button(this, "bStartSlideShowXX", "  Start");
    bPauseSlideShowXX_ = Button(this, "bPauseSlideShowXX", "  Pause");
    bPauseSlideShowXX_->hide();
    startRow->addWidget(bStartSlideShowXX_);
    startRow->addWidget(bPauseSlideShowXX_);
    right->addLayout(startRow);
    auto* delayRow = new QHBoxLayout;
    delayRow->addWidget(new QLabel(QStringLiteral("Delay (seconds):"), this));
    edSlideshowDelay2_ = new QDoubleSpinBox(this);
    edSlideshowDelay2_->setObjectName(QStringLiteral("edSlideshowDelay2"));
    // The delay runs from 0.1 to 15 seconds in 0.1 steps; edSlideshowDelay2Change turns it into
    // the timer's milliseconds.
    edSlideshowDelay2_->setRange(0.1, 15);
    edSlideshowDelay2_->setDecimals(1);
    edSlideshowDelay2_->setSingleStep(0.1);
    edSlideshowDelay2_->setValue(1.0);
    delayRow->addWidget(edSlideshowDelay2_);
    right->addLayout(delayRow);
    cbSlideshow_RandomFrames_ = new QCheckBox(QStringLiteral("Random"), this);
    cbSlideshow_RandomFrames_->setObjectName(QStringLiteral("cbSlideshow_RandomFrames"));
    cbSlideshow_RandomVideo_ = new QCheckBox(QStringLiteral("RandomVideo"), this);
    cbSlideshow_RandomVideo_->setObjectName(QStringLiteral("cbSlideshow_RandomVideo"));
    right->addWidget(cbSlideshow_RandomFrames_);
    right->addWidget(cbSlideshow_RandomVideo_);

    gbFrames_ = new QGroupBox(QStringLiteral("Frames"), this);
    gbFrames_->setObjectName(QStringLiteral("gbSlideshowFrames"));
    auto* fl = new QHBoxLayout(gbFrames_);
    bSlideShow_PreviousFrame_ = Button(gbFrames_, "bSlideShow_PreviousFrame", " Prev. frame");
    bSlideShow_NextFrame_ = Button(gbFrames_, "bSlideShow_NextFrame", " Next frame");
    fl->addWidget(bSlideShow_PreviousFrame_);
    fl->addWidget(bSlideShow_NextFrame_);
    right->addWidget(gbFrames_);
    gbVideos_ = new QGroupBox(QStringLiteral("Videos"), this);
    gbVideos_->setObjectName(QStringLiteral("gbSlideshowVideos"));
    auto* vl = new QHBoxLayout(gbVideos_);
    bSlideShow_PreviousVideo_ = Button(gbVideos_, "bSlideShow_PreviousVideo", " Prev. video");
    bSlideShow_NextVideo_ = Button(gbVideos_, "bSlideShow_NextVideo", " Next video");
    vl->addWidget(bSlideShow_PreviousVideo_);
    vl->addWidget(bSlideShow_NextVideo_);
    right->addWidget(gbVideos_);
    bSlideShow_PlayFrame_ = Button(this, "bSlideShow_PlayFrame", " Go to video");
    bSlideShow_PlayFrame_->hide();
    right->addWidget(bSlideShow_PlayFrame_);
    right->addStretch(1);
    l->addLayout(right);
    l->addStretch(1);
    // The buttons stay disabled until a collection finishes, because show_ has no slides to step
    // through before then.
    for (QPushButton* b :
         {bSlideShow_PreviousFrame_, bSlideShow_NextFrame_, bSlideShow_PreviousVideo_, bSlideShow_NextVideo_})
        b->setEnabled(false);

    TimerSlideShow_ = new QTimer(this);
    TimerSlideShow_->setObjectName(QStringLiteral("TimerSlideShow"));
    // Single shot: the timer restarts only after a slide has been shown, so a slow picture load
    // delays the next tick instead of queueing ticks.
    TimerSlideShow_->setSingleShot(true);
    TimerSlideShow_->setInterval(1000);
    connect(TimerSlideShow_, &QTimer::timeout, this, &SlideshowPage::TimerSlideShowTimer);
    connect(bStartSlideShowXX_, &QPushButton::clicked, this, &SlideshowPage::bStartSlideShowXXClick);
    connect(bPauseSlideShowXX_, &QPushButton::clicked, this, &SlideshowPage::bPauseSlideShowXXClick);
    connect(bSlideShow_PreviousFrame_, &QPushButton::clicked, this,
            [this] { SlideShow_NextPreviousFrame(-1, QGuiApplication::keyboardModifiers()); });
    connect(bSlideShow_NextFrame_, &QPushButton::clicked, this,
            [this] { SlideShow_NextPreviousFrame(1, QGuiApplication::keyboardModifiers()); });
    connect(bSlideShow_PreviousVideo_, &QPushButton::clicked, this,
            [this] { SlideShow_NextPreviousVideo(-1); });
    connect(bSlideShow_NextVideo_, &QPushButton::clicked, this, [this] { SlideShow_NextPreviousVideo(1); });
    connect(bSlideShow_PlayFrame_, &QPushButton::clicked, this,
            [this] { bSlideShow_PlayFrameClick(QGuiApplication::keyboardModifiers()); });
    // Random frames hide the video buttons' group; unchecking shows it again.
    connect(cbSlideshow_RandomFrames_, &QCheckBox::toggled, this,
            [this](bool on) { gbVideos_->setVisible(!on); });
    connect(edSlideshowDelay2_, &QDoubleSpinBox::valueChanged, this, &SlideshowPage::edSlideshowDelay2Change);
}

SlideshowPage::~SlideshowPage() {
    // Tells a worker that is still collecting to stop; its watcher, a child of this page, is
    // destroyed with it.
    if (collectCancel_) *collectCancel_ = true;
}

bool SlideshowPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == image_slideshow_ && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // Returning true keeps the press from reaching the label.
        running() ? bPauseSlideShowXXClick() : bStartSlideShowXXClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool SlideshowPage::running() const {
    // setRunning shows exactly one of Start and Pause, so the hidden state of Pause is the running
    // flag.
    return !bPauseSlideShowXX_->isHidden();
}

SlideshowCore::Order SlideshowPage::order() const {
    // RandomVideo wins when both boxes are checked.
    if (cbSlideshow_RandomVideo_->isChecked()) return SlideshowCore::Order::RandomVideo;
    if (cbSlideshow_RandomFrames_->isChecked()) return SlideshowCore::Order::RandomFrames;
    return SlideshowCore::Order::Plain;
}

QString SlideshowPage::currentFrameFn() const {
    return Label1xx_->text();
}

QString SlideshowPage::counterText() const {
    return Label2x_->text();
}

QString SlideshowPage::videoText() const {
    return label9x_->text();
}

void SlideshowPage::setVideos(const QStringList& videoNames) {
    clearLists();
    // Set after clearLists, which resets the override; the next collect uses these names instead
    // of the rows callback.
    videosOverride_ = videoNames;
}

void SlideshowPage::clearLists() {
    // The rows changed under a running show: it pauses, and Start collects the new rows.
    if (running()) bPauseSlideShowXXClick();
    if (collectCancel_) *collectCancel_ = true;
    // Bumping the id makes the finished handler of a collection in flight return without touching
    // show_.
    ++collectId_;
    collecting_ = false;
    show_.clear();
    videosOverride_.reset();
}

void SlideshowPage::setRunning(bool on) {
    bStartSlideShowXX_->setVisible(!on);
    bPauseSlideShowXX_->setVisible(on);
}

void SlideshowPage::collect(bool startAfter) {
    if (collectCancel_) *collectCancel_ = true;
    // Each collection gets its own flag, and the previous one's flag is set so that its worker can
    // stop early.
    collectCancel_ = std::make_shared<std::atomic_bool>(false);
    const quint64 id = ++collectId_;
    collecting_ = true;
    show_.clear();
    emit statusText(1, QStringLiteral("Collecting frames"));
    // Names, path and seed are copied into locals so the worker captures values and not members of
    // this page. The seed is the fixed seed_ when set, otherwise a new one each time.
    const QStringList names = videosOverride_ ? *videosOverride_ : (rows_ ? rows_() : QStringList());
    const QString framesPath = framesPath_;
    const quint64 seed = seed_ ? *seed_ : FrameSearch::SeededRandom::NewSeed();
    auto* watcher = new QFutureWatcher<SlideshowCore::Lists>(this);
    // Runs on the window thread. For example, when collect runs twice, the first has id 1 and the
    // second id 2; the first's finish then sees collectId_ 2 and returns, so only the latest lists
    // reach show_.
    connect(watcher, &QFutureWatcher<SlideshowCore::Lists>::finished, this, [this, watcher, id, startAfter] {
        watcher->deleteLater();
        if (id != collectId_) return;
        collecting_ = false;
        SlideshowCore::Lists lists = watcher->result();
        const int count = int(lists.plain.size());
        show_.setLists(std::move(lists));
        for (QPushButton* b : {bSlideShow_PreviousFrame_, bSlideShow_NextFrame_, bSlideShow_PreviousVideo_,
                               bSlideShow_NextVideo_})
            b->setEnabled(true);
        emit statusText(1, QString());
        emit collected(count);
        // The timer starts only if the show is still marked running, so a Pause during collecting
        // keeps the new lists but shows nothing.
        if (startAfter && running()) TimerSlideShow_->start();
    });
    watcher->setFuture(QtConcurrent::run([names, framesPath, seed, cancel = collectCancel_] {
        return SlideshowCore::Collect(FrameFiles::ListFramesOfVideosSorted(framesPath, names, cancel.get()),
                                      seed, cancel.get());
    }));
}

void SlideshowPage::bStartSlideShowXXClick() {
    setRunning(true);
    if (show_.isEmpty()) {
        // The first frame comes one delay after collecting has ended.
        if (!collecting_) collect(true);
        return;
    }
    TimerSlideShow_->start();
}

void SlideshowPage::bPauseSlideShowXXClick() {
    TimerSlideShow_->stop();
    setRunning(false);
}

int SlideshowPage::existingFrom(int index, int step) const {
    // Walks from index in the step's direction until a frame file exists, returning -1 past either
    // end. For example, with count 10, index 8 and step 1, and frames 8 and 9 gone, the result is
    // -1.
    for (; index >= 0 && index < show_.count(); index += step)
        if (Paths::NameExists(show_.pathAt(index, order()))) return index;
    return -1;
}

void SlideshowPage::TimerSlideShowTimer() {
    TimerSlideShow_->stop();
    // While a cancel flag is set, the tick ends here without restarting the timer.
    if (flagCancelPressed_ && flagCancelPressed_->load()) return;
    if (!isVisible() && running()) {
        // The user left the page while the show ran.
        bPauseSlideShowXXClick();
        return;
    }
    // The tick says either to show the slide at t.index or to pause.
    SlideshowCore::Tick t = show_.tick(backward_);
    if (t.show) {
        // A frame removed since collecting is passed over.
        const int index = existingFrom(t.index, backward_ ? -1 : 1);
        if (index < 0) {
            // No frame is left in that direction: show_ moves to the last slide, or the first when
            // going backward, and the show pauses without redrawing.
            show_.showSlide(backward_ ? 0 : show_.count() - 1);
            bPauseSlideShowXXClick();
            return;
        }
        ShowSlide(index);
        TimerSlideShow_->start();
        return;
    }
    if (t.pause) bPauseSlideShowXXClick();
}

void SlideshowPage::ShowSlide(int index) {
    // showSlide returns the index it took, or a negative value when it refused; only an accepted
    // index changes the labels and the picture.
    const int shown = show_.showSlide(index);
    if (shown < 0) return;
    showIndex(shown);
}

void SlideshowPage::showIndex(int index) {
    const QString path = show_.pathAt(index, order());
    Label1xx_->setText(path);
    // The same counter text goes to the Frames group's title and to Label2x_.
    const QString counter = SlideshowCore::Slideshow::CounterText(index, show_.count());
    gbFrames_->setTitle(counter);
    Label2x_->setText(counter);
    // The caption is the video name derived from the frame's file name part.
    label9x_->setText(FrameFiles::VideoNameOfFrame(Library::FileNamePart(path)));
    // A file that cannot be read shows the error picture; the show goes on.
    QImage image = Pictures::LoadPictureByExtension(path);
    if (image.isNull()) image = Pictures::ErrorPicture();
    image_slideshow_->setPixmap(QPixmap::fromImage(image));
    // The "Go to video" button appears with the first shown slide and then stays.
    bSlideShow_PlayFrame_->show();
}

void SlideshowPage::SlideShow_NextPreviousFrame(int delta, Qt::KeyboardModifiers modifiers) {
    // Manual stepping always pauses first; Shift turns a frame step into a video step.
    bPauseSlideShowXXClick();
    if (modifiers & Qt::ShiftModifier) {
        SlideShow_NextPreviousVideo(delta);
        return;
    }
    if (show_.isEmpty()) return;
    const int step = delta < 0 ? -1 : 1;
    // For example, with count 5 and lastFrameId 4, a +1 step clamps back to 4, so the last frame
    // shows again. When every frame from the target on is missing, the current frame stays.
    const int index = existingFrom(std::clamp(show_.lastFrameId() + step, 0, show_.count() - 1), step);
    ShowSlide(index < 0 ? show_.lastFrameId() : index);
}

void SlideshowPage::SlideShow_NextPreviousVideo(int delta) {
    // Video indices depend on the order; a negative index means there is no such video, and
    // nothing changes.
    const int index = delta < 0 ? show_.previousVideoIndex(order()) : show_.nextVideoIndex(order());
    if (index >= 0) ShowSlide(index);
}

void SlideshowPage::edSlideshowDelay2Change() {
    // For example, 2.5 seconds becomes 2500 ms; a value that rounds to 0 or less falls back to
    // 1000 ms.
    int ms = int(std::lround(edSlideshowDelay2_->value() * 1000));
    if (ms <= 0) ms = 1000;
    TimerSlideShow_->setInterval(ms);
    // A paused show stays paused; a running one goes on at the new pace.
    if (running() && !collecting_) TimerSlideShow_->start();
}

void SlideshowPage::bSlideShow_PlayFrameClick(Qt::KeyboardModifiers modifiers) {
    const QString frame = currentFrameFn();
    if (frame.isEmpty()) return;
    // Ctrl or Shift, or useExternal_ returning true, sends the frame to an external launch;
    // otherwise it goes to its video inside the program.
    if ((modifiers & (Qt::ControlModifier | Qt::ShiftModifier)) || (useExternal_ && useExternal_()))
        emit launchExternallyRequested(frame);
    else
        emit goToVideoRequested(frame);
}
