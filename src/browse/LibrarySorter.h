#pragma once

#include <vector>

#include "browse/LibraryColumns.h"

struct TVideoFile;

// Sorts the library view's rows by one column. Ascending (the first click) is the column's
// natural order: names A to Z, the largest, best, longest and newest first, starred first.
// Each row's key is computed once per sort (collation keys for texts), so a sort of 100,000
// rows compares keys, not texts. Rows whose Tags or URL is empty, and rows without a video
// for the columns that read it, sort after the others in both directions. Equal keys keep
// the library's file order, so the result does not depend on the previous order.
namespace LibrarySorter {

void Sort(std::vector<TVideoFile*>& rows, LibraryColumn column, bool descending);

// The 100-ns tick of a day-count date-time (the date column's key).
qint64 DateTicks(double dateTimeDays);

} // namespace LibrarySorter
