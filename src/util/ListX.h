#pragma once

#include <algorithm>
#include <vector>

#include <QMutex>

// A list with its own re-entrant lock for queues shared between threads (the thumbnail loader
// queues). Callers bracket every shared access with LockList/UnlockList; LockAndAdd does both.
template <typename T> class TListX {
public:
    std::vector<T>& LockList() {
        cs_.lock();
        return items_;
    }
    void UnlockList() { cs_.unlock(); }

    void LockAndAdd(T item) {
        QMutexLocker l(&cs_);
        items_.push_back(std::move(item));
    }

    // Neither sort takes the lock; the order of equal items is not kept.
    template <typename Less> void Sort(Less less) { std::sort(items_.begin(), items_.end(), less); }
    template <typename Less> void SortX(Less less) { Sort(less); }

    // Unlocked access for the thread that holds the lock.
    std::vector<T>& Items() { return items_; }

private:
    QRecursiveMutex cs_;
    std::vector<T> items_;
};
