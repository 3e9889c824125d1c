/*
 * Builds one integer key per row and sorts the library rows by it. Number columns get their key
 * from numberOf; text columns get a dense rank from rankTexts, which makes collation keys, or from
 * SortKeyCache when every file's text is unchanged since the column's last store. SnapshotTexts
 * followed by RankSnapshot does the same ranking ahead of time, so that SortKeyCache::store can
 * fill the cache before the first click. Sort then orders rows by group, then key, then library
 * file order.
 */
#include "browse/LibrarySorter.h"

#include <algorithm>
#include <optional>
#include <thread>
#include <unordered_map>

#include <QCollator>
#include <QCollatorSortKey>

#include "library/Records.h"
#include "util/Formats.h"

namespace LibrarySorter {

namespace {

// One row's sort record; only number and order are compared, and only within group 0 is number
// looked at.
struct Keyed {
    TVideoFile* file;
    int group;       // 0 normal; 1 empty text (last); 2 no video (after those)
    qint64 number;   // numeric key, or the text's rank by collation
    qsizetype order; // library file order, the tie-breaker
};

bool isTextColumn(LibraryColumn c) {
    return c == LibraryColumn::Filename || c == LibraryColumn::Path || c == LibraryColumn::Tags ||
           c == LibraryColumn::Url;
}

// Columns whose value lives in the video entry; a row without one goes to group 2 instead of
// calling textOf or numberOf.
bool readsEntry(LibraryColumn c) {
    return c == LibraryColumn::Star || c == LibraryColumn::Rating || c == LibraryColumn::Dimensions ||
           c == LibraryColumn::Length || c == LibraryColumn::Tags || c == LibraryColumn::Url;
}

// Returns a reference, so the rank cache and snapshots can point at the record's own string; the
// function-static empty string stays alive for rows without a video.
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
    // Can be null; Sort only reaches the entry cases after readsEntry has sent rows without a
    // video to group 2, and Size and DateModified do not read it.
    const TVideoEntry* e = f.VideoEntryIdx;
    switch (c) {
    case LibraryColumn::Star:
        // Starred gives 0, so starred rows come first in the ascending order.
        return e->Starred ? 0 : 1;
    case LibraryColumn::Size:
        return -f.Size;
    case LibraryColumn::Rating:
        return -qint64(e->Rating);
    case LibraryColumn::Dimensions:
        // Width plus height, negated: 1920 x 1080 gives -3000 and 1280 x 720 gives -2000, so the
        // larger picture sorts first.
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

} // namespace LibrarySorter

bool SortKeyCache::ranks(LibraryColumn column,
                         const std::vector<std::pair<const TVideoFile*, const QString*>>& texts,
                         const QString& localeName, std::vector<qint64>* out) const {
    const size_t c = size_t(column);
    // Ranks made under another collation order are useless, so any locale change sends Sort back
    // to rankTexts.
    if (locales_[c] != localeName) return false;
    const auto& map = entries_[c];
    out->clear();
    out->reserve(texts.size());
    for (const auto& [file, text] : texts) {
        const auto it = map.find(file);
        // A single missing file or edited text rejects the whole set; out may then be half filled,
        // and Sort overwrites it with fresh ranks.
        if (it == map.end() || it->second.text != *text) return false;
        out->push_back(it->second.rank);
    }
    return true;
}

void SortKeyCache::store(LibraryColumn column,
                         const std::vector<std::pair<const TVideoFile*, const QString*>>& texts,
                         const std::vector<qint64>& ranks, const QString& localeName) {
    const size_t c = size_t(column);
    auto& map = entries_[c];
    // Only the last sorted set is kept per column, so a smaller refilter followed by a wider one
    // misses the files that were left out.
    map.clear();
    map.reserve(texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        map.emplace(texts[i].first, Entry{*texts[i].second, ranks[i]});
    locales_[c] = localeName;
}

bool SortKeyCache::has(LibraryColumn column) const {
    const size_t c = size_t(column);
    // Compares with the default locale's collation at call time; whether the stored files match
    // the current rows is left to ranks().
    return !entries_[c].empty() && locales_[c] == QLocale().collation().name();
}

// Points into the snapshot's own strings; store copies each text into its Entry, so the snapshot
// may be dropped afterwards.
void SortKeyCache::store(const LibrarySorter::TextSnapshot& snapshot, const std::vector<qint64>& ranks) {
    std::vector<std::pair<const TVideoFile*, const QString*>> texts;
    texts.reserve(snapshot.texts.size());
    for (const auto& [file, text] : snapshot.texts)
        texts.emplace_back(file, &text);
    store(snapshot.column, texts, ranks, snapshot.locale.name());
}

void SortKeyCache::clear() {
    for (auto& map : entries_)
        map.clear();
    for (auto& l : locales_)
        l.clear();
}

namespace {

// Ranks of the texts by collation keys: equal keys share a rank. With sharedTexts (a folder's
// text is one buffer for all its files) a key is made once per distinct buffer, which costs a
// pointer look-up per row instead of a collation key; texts that are all distinct skip that.
std::vector<qint64> rankTexts(const std::vector<std::pair<const TVideoFile*, const QString*>>& texts,
                              const QCollator& collator, bool fold, bool sharedTexts) {
    struct BufferHash {
        size_t operator()(const std::pair<const QChar*, qsizetype>& b) const {
            return std::hash<const void*>()(b.first) ^ size_t(b.second);
        }
    };
    // Maps a text buffer (data pointer and length) to its slot in distinct; two QStrings sharing
    // one buffer map to the same slot.
    std::unordered_map<std::pair<const QChar*, qsizetype>, size_t, BufferHash> slotOfBuffer;
    std::vector<size_t> slotOfText(texts.size());
    std::vector<const QString*> distinct;
    for (size_t i = 0; i < texts.size(); ++i) {
        const QString* t = texts[i].second;
        if (!sharedTexts) {
            slotOfText[i] = distinct.size();
            distinct.push_back(t);
            continue;
        }
        // Equal texts in separate buffers still get separate slots; they end with the same rank
        // because their keys compare equal below.
        const auto [it, added] = slotOfBuffer.try_emplace({t->constData(), t->size()}, distinct.size());
        if (added) distinct.push_back(t);
        slotOfText[i] = it->second;
    }
    // Keys are made and sorted in two halves at once (a collator of its own for the other
    // thread), then merged: making the keys is most of a first sort by name.
    const size_t n = distinct.size();
    std::vector<std::optional<QCollatorSortKey>> keys(n);
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = i;
    // Compares slots, not texts: order is a permutation of slot numbers sorted by their keys.
    const auto less = [&keys](size_t a, size_t b) { return keys[a]->compare(*keys[b]) < 0; };
    const auto keyAndSort = [&](const QCollator& c, size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            keys[i].emplace(c.sortKey(fold ? distinct[i]->toCaseFolded() : *distinct[i]));
        std::sort(order.begin() + qsizetype(from), order.begin() + qsizetype(to), less);
    };
    // Below 20,000 distinct texts, or on one core, half equals n and the caller's thread does all
    // the work.
    const size_t half = n >= 20000 && std::thread::hardware_concurrency() > 1 ? n / 2 : n;
    std::thread other;
    if (half < n) {
        other = std::thread([&] {
            // QCollator is not shared across threads here, so the worker copies the locale and
            // each option into its own collator to make identical keys.
            QCollator own(collator.locale());
            own.setCaseSensitivity(collator.caseSensitivity());
            own.setNumericMode(collator.numericMode());
            own.setIgnorePunctuation(collator.ignorePunctuation());
            keyAndSort(own, half, n);
        });
    }
    keyAndSort(collator, 0, half);
    if (other.joinable()) {
        other.join();
        // Both halves of order are sorted by the same comparison, so one merge gives the full
        // order.
        std::inplace_merge(order.begin(), order.begin() + qsizetype(half), order.end(), less);
    }
    std::vector<qint64> rankOfSlot(distinct.size());
    qint64 rank = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        // Ranks are dense and shared: keys A, A, B give 0, 0, 1, so equal texts tie and fall back
        // to file order in Sort.
        if (i > 0 && keys[order[i - 1]]->compare(*keys[order[i]]) != 0) ++rank;
        rankOfSlot[order[i]] = rank;
    }
    std::vector<qint64> ranks(texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        ranks[i] = rankOfSlot[slotOfText[i]];
    return ranks;
}

} // namespace

namespace LibrarySorter {

TextSnapshot SnapshotTexts(LibraryColumn column, const std::vector<const TVideoFile*>& files) {
    TextSnapshot snapshot;
    snapshot.column = column;
    snapshot.locale = QLocale().collation();
    // A number column gets an empty texts list; the locale is still recorded.
    if (!isTextColumn(column)) return snapshot;
    snapshot.texts.reserve(files.size());
    for (const TVideoFile* f : files)
        snapshot.texts.emplace_back(f, textOf(column, *f));
    return snapshot;
}

std::vector<qint64> RankSnapshot(const TextSnapshot& snapshot) {
    QCollator collator(snapshot.locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Same C-locale folding as in Sort, so snapshot ranks match what Sort would compute.
    const bool fold = collator.locale().language() == QLocale::C;
    std::vector<std::pair<const TVideoFile*, const QString*>> texts;
    texts.reserve(snapshot.texts.size());
    for (const auto& [file, text] : snapshot.texts)
        texts.emplace_back(file, &text);
    // Only Path shares one buffer among a folder's files, so only Path pays for the buffer
    // look-up.
    return rankTexts(texts, collator, fold, snapshot.column == LibraryColumn::Path);
}

bool NaturalOrderIsAscending(LibraryColumn column) {
    return isTextColumn(column);
}

qint64 DateTicks(double dateTimeDays) {
    return Formats::DaysToTicks(dateTimeDays);
}

void Sort(std::vector<TVideoFile*>& rows, LibraryColumn column, bool descending, SortKeyCache* cache) {
    // An out-of-range column leaves the rows in their current order.
    if (int(column) < 0 || int(column) >= LibraryColumns::kCount) return;
    std::vector<Keyed> keyed;
    keyed.reserve(rows.size());
    const bool text = isTextColumn(column);
    const bool entryNeeded = readsEntry(column);
    std::vector<std::pair<const TVideoFile*, const QString*>> texts;
    std::vector<size_t> textRows; // index in keyed of each text

    for (TVideoFile* f : rows) {
        Keyed k{f, 0, 0, f->ListIndex};
        // Group 2 is checked before the text branch, so a Tags or URL row without a video sorts
        // after the empty ones.
        if (entryNeeded && !f->VideoEntryIdx) {
            k.group = 2;
        } else if (text) {
            const QString& s = textOf(column, *f);
            // Empty names and paths stay in group 0 and rank first; only empty Tags and URL are
            // set apart.
            if (s.isEmpty() && (column == LibraryColumn::Tags || column == LibraryColumn::Url)) {
                k.group = 1;
            } else {
                textRows.push_back(keyed.size());
                texts.emplace_back(f, &s);
            }
        } else {
            k.number = numberOf(column, *f);
        }
        keyed.push_back(k);
    }

    if (text) {
        // One collator per thread, made on its first sort; its locale is whatever the default was
        // at that moment.
        thread_local QCollator collator = [] {
            QCollator c;
            c.setCaseSensitivity(Qt::CaseInsensitive);
            return c;
        }();
        // In the C locale Qt's collation keys ignore the case setting: fold the texts first.
        const bool fold = collator.locale().language() == QLocale::C;
        const QString localeName = collator.locale().name();
        std::vector<qint64> ranks;
        // Without a cache every sort ranks again; a cache miss recomputes and replaces the
        // column's entries.
        if (!cache || !cache->ranks(column, texts, localeName, &ranks)) {
            ranks = rankTexts(texts, collator, fold, column == LibraryColumn::Path);
            if (cache) cache->store(column, texts, ranks, localeName);
        }
        for (size_t i = 0; i < textRows.size(); ++i)
            keyed[textRows[i]].number = ranks[i];
    }

    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        // Groups are compared before the direction is applied, so rows in groups 1 and 2 stay last
        // when descending too.
        if (a.group != b.group) return a.group < b.group;
        if (a.group == 0 && a.number != b.number)
            return descending ? a.number > b.number : a.number < b.number;
        // ListIndex breaks ties, and groups 1 and 2 are ordered only by it, so the result is the
        // same whatever the rows' previous order.
        return a.order < b.order;
    });
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = keyed[i].file;
}

} // namespace LibrarySorter
