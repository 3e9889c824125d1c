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
    qint64 number;   // numeric key, or the text's rank by collation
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

} // namespace LibrarySorter

bool SortKeyCache::ranks(LibraryColumn column,
                         const std::vector<std::pair<const TVideoFile*, const QString*>>& texts,
                         const QString& localeName, std::vector<qint64>* out) const {
    const size_t c = size_t(column);
    if (locales_[c] != localeName) return false;
    const auto& map = entries_[c];
    out->clear();
    out->reserve(texts.size());
    for (const auto& [file, text] : texts) {
        const auto it = map.find(file);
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
    map.clear();
    map.reserve(texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        map.emplace(texts[i].first, Entry{*texts[i].second, ranks[i]});
    locales_[c] = localeName;
}

void SortKeyCache::clear() {
    for (auto& map : entries_)
        map.clear();
    for (auto& l : locales_)
        l.clear();
}

namespace {

// Ranks of the texts by collation keys: equal keys share a rank.
std::vector<qint64> rankTexts(const std::vector<std::pair<const TVideoFile*, const QString*>>& texts,
                              const QCollator& collator, bool fold) {
    std::vector<QCollatorSortKey> keys;
    keys.reserve(texts.size());
    for (const auto& t : texts)
        keys.push_back(collator.sortKey(fold ? t.second->toCaseFolded() : *t.second));
    std::vector<qint64> order(texts.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = qint64(i);
    std::sort(order.begin(), order.end(),
              [&](qint64 a, qint64 b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
    std::vector<qint64> ranks(texts.size());
    qint64 rank = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && keys[size_t(order[i - 1])].compare(keys[size_t(order[i])]) != 0) ++rank;
        ranks[size_t(order[i])] = rank;
    }
    return ranks;
}

} // namespace

namespace LibrarySorter {

qint64 DateTicks(double dateTimeDays) {
    return Formats::DaysToTicks(dateTimeDays);
}

void Sort(std::vector<TVideoFile*>& rows, LibraryColumn column, bool descending, SortKeyCache* cache) {
    if (int(column) < 0 || int(column) >= LibraryColumns::kCount) return;
    std::vector<Keyed> keyed;
    keyed.reserve(rows.size());
    const bool text = isTextColumn(column);
    const bool entryNeeded = readsEntry(column);
    std::vector<std::pair<const TVideoFile*, const QString*>> texts;
    std::vector<size_t> textRows; // index in keyed of each text

    for (TVideoFile* f : rows) {
        Keyed k{f, 0, 0, f->ListIndex};
        if (entryNeeded && !f->VideoEntryIdx) {
            k.group = 2;
        } else if (text) {
            const QString& s = textOf(column, *f);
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
        thread_local QCollator collator = [] {
            QCollator c;
            c.setCaseSensitivity(Qt::CaseInsensitive);
            return c;
        }();
        // In the C locale Qt's collation keys ignore the case setting: fold the texts first.
        const bool fold = collator.locale().language() == QLocale::C;
        const QString localeName = collator.locale().name();
        std::vector<qint64> ranks;
        if (!cache || !cache->ranks(column, texts, localeName, &ranks)) {
            ranks = rankTexts(texts, collator, fold);
            if (cache) cache->store(column, texts, ranks, localeName);
        }
        for (size_t i = 0; i < textRows.size(); ++i)
            keyed[textRows[i]].number = ranks[i];
    }

    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.group != b.group) return a.group < b.group;
        if (a.group == 0 && a.number != b.number)
            return descending ? a.number > b.number : a.number < b.number;
        return a.order < b.order;
    });
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = keyed[i].file;
}

} // namespace LibrarySorter
