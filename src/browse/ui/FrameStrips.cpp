/*
 * Builds three tabs, each a scroll area holding a plain content widget on which TFrameX thumbnails
 * sit in one row, and keeps a list of thumbnails for each strip. The public calls number the
 * strips 1 to 3, and the arrays store strip n at index n-1. AddFrameToStrip places each thumbnail
 * right of the last one and widens the content, and the thumbnail's imageSet signal measures the
 * width again. Clicks, double clicks and context menus on a thumbnail are sent on as signals
 * carrying its frame file name. ShowSelectedVideoFrames fills strip 2 and is guarded by a flag
 * against being entered twice.
 */
#include "browse/ui/FrameStrips.h"

#include <cstdlib>

#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include "browse/ui/TFrameX.h"
#include "browse/ui/ThumbnailLoaders.h"
#include "library/FrameFiles.h"
#include "library/Library.h"
#include "util/Messages.h"

namespace {
const QList<TFrameX*> kNoFrames;
constexpr int kGap = 3;
} // namespace

FrameStrips::FrameStrips(ThumbnailLoaders* loaders, QWidget* parent) : QTabWidget(parent), loaders_(loaders) {
    setObjectName(QStringLiteral("pcFrames"));
    const char* names[] = {"sbFramesLoadedVideo", "sbFramesSelectedVideo", "sbFramesSearchResults"};
    const char* captions[] = {"Loaded Video", "Selected Video", "Search Results"};
    for (int i = 0; i < 3; ++i) {
        auto* area = new QScrollArea(this);
        area->setObjectName(QString::fromLatin1(names[i]));
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // With widgetResizable off, the content keeps the width that updateContentWidth gives it,
        // so the horizontal bar can scroll it.
        area->setWidgetResizable(false);
        auto* content = new QWidget;
        content->setAutoFillBackground(true);
        QPalette p = content->palette();
        p.setColor(QPalette::Window, QColor(0xCA, 0xE4, 0xFF));
        content->setPalette(p);
        content->resize(10, TFrameX::kDefaultHeight);
        area->setWidget(content);
        area->setAutoFillBackground(true);
        area->setPalette(p);
        // The filter sits on the viewport, because that is where wheel events over a strip arrive.
        area->viewport()->installEventFilter(this);
        strips_[size_t(i)] = area;
        addTab(area, QString::fromLatin1(captions[i]));
    }
    setMinimumHeight(TFrameX::kDefaultHeight + 50);
}

FrameStrips::~FrameStrips() {
    // Each strip's thumbnails are deleted through ClearFrameList, the same path used when a strip
    // is refilled.
    for (int n = 1; n <= 3; ++n)
        ClearFrameList(n);
}

bool FrameStrips::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        for (QScrollArea* area : strips_) {
            if (watched != area->viewport()) continue;
            const QPoint delta = static_cast<QWheelEvent*>(event)->angleDelta();
            // A sideways wheel is left to the scroll area, which already scrolls by it.
            if (delta.y() == 0 || std::abs(delta.x()) > std::abs(delta.y())) break;
            QScrollBar* bar = area->horizontalScrollBar();
            bar->setValue(bar->value() - delta.y());
            return true;
        }
    }
    return QTabWidget::eventFilter(watched, event);
}

QScrollArea* FrameStrips::strip(int n) const {
    // Any n outside 1 to 3 gives nullptr.
    return n >= 1 && n <= 3 ? strips_[size_t(n - 1)] : nullptr;
}

const QList<TFrameX*>& FrameStrips::frameXList(int n) const {
    return n >= 1 && n <= 3 ? frameXLists_[size_t(n - 1)] : kNoFrames;
}

bool FrameStrips::AddFrameToStrip(int n, const QString& frameFn, const QString& label, const QString& hint,
                                  const QImage& reuseImage, int snapshotIdx) {
    // An out-of-range n shows a message and returns true, so callers that stop on false keep
    // going.
    if (n < 1 || n > 3) {
        Messages::ShowInfo(QStringLiteral("Invalid mode"));
        return true;
    }
    QList<TFrameX*>& list = frameXLists_[size_t(n - 1)];
    // False is returned only for a full strip, once it holds kMaxPerStrip (101) thumbnails.
    if (list.size() >= kMaxPerStrip) return false;
    QWidget* content = strips_[size_t(n - 1)]->widget();
    const Library::SnapshotList* snapshots = library_ ? &library_->snapshotsAr() : nullptr;
    auto* frame =
        new TFrameX(content, loaders_, frameFn, snapshotIdx, hint, label, 0, 0, reuseImage, snapshots);
    // Placed after the last one (thumbnails may have changed width when their picture came).
    const int left = list.isEmpty() ? 0 : list.last()->geometry().right() + 1 + kGap;
    frame->move(left, 0);
    frame->show();
    list << frame;
    // When the picture arrives, the thumbnail may change width, so the content width is measured
    // again.
    connect(frame, &TFrameX::imageSet, this, [this, n] { updateContentWidth(n); });
    connect(frame, &TFrameX::clicked, this, [this](TFrameX* f) { emit frameClicked(f->frameFn()); });
    connect(frame, &TFrameX::doubleClicked, this,
            [this](TFrameX* f) { emit frameDoubleClicked(f->frameFn()); });
    connect(frame, &TFrameX::contextMenuRequested, this,
            [this](TFrameX* f, const QPoint& pos) { emit frameContextMenu(f->frameFn(), pos); });
    updateContentWidth(n);
    return true;
}

void FrameStrips::updateContentWidth(int n) {
    QWidget* content = strips_[size_t(n - 1)]->widget();
    // The content is at least 10 wide, the same width a cleared strip gets.
    int right = 10;
    for (const TFrameX* f : frameXLists_[size_t(n - 1)])
        right = std::max(right, f->geometry().right() + 1 + kGap);
    content->resize(right, TFrameX::kDefaultHeight);
}

void FrameStrips::ClearFrameList(int n) {
    if (n < 1 || n > 3) return;
    QList<TFrameX*>& list = frameXLists_[size_t(n - 1)];
    QWidget* content = strips_[size_t(n - 1)]->widget();
    content->setUpdatesEnabled(false);
    // The list is emptied before the deletes, so no handler run during them sees thumbnails being
    // freed.
    const QList<TFrameX*> frames = std::exchange(list, {});
    for (TFrameX* f : frames)
        delete f; // removes its queued item first
    content->setUpdatesEnabled(true);
    // The content shrinks back to its empty size and the strip scrolls to its start.
    content->resize(10, TFrameX::kDefaultHeight);
    strips_[size_t(n - 1)]->horizontalScrollBar()->setValue(0);
}

void FrameStrips::ShowSelectedVideoFrames(const QString& videoFn) {
    // A call made while a fill is already running shows a message and returns without touching the
    // strip.
    if (flagLoadingSelectedFrames_) {
        Messages::ShowInfo(QStringLiteral("error: flag_loading_frames is set"));
        return;
    }
    flagLoadingSelectedFrames_ = true;
    emit statusText(0, QString());
    emit statusText(1, QStringLiteral("Searching for video frames"));
    try {
        ClearFrameList(2);
        setCurrentIndex(1);
        const QString name = QFileInfo(videoFn).fileName();
        // The path is noted before the loop. The loop stops as soon as the source gives a
        // different path, so a fill that has gone stale ends early.
        const QString remembered = selectedVideoFn_ ? selectedVideoFn_() : QString();
        // Frames are listed only when a library and loaders are set and the library finds a video
        // file by this name.
        if (library_ && loaders_ && !name.isEmpty() && library_->FindVideoFileByName(name)) {
            QStringList frames = FrameFiles::ListFramesOfVideo(loaders_->framesPath(), name);
            FrameFiles::SortByFrameIndex(frames);
            const Library::SnapshotList& snapshots = library_->snapshotsAr();
            for (const QString& path : frames) {
                // The snapshot index and the hint come from the library's snapshot list, and the
                // same hint text is used as both label and hint.
                const int index = FrameFiles::FindUserFrame(snapshots, path);
                const QString hint = FrameFiles::UserFrameHint(snapshots, path, index);
                if (!AddFrameToStrip(2, path, hint, hint, QImage(), index)) {
                    Messages::ShowInfo(QStringLiteral("Could not add frame ") + path);
                    break;
                }
                if (selectedVideoFn_ && selectedVideoFn_() != remembered) break;
            }
        }
    } catch (...) {
        // The flag and the status are restored below whatever happened.
    }
    // The guard flag and both status panels are reset on every path out of the try block.
    flagLoadingSelectedFrames_ = false;
    emit statusText(0, QStringLiteral("Ready"));
    emit statusText(1, QString());
}
