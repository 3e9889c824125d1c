#pragma once

#include <atomic>
#include <functional>

#include <QString>
#include <QStringList>

#include "browse/FrameSearch.h"

// The slideshow without widgets: collecting the listed videos' frames into the three orders,
// and the index rules of showing, ticking and stepping by frame or by video. The page holds
// one Slideshow and its timer; collecting runs on a worker (CollectSlideshow takes no
// library, only names and a frame lister).
namespace SlideshowCore {

// The frames of the listed videos in three orders of the same paths: list order (each row's
// frames in frame order), one random permutation of them, and grouped by row with the rows
// in a random order.
struct Lists {
    QStringList plain;       // slideshowFramesSl
    QStringList random;      // slideshowFramesRandomSl
    QStringList randomVideo; // slideshowFramesRandomVSl
    bool cancelled = false;
};

using FrameLister = std::function<QStringList(const QString& videoName)>;

// videoNames: the listed rows' file names, in row order (a name listed twice counts twice).
Lists Collect(const QStringList& videoNames, const FrameLister& framesOf, quint64 seed,
              const std::atomic_bool* cancel = nullptr);
// The same from each row's frames, already listed (FrameFiles::ListFramesOfVideosSorted).
Lists Collect(const QList<QStringList>& framesPerRow, quint64 seed, const std::atomic_bool* cancel = nullptr);

enum class Order { Plain, RandomFrames, RandomVideo };

// What the clock asks for at a tick.
struct Tick {
    bool show = false;  // show the frame at index and run the clock again
    bool pause = false; // an end was reached: pause (the end frame stays on screen)
    int index = -1;
};

class Slideshow {
public:
    void setLists(Lists lists);
    // The library was filtered again: the next Start collects anew.
    void clear();
    bool isEmpty() const { return lists_.plain.isEmpty(); }
    int count() const { return int(lists_.plain.size()); }
    const Lists& lists() const { return lists_; }

    // slideshowLastFrameId: the frame on screen, -1 after collecting.
    int lastFrameId() const { return lastFrameId_; }

    // ShowSlide: the index clamped into the list (kept as the frame on screen); -1 when the
    // lists are empty (nothing shown).
    int showSlide(int index);
    // The path at a (valid) index in the order of the checked box.
    QString pathAt(int index, Order order) const;

    // One tick of the clock: forward (+1) or backward (-1) from the frame on screen.
    Tick tick(bool backward);

    // The first frame of the next / previous video in the list walked (RandomVideo's list for
    // Order::RandomVideo, the plain list otherwise); -1 when nothing happens.
    int nextVideoIndex(Order order) const;
    int previousVideoIndex(Order order) const;

    // "Frame: 3 of 30" for index 2.
    static QString CounterText(int index, int count);

private:
    const QStringList& walked(Order order) const;

    Lists lists_;
    int lastFrameId_ = -1;
};

} // namespace SlideshowCore
