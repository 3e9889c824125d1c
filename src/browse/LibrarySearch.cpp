#include "browse/LibrarySearch.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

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

namespace {

struct FilterTask {
    const SearchQuery* query;
    const LibraryFilterOptions* options;
    bool hasFrom, hasTo;
    qint64 fromDay, toDay;
};

// Filters files [begin, end) of the library's list into rows, in list order.
void filterRange(const Library::FileList& files, size_t begin, size_t end, const FilterTask& task,
                 std::vector<TVideoFile*>* rows) {
    const SearchQuery& query = *task.query;
    const bool inTags = task.options->searchInTags;
    std::u16string haystack;
    haystack.reserve(4096);
    for (size_t i = begin; i < end; ++i) {
        // The records lie scattered in memory: ask for the ones a few steps ahead early, so
        // the pass waits less on memory than on the search itself.
        if (i + 16 < end) __builtin_prefetch(files[i + 16].get());
        if (i + 8 < end) {
            const TVideoFile* ahead = files[i + 8].get();
            __builtin_prefetch(ahead->FileName.constData());
            __builtin_prefetch(ahead->VideoEntryIdx);
        }
        TVideoFile* file = files[i].get();
        if (file->FileName.isEmpty()) continue;
        if (inTags && !file->VideoEntryIdx) continue;
        if (query.isPresent()) {
            haystack.clear();
            appendFolded(haystack, file->Path);
            haystack.push_back(u' ');
            appendFolded(haystack, file->FileName);
            if (inTags) {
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
        if (task.hasFrom && day < task.fromDay) continue;
        if (task.hasTo && day > task.toDay) continue;
        rows->push_back(file);
    }
}

// Below this many files one thread does the whole pass; above it the list is cut into one
// slice per core (a search over 100,000 files is then done in a fraction of the time).
constexpr size_t kFilesPerSlice = 16384;

} // namespace

bool FilterRows(const Library& library, const LibraryFilterOptions& options, std::vector<TVideoFile*>* rows) {
    if (!library.filesMatched()) return false;
    const SearchQuery query(options.searchText);
    FilterTask task{&query, &options, options.from.isValid(), options.to.isValid(), 0, 0};
    if (task.hasFrom) task.fromDay = DayNumber(options.from);
    if (task.hasTo) task.toDay = DayNumber(options.to);

    const Library::FileList& files = library.videoFilesAr();
    rows->clear();
    const size_t cores = size_t(std::max(1, QThread::idealThreadCount()));
    const size_t slices = std::min(cores, std::max<size_t>(1, files.size() / kFilesPerSlice));
    if (slices <= 1) {
        filterRange(files, 0, files.size(), task, rows);
        return true;
    }
    // The slices only read the records. The caller's thread takes the first slice itself; a
    // map over so few items would hand them all to one pool thread.
    std::vector<std::vector<TVideoFile*>> parts(slices);
    const auto slice = [&](size_t k) {
        filterRange(files, files.size() * k / slices, files.size() * (k + 1) / slices, task, &parts[k]);
    };
    std::vector<QFuture<void>> others;
    for (size_t k = 1; k < slices; ++k)
        others.push_back(QtConcurrent::run(slice, k));
    slice(0);
    for (QFuture<void>& f : others)
        f.waitForFinished();
    size_t total = 0;
    for (const auto& part : parts)
        total += part.size();
    rows->reserve(total);
    for (const auto& part : parts)
        rows->insert(rows->end(), part.begin(), part.end());
    return true;
}

} // namespace LibraryFilter
