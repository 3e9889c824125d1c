/*
 * LibraryRows holds the visible file pointers together with the sort column and direction.
 * refilter rebuilds the rows through LibraryFilter and re-sorts them, and columnClicked changes
 * the sort and re-sorts. setSort and append only record state and leave the order as it is.
 */
#include "browse/LibraryRows.h"

#include "browse/LibrarySorter.h"
#include "library/Records.h"
#include "util/Formats.h"

void LibraryRows::setSort(std::optional<LibraryColumn> column, bool descending) {
    sortColumn_ = column;
    // Without a column the direction is reset to ascending.
    sortDescending_ = column ? descending : false;
}

void LibraryRows::columnClicked(LibraryColumn column) {
    // Clicking the sorted column flips the direction; another column starts ascending.
    if (sortColumn_ == column) {
        sortDescending_ = !sortDescending_;
    } else {
        sortColumn_ = column;
        sortDescending_ = false;
    }
    sort();
}

bool LibraryRows::refilter(const Library& library, const LibraryFilterOptions& options) {
    if (!LibraryFilter::FilterRows(library, options, &rows_)) return false;
    sort();
    return true;
}

void LibraryRows::sort() {
    if (sortColumn_) LibrarySorter::Sort(rows_, *sortColumn_, sortDescending_, &sortKeys_);
}

void LibraryRows::append(TVideoFile* file) {
    rows_.push_back(file);
}

int LibraryRows::indexOf(const TVideoFile* file) const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i] == file) return int(i);
    return -1;
}

std::vector<std::pair<int, int>> LibraryRows::rowRanges(const QSet<const TVideoFile*>& files) const {
    // Returns inclusive runs of consecutive rows found in files: rows 2, 3 and 5 give (2,3) and
    // (5,5).
    std::vector<std::pair<int, int>> ranges;
    if (files.isEmpty()) return ranges;
    int start = -1;
    for (int i = 0; i < count(); ++i) {
        if (files.contains(rows_[size_t(i)])) {
            if (start < 0) start = i;
        } else if (start >= 0) {
            ranges.emplace_back(start, i - 1);
            start = -1;
        }
    }
    if (start >= 0) ranges.emplace_back(start, count() - 1);
    return ranges;
}

QString LibraryRows::CountText(qsizetype count) {
    return Formats::FormatCount(count) + QStringLiteral(" videos");
}
