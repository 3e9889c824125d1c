#pragma once

#include <array>
#include <unordered_map>
#include <vector>

#include <QString>

#include "browse/LibraryColumns.h"

struct TVideoFile;

// The order of the text columns kept from one sort to the next (a refilter sorts again): each
// file's rank among the texts last sorted, checked against the text it was made from. While
// every row's text is unchanged a sort compares integers; otherwise the ranks are made again
// from collation keys.
class SortKeyCache {
public:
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

// The 100-ns tick of a day-count date-time (the date column's key).
qint64 DateTicks(double dateTimeDays);

} // namespace LibrarySorter
