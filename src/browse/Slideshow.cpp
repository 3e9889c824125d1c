/*
 * Builds the slideshow's three orders of frame paths and keeps the index of the frame on screen.
 * Collect gathers each row's frames, through a lister or from ready lists, into the plain list.
 * From that list it derives a shuffled copy and a copy grouped by row with the rows shuffled, all
 * drawn from one SeededRandom. Slideshow holds those Lists and lastFrameId_: showSlide and tick
 * move the index within count(), and the video steps scan the walked list for where the video name
 * changes. setLists and clear both reset the index to -1.
 */
#include "browse/Slideshow.h"

#include <utility>
#include <vector>

#include "library/FrameFiles.h"
#include "library/Library.h"

namespace SlideshowCore {

Lists Collect(const QStringList& videoNames, const FrameLister& framesOf, quint64 seed,
              const std::atomic_bool* cancel) {
    QList<QStringList> perRow;
    perRow.reserve(videoNames.size());
    for (const QString& name : videoNames) {
        // Cancelling stops the listing early; the second Collect then sees the flag and returns an
        // empty result marked cancelled.
        if (cancel && cancel->load(std::memory_order_relaxed)) break;
        perRow << framesOf(name);
    }
    return Collect(perRow, seed, cancel);
}

Lists Collect(const QList<QStringList>& framesPerRow, quint64 seed, const std::atomic_bool* cancel) {
    Lists out;
    // Cancellation is checked only here, once before building; a flag set later does not stop the
    // shuffles.
    if (cancel && cancel->load(std::memory_order_relaxed)) {
        out.cancelled = true;
        return out;
    }
    // Each row's frames as a run [start, end) of the plain list.
    std::vector<std::pair<qsizetype, qsizetype>> runs;
    runs.reserve(size_t(framesPerRow.size()));
    // Summing first lets plain reserve its whole size once.
    qsizetype total = 0;
    for (const QStringList& frames : framesPerRow)
        total += frames.size();
    out.plain.reserve(total);
    for (const QStringList& frames : framesPerRow) {
        // Empty rows get no run, so the row shuffle below only moves rows that have frames.
        if (frames.isEmpty()) continue;
        runs.emplace_back(out.plain.size(), out.plain.size() + frames.size());
        out.plain += frames;
    }
    // With no frames, random and randomVideo stay empty too and no random numbers are drawn.
    if (out.plain.isEmpty()) return out;

    FrameSearch::SeededRandom random(seed);
    // A uniformly random permutation (Fisher-Yates from the end).
    out.random = out.plain;
    // Example with 3 paths: i=2 swaps with below(3) in 0..2, then i=1 swaps with below(2); index 0
    // takes whatever is left.
    for (qsizetype i = out.random.size() - 1; i > 0; --i)
        out.random.swapItemsAt(i, random.below(i + 1));
    // The rows in a random order, each row's frames in their own order.
    for (size_t i = runs.size(); i > 1; --i)
        std::swap(runs[i - 1], runs[size_t(random.below(qsizetype(i)))]);
    // Copying each run in turn keeps a row's frames together and in frame order.
    out.randomVideo.reserve(out.plain.size());
    for (const auto& [start, end] : runs)
        for (qsizetype k = start; k < end; ++k)
            out.randomVideo << out.plain[k];
    return out;
}

void Slideshow::setLists(Lists lists) {
    lists_ = std::move(lists);
    // -1 means nothing is shown yet, so the first forward tick goes to index 0.
    lastFrameId_ = -1;
}

void Slideshow::clear() {
    lists_ = Lists();
    lastFrameId_ = -1;
}

int Slideshow::showSlide(int index) {
    if (isEmpty()) {
        // When empty, the requested index is stored unclamped, and -1 tells the caller nothing is
        // shown.
        lastFrameId_ = index;
        return -1;
    }
    // Kept clamped, so a step past an end and one step back shows the frame before the end.
    lastFrameId_ = std::clamp(index, 0, count() - 1);
    return lastFrameId_;
}

QString Slideshow::pathAt(int index, Order order) const {
    // Any order other than the two random ones reads the plain list; value() gives an empty string
    // for an index out of range.
    const QStringList& list = order == Order::RandomVideo    ? lists_.randomVideo
                              : order == Order::RandomFrames ? lists_.random
                                                             : lists_.plain;
    return list.value(index);
}

Tick Slideshow::tick(bool backward) {
    Tick t;
    const int index = lastFrameId_ + (backward ? -1 : 1);
    // Past the end: stay on the last frame and pause. With empty lists count() is 0, so a forward
    // tick from -1 gives index 0, lands here and leaves lastFrameId_ at -1.
    if (index >= count()) {
        lastFrameId_ = count() - 1;
        t.pause = true;
    } else if (index < 0) {
        // Backward from frame 0 gives -1: hold frame 0, or -1 when empty, and pause.
        lastFrameId_ = isEmpty() ? -1 : 0;
        t.pause = true;
    } else {
        t.show = true;
        t.index = showSlide(index);
    }
    // A paused tick reports the frame that stays on screen.
    if (t.pause) t.index = lastFrameId_;
    return t;
}

const QStringList& Slideshow::walked(Order order) const {
    // RandomFrames walks the plain list here, unlike pathAt, so steps by video use plain order for
    // it.
    return order == Order::RandomVideo ? lists_.randomVideo : lists_.plain;
}

namespace {
QString videoOf(const QStringList& list, int i) {
    return FrameFiles::VideoNameOfFrame(Library::FileNamePart(list[i]));
}
} // namespace

int Slideshow::nextVideoIndex(Order order) const {
    const QStringList& list = walked(order);
    // An index outside this list, e.g. after clear, gives -1 rather than reading out of range.
    if (lastFrameId_ < 0 || lastFrameId_ >= list.size()) return -1;
    const QString v = videoOf(list, lastFrameId_);
    // Example: videos A,A,B,B with frame 1 on screen give 2, the first B.
    for (int i = lastFrameId_ + 1; i < list.size(); ++i)
        if (videoOf(list, i) != v) return i;
    return -1;
}

int Slideshow::previousVideoIndex(Order order) const {
    const QStringList& list = walked(order);
    if (lastFrameId_ < 0 || lastFrameId_ >= list.size()) return -1;
    const QString v = videoOf(list, lastFrameId_);
    int i = lastFrameId_;
    // Example with A,A,B,B,C and frame 4 (C) on screen: this loop stops at 3 (B), the next walks
    // back to 2, the first frame of B. From frame 3 (B) it stops at 1 (A), then walks back to 0.
    while (i > 0 && videoOf(list, i) == v)
        --i;
    if (videoOf(list, i) == v) return 0; // reached the start inside the current video
    const QString w = videoOf(list, i);
    while (i > 0 && videoOf(list, i - 1) == w)
        --i;
    return i;
}

QString Slideshow::CounterText(int index, int count) {
    // index is zero-based, so one is added for display.
    return QStringLiteral("Frame: %1 of %2").arg(index + 1).arg(count);
}

} // namespace SlideshowCore
