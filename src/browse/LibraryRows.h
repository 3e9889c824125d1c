#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <QHash>
#include <QSet>
#include <QString>

#include "browse/LibraryColumns.h"
#include "browse/LibrarySearch.h"
#include "browse/LibrarySorter.h"

class Library;
struct TVideoFile;

// The rows of the library view (`LvItems`) with their sort state: the filter pass, the sort
// by the clicked column, and the row look-ups the selection needs. No widgets: the table model
// shows row i as element i, and the CLI `list` prints the same rows.
class LibraryRows {
public:
    const std::vector<TVideoFile*>& rows() const { return rows_; }
    int count() const { return int(rows_.size()); }
    TVideoFile* at(int row) const { return row >= 0 && row < count() ? rows_[size_t(row)] : nullptr; }

    // The column last clicked (none at start: rows keep the library's order) and its direction.
    std::optional<LibraryColumn> sortColumn() const { return sortColumn_; }
    bool sortDescending() const { return sortDescending_; }
    void setSort(std::optional<LibraryColumn> column, bool descending);

    // The header click: the same column flips the direction, another column sorts ascending.
    // Sorts the rows.
    void columnClicked(LibraryColumn column);

    // The filter pass, then the sort when a sort column is set. Returns false while the
    // library's files are not matched yet (the rows stay as they were).
    bool refilter(const Library& library, const LibraryFilterOptions& options);
    // Sorts by the current sort column (nothing without one).
    void sort();

    // Appends a file (a file shown in the library that the filter had left out).
    void append(TVideoFile* file);
    // Row of the file, -1 when it is not listed.
    int indexOf(const TVideoFile* file) const;

    // The rows whose file is in the set, as runs of consecutive rows (first, last), in order.
    std::vector<std::pair<int, int>> rowRanges(const QSet<const TVideoFile*>& files) const;

    // The text columns' ranks kept between sorts (filled ahead of a first sort by the view).
    SortKeyCache& sortKeys() { return sortKeys_; }
    const SortKeyCache& sortKeys() const { return sortKeys_; }

    // "1,234 videos".
    static QString CountText(qsizetype count);

private:
    std::vector<TVideoFile*> rows_;
    SortKeyCache sortKeys_;
    std::optional<LibraryColumn> sortColumn_;
    bool sortDescending_ = false;
};
