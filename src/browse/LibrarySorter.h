#pragma once

#include <array>
#include <unordered_map>
#include <vector>

#include <QLocale>
#include <QString>

#include "browse/LibraryColumns.h"

struct TVideoFile;

// The order of the text columns kept from one sort to the next (a refilter sorts again): each
// file's rank among the texts last sorted, checked against the text it was made from. While
// every row's text is unchanged a sort compares integers; otherwise the ranks are made again
// from collation keys.
class SortKeyCache;

namespace LibrarySorter {
// A text column's texts copied on the window thread, so that a worker can rank them while the
// window goes on (the copies share the records' text buffers).
struct TextSnapshot {
    LibraryColumn column = LibraryColumn::Filename;
    QLocale locale;
    std::vector<std::pair<const TVideoFile*, QString>> texts;
};
} // namespace LibrarySorter

class SortKeyCache {
public:
    // Whether the column has ranks for the current locale (they may still be for other files).
    bool has(LibraryColumn column) const;
    // Stores ranks made from a snapshot (LibrarySorter::RankSnapshot).
    void store(const LibrarySorter::TextSnapshot& snapshot, const std::vector<qint64>& ranks);
    // Ranks of texts (equal texts, equal ranks) for the files, or false when one is missing or
    // its text changed.
    bool ranks(LibraryColumn column, const std::vector<std::pair<const TVideoFile*, const QString*>>& texts,
               const QString& localeName, std::vector<qint64>* out) const;
    // Replaces the column's ranks.
    void store(LibraryColumn column, const std::vector<std::pair<const TVideoFile*, const QString*>>& texts,
               const std::vector<qint64>& ranks, const QString& localeName);
    void clear();

private:
    struct Entry {
        QString text;
        qint64 rank;
    };
    std::array<std::unordered_map<const TVideoFile*, Entry>, LibraryColumns::kCount> entries_;
    std::array<QString, LibraryColumns::kCount> locales_;
};

// Sorts the library view's rows by one column. Ascending (the first click) is the column's
// natural order: names A to Z, the largest, best, longest and newest first, starred first.
// Each row's key is computed once per sort (collation keys for texts), so a sort of 100,000
// rows compares keys, not texts. Rows whose Tags or URL is empty, and rows without a video
// for the columns that read it, sort after the others in both directions. Equal keys keep
// the library's file order, so the result does not depend on the previous order.
namespace LibrarySorter {

// cache (may be null) keeps the text columns' collation keys between sorts.
void Sort(std::vector<TVideoFile*>& rows, LibraryColumn column, bool descending,
          SortKeyCache* cache = nullptr);

// Whether the column's natural order (the first click) puts the smallest value first: true for
// the text columns (A to Z), false for the number columns and the star (largest or starred first).
bool NaturalOrderIsAscending(LibraryColumn column);

// The column's texts of these files (window thread), and their ranks (any thread; the work a
// first sort of the column would do on the window thread). Storing them in the view's cache
// ahead of the first click lets that click compare integers.
TextSnapshot SnapshotTexts(LibraryColumn column, const std::vector<const TVideoFile*>& files);
std::vector<qint64> RankSnapshot(const TextSnapshot& snapshot);

// The 100-ns tick of a day-count date-time (the date column's key).
qint64 DateTicks(double dateTimeDays);

} // namespace LibrarySorter
