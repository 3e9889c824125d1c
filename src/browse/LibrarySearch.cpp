#include "browse/LibrarySearch.h"

#include <cmath>
#include <string>

#include "library/Library.h"
#include "util/Strings.h"

SearchQuery::SearchQuery(const QString& text) {
    QString folded = text;
    FoldAscii(folded);
    present_ = !folded.isEmpty();
    words_ = Strings::SplitQuoted(folded, u' ');
    for (const QString& w : words_) {
        if (w.startsWith(u'-')) {
            const QString rest = w.mid(1);
            if (!rest.isEmpty()) excluded_ << rest;
        } else {
            included_ << w;
        }
    }
}

void SearchQuery::FoldAscii(QString& text) {
    // Look before writing so an unchanged text is not detached from its owner.
    const QChar* c = text.constData();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && !(c[i] >= u'A' && c[i] <= u'Z'))
        ++i;
    if (i == n) return;
    QChar* d = text.data();
    for (; i < n; ++i)
        if (d[i] >= u'A' && d[i] <= u'Z') d[i] = QChar(d[i].unicode() + 32);
}

bool SearchQuery::matchesFolded(QStringView haystack) const {
    // Required words first: they reject most files.
    for (const QString& w : included_)
        if (!haystack.contains(w, Qt::CaseSensitive)) return false;
    for (const QString& w : excluded_)
        if (haystack.contains(w, Qt::CaseSensitive)) return false;
    return true;
}

bool SearchQuery::matches(const QString& haystack) const {
    QString folded = haystack;
    FoldAscii(folded);
    return matchesFolded(folded);
}

namespace LibraryFilter {

qint64 DayNumber(const QDate& date) {
    static const QDate origin(1899, 12, 30);
    return origin.daysTo(date);
}

qint64 DayOf(double dateTimeDays) {
    return qint64(std::trunc(dateTimeDays));
}

void AppendHaystack(const TVideoFile& file, bool withTags, QString* out) {
    out->append(file.Path);
    out->append(u' ');
    out->append(file.FileName);
    if (withTags && file.VideoEntryIdx) {
        const TVideoEntry& e = *file.VideoEntryIdx;
        out->append(e.Keywords);
        out->append(e.Performers);
        out->append(e.Html);
        out->append(e.Summary);
        out->append(e.Url);
    }
}

namespace {

// Appends text folded (ASCII capitals lowered) in one pass; the buffer keeps its capacity.
inline void appendFolded(std::u16string& out, const QString& text) {
    const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    const size_t at = out.size();
    out.resize(at + size_t(n));
    char16_t* d = out.data() + at;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        d[i] = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    }
}

} // namespace

bool FilterRows(const Library& library, const LibraryFilterOptions& options, std::vector<TVideoFile*>* rows) {
    if (!library.filesMatched()) return false;
    const SearchQuery query(options.searchText);
    const bool hasFrom = options.from.isValid();
    const bool hasTo = options.to.isValid();
    const qint64 fromDay = hasFrom ? DayNumber(options.from) : 0;
    const qint64 toDay = hasTo ? DayNumber(options.to) : 0;

    rows->clear();
    std::u16string haystack;
    haystack.reserve(4096);
    for (const auto& owned : library.videoFilesAr()) {
        TVideoFile* file = owned.get();
        if (file->FileName.isEmpty()) continue;
        if (options.searchInTags && !file->VideoEntryIdx) continue;
        if (query.isPresent()) {
            haystack.clear();
            appendFolded(haystack, file->Path);
            haystack.push_back(u' ');
            appendFolded(haystack, file->FileName);
            if (options.searchInTags) {
                const TVideoEntry& e = *file->VideoEntryIdx;
                appendFolded(haystack, e.Keywords);
                appendFolded(haystack, e.Performers);
                appendFolded(haystack, e.Html);
                appendFolded(haystack, e.Summary);
                appendFolded(haystack, e.Url);
            }
            if (!query.matchesFolded(QStringView(haystack.data(), qsizetype(haystack.size())))) continue;
        }
        const qint64 day = DayOf(file->DateM);
        if (hasFrom && day < fromDay) continue;
        if (hasTo && day > toDay) continue;
        rows->push_back(file);
    }
    return true;
}

} // namespace LibraryFilter
