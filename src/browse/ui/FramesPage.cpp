/*
 * Builds the Frames page: a bar with Randomize Videos, Show Frames and Clear Frames above a
 * FlowPanel inside a vertical scroll area. Show Frames reads the row file names, collects frames
 * on a worker through FrameSearch::CollectFramesPage, and when the worker ends adds one medium
 * TFrameX for each frame found. Each fill cancels the one before it through an atomic flag and
 * carries an id, so stale results are dropped. The buttons are disabled while a fill runs. Nothing
 * happens until setLoaders and setLibrary have been called.
 */
#include "browse/ui/FramesPage.h"

#include <QCheckBox>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "browse/ui/FlowPanel.h"
#include "browse/ui/TFrameX.h"
#include "browse/ui/ThumbnailLoaders.h"
#include "library/FrameFiles.h"
#include "library/Library.h"

namespace {
// The picture is 105 square, and each item is 30 pixels taller than its picture.
constexpr int kMediumPicture = 105;
constexpr int kMediumHeight = 135;
} // namespace

FramesPage::FramesPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FramesPage"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(4, 4, 4, 4);
    auto* bar = new QHBoxLayout;
    cbRandomizeVideos_ = new QCheckBox(QStringLiteral("Randomize Videos"), this);
    cbRandomizeVideos_->setObjectName(QStringLiteral("cbRandomizeVideos"));
    cbRandomizeVideos_->setChecked(true);
    bShowFrames_ = new QPushButton(QStringLiteral("Show Frames"), this);
    bShowFrames_->setObjectName(QStringLiteral("bShowFrames"));
    bClearFrames_ = new QPushButton(QStringLiteral("Clear Frames"), this);
    bClearFrames_->setObjectName(QStringLiteral("bClearFrames"));
    bar->addWidget(cbRandomizeVideos_);
    bar->addWidget(bShowFrames_);
    bar->addWidget(bClearFrames_);
    bar->addStretch(1);
    l->addLayout(bar);
    fpFramesTab_ = new FlowPanel;
    fpFramesTab_->setObjectName(QStringLiteral("fpFramesTab"));
    scrollBox_ = FlowPanel::InScrollArea(fpFramesTab_, this);
    l->addWidget(scrollBox_, 1);
    connect(bShowFrames_, &QPushButton::clicked, this, &FramesPage::bShowFramesClick);
    connect(bClearFrames_, &QPushButton::clicked, this, &FramesPage::bClearFramesClick);
}

FramesPage::~FramesPage() {
    // A worker still running holds its own shared copy of the flag, so it is still told to stop
    // after the page is gone.
    if (cancel_) *cancel_ = true;
}

QList<TFrameX*> FramesPage::frames() const {
    QList<TFrameX*> out;
    for (QWidget* w : fpFramesTab_->items())
        if (auto* f = qobject_cast<TFrameX*>(w)) out << f;
    return out;
}

// filling_ is always set together with the buttons' enabled state, so it is true exactly while
// they are disabled.
void FramesPage::setBusy(bool busy) {
    filling_ = busy;
    bShowFrames_->setEnabled(!busy);
    bClearFrames_->setEnabled(!busy);
}

void FramesPage::bShowFramesClick() {
    if (!loaders_ || !library_) return;
    // A fill already running is cancelled: the rows have changed since it started.
    if (cancel_) *cancel_ = true;
    cancel_ = std::make_shared<std::atomic_bool>(false);
    const quint64 id = ++fillId_;
    emit statusText(0, QStringLiteral("Searching for frames"));
    setBusy(true);
    // The old thumbnails are cleared before the worker starts, so the page is empty while the
    // search runs.
    bClearFramesClick();

    // The rows are read on the GUI thread; with no source set, the list is empty.
    const QStringList rows = rows_ ? rows_() : QStringList();
    const bool randomize = cbRandomizeVideos_->isChecked();
    const QString framesPath = loaders_->framesPath();
    auto table = std::make_shared<FrameSearch::UserFrameTable>(library_->snapshotsAr());
    const quint64 seed = seed_ ? *seed_ : FrameSearch::SeededRandom::NewSeed();
    auto* watcher = new QFutureWatcher<QList<FrameSearch::Found>>(this);
    // Only the newest fill calls setBusy(false). After a stale fill the buttons stay disabled
    // until the newest one ends.
    connect(watcher, &QFutureWatcher<QList<FrameSearch::Found>>::finished, this, [this, watcher, id] {
        watcher->deleteLater();
        if (id != fillId_) return; // a later fill took over
        const QList<FrameSearch::Found> found = watcher->result();
        showFound(found);
        setBusy(false);
        emit statusText(0, QStringLiteral("Ready"));
        emit filled(int(found.size()));
    });
    // Everything is captured by value. The inner lambda refers to the outer lambda's own copy of
    // framesPath, which lives as long as the run.
    watcher->setFuture(QtConcurrent::run([rows, randomize, framesPath, table, seed, cancel = cancel_] {
        return FrameSearch::CollectFramesPage(
            rows, randomize,
            [&framesPath](const QString& video) {
                QStringList frames = FrameFiles::ListFramesOfVideo(framesPath, video);
                FrameFiles::SortByFrameIndex(frames);
                return frames;
            },
            *table, seed, cancel.get());
    }));
}

void FramesPage::showFound(const QList<FrameSearch::Found>& found) {
    // Painting is held off during the bulk add, although addItem still places the items each time.
    fpFramesTab_->setUpdatesEnabled(false);
    const Library::SnapshotList* snapshots = library_ ? &library_->snapshotsAr() : nullptr;
    for (const FrameSearch::Found& f : found) {
        auto* frame = new TFrameX(fpFramesTab_, loaders_, f.path, f.snapshotIdx, f.hint, f.hint,
                                  kMediumPicture, kMediumPicture, QImage(), snapshots);
        // The size is set before addItem so the first layout uses the item's real size.
        frame->resize(kMediumPicture, kMediumHeight);
        // A thumbnail may change size when its picture arrives, so the panel places its items
        // again.
        connect(frame, &TFrameX::imageSet, fpFramesTab_, &FlowPanel::relayout);
        connect(frame, &TFrameX::clicked, this, [this](TFrameX* x) { emit frameClicked(x->frameFn()); });
        connect(frame, &TFrameX::doubleClicked, this,
                [this](TFrameX* x) { emit frameDoubleClicked(x->frameFn()); });
        connect(frame, &TFrameX::contextMenuRequested, this,
                [this](TFrameX* x, const QPoint& pos) { emit frameContextMenu(x->frameFn(), pos); });
        fpFramesTab_->addItem(frame);
    }
    fpFramesTab_->setUpdatesEnabled(true);
}

void FramesPage::bClearFramesClick() {
    // FlowPanel::clear deletes the thumbnails, so pointers from earlier frames() calls must not be
    // used after this.
    fpFramesTab_->clear();
}
