#include "browse/LibrarySorter.h"

#include <algorithm>

#include <QCollator>
#include <QCollatorSortKey>

#include "library/Records.h"
#include "util/Formats.h"

namespace LibrarySorter {

namespace {

struct Keyed {
    TVideoFile* file;
    int group;       // 0 normal; 1 empty text (last); 2 no video (after those)
    qint64 number;   // numeric key, or the index of the collation key
    qsizetype order; // library file order, the tie-breaker
};

bool isTextColumn(LibraryColumn c) {
    return c == LibraryColumn::Filename || c == LibraryColumn::Path || c == LibraryColumn::Tags ||
           c == LibraryColumn::Url;
}

bool readsEntry(LibraryColumn c) {
    return c == LibraryColumn::Star || c == LibraryColumn::Rating || c == LibraryColumn::Dimensions ||
           c == LibraryColumn::Length || c == LibraryColumn::Tags || c == LibraryColumn::Url;
}

const QString& textOf(LibraryColumn c, const TVideoFile& f) {
    static const QString empty;
    switch (c) {
    case LibraryColumn::Filename:
        return f.FileName;
    case LibraryColumn::Path:
        return f.Path;
    case LibraryColumn::Tags:
        return f.VideoEntryIdx ? f.VideoEntryIdx->Keywords : empty;
    case LibraryColumn::Url:
        return f.VideoEntryIdx ? f.VideoEntryIdx->Url : empty;
    default:
        return empty;
    }
}

// Ascending keys: smaller first, so "largest first" columns store the negated value.
qint64 numberOf(LibraryColumn c, const TVideoFile& f) {
    const TVideoEntry* e = f.VideoEntryIdx;
    switch (c) {
    case LibraryColumn::Star:
        return e->Starred ? 0 : 1;
    case LibraryColumn::Size:
        return -f.Size;
    case LibraryColumn::Rating:
        return -qint64(e->Rating);
    case LibraryColumn::Dimensions:
        return -(qint64(e->VideoWidth) + qint64(e->VideoHeight));
    case LibraryColumn::Length:
        return -LibraryColumns::LengthSeconds(e->VideoLength_hhmmss);
    case LibraryColumn::DateModified:
        return -DateTicks(f.DateM);
    default:
        return 0;
    }
}

} // namespace

qint64 DateTicks(double dateTimeDays) {
    return Formats::DaysToTicks(dateTimeDays);
}

void Sort(std::vector<TVideoFile*>& rows, LibraryColumn column, bool descending) {
    if (int(column) < 0 || int(column) >= LibraryColumns::kCount) return;
    std::vector<Keyed> keyed;
    keyed.reserve(rows.size());
    std::vector<QCollatorSortKey> textKeys;
    const bool text = isTextColumn(column);
    const bool entryNeeded = readsEntry(column);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // In the C locale Qt's collation keys ignore the case setting: fold the texts first.
    const bool foldFirst = collator.locale().language() == QLocale::C;
    if (text) textKeys.reserve(rows.size());

    for (TVideoFile* f : rows) {
        Keyed k{f, 0, 0, f->ListIndex};
        if (entryNeeded && !f->VideoEntryIdx) {
            k.group = 2;
        } else if (text) {
            const QString& s = textOf(column, *f);
            if (s.isEmpty() && (column == LibraryColumn::Tags || column == LibraryColumn::Url)) {
                k.group = 1;
            } else {
                k.number = qint64(textKeys.size());
                textKeys.push_back(collator.sortKey(foldFirst ? s.toCaseFolded() : s));
            }
        } else {
            k.number = numberOf(column, *f);
        }
        keyed.push_back(k);
    }

    auto primary = [&](const Keyed& a, const Keyed& b) -> int {
        if (text) return textKeys[size_t(a.number)].compare(textKeys[size_t(b.number)]);
        return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    };
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.group != b.group) return a.group < b.group;
        if (a.group == 0) {
            int c = primary(a, b);
            if (descending) c = -c;
            if (c != 0) return c < 0;
        }
        return a.order < b.order;
    });
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = keyed[i].file;
}

} // namespace LibrarySorter
