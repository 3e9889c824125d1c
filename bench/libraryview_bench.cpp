// The library view on 100,000 videos: a refilter for typical searches, a sort by each column
// and the selection restore's row look-up. Goals: refilter <= 40 ms, sort <= 150 ms.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "SyntheticLibrary.h"
#include "browse/LibraryRows.h"
#include "browse/LibrarySorter.h"

namespace {

constexpr int kVideos = 100'000;

// Built on first use and never deleted, so every benchmark shares the same 100,000 videos and the
// build stays outside every timing.
Library& Shared() {
    static Library* library = [] {
        auto* lib = new Library;
        SyntheticLibrary::Build(*lib, kVideos);
        return lib;
    }();
    return *library;
}

// Each iteration refilters the same LibraryRows with the text, the tags switch and a date range
// from the year 2000 to today; the counter reports the last result's row count.
void Refilter(benchmark::State& state, const char* text, bool tags) {
    Library& lib = Shared();
    LibraryRows rows;
    for (auto _ : state) {
        rows.refilter(lib, {QString::fromUtf8(text), tags, QDate(2000, 1, 1), QDate::currentDate()});
        benchmark::DoNotOptimize(rows.count());
    }
    state.counters["rows"] = rows.count();
}

// Every iteration sorts a fresh copy of the unfiltered rows (empty text, null dates), so no pass
// starts from an already sorted vector; copying the 100,000 pointers is inside the timing.
void Sort(benchmark::State& state, LibraryColumn column) {
    Library& lib = Shared();
    LibraryRows rows;
    rows.refilter(lib, {QString(), false, {}, {}});
    const std::vector<TVideoFile*> original = rows.rows();
    for (auto _ : state) {
        std::vector<TVideoFile*> work = original;
        LibrarySorter::Sort(work, column, false);
        benchmark::DoNotOptimize(work.data());
    }
}

// The keys kept from an earlier sort (every refilter sorts again by the same column).
void SortWarm(benchmark::State& state, LibraryColumn column) {
    Library& lib = Shared();
    LibraryRows rows;
    rows.refilter(lib, {QString(), false, {}, {}});
    const std::vector<TVideoFile*> original = rows.rows();
    // The untimed sort in the block fills cache, and every timed sort of the same column reuses
    // it.
    SortKeyCache cache;
    {
        std::vector<TVideoFile*> warm = original;
        LibrarySorter::Sort(warm, column, false, &cache);
    }
    for (auto _ : state) {
        std::vector<TVideoFile*> work = original;
        LibrarySorter::Sort(work, column, false, &cache);
        benchmark::DoNotOptimize(work.data());
    }
}

// A typed search while a text column sorts the rows: filter and sort together.
void RefilterSorted(benchmark::State& state, LibraryColumn column) {
    Library& lib = Shared();
    LibraryRows rows;
    // The sort is set before the first refilter, so that refilter already sorts by the column;
    // each timed refilter then filters on "a" with tags on and sorts again.
    rows.setSort(column, false);
    rows.refilter(lib, {QString(), false, {}, {}}); // first sort makes the keys
    for (auto _ : state) {
        rows.refilter(lib, {QStringLiteral("a"), true, QDate(2000, 1, 1), QDate::currentDate()});
        benchmark::DoNotOptimize(rows.count());
    }
    state.counters["rows"] = rows.count();
}

void RowRanges(benchmark::State& state) {
    Library& lib = Shared();
    LibraryRows rows;
    rows.refilter(lib, {QString(), false, {}, {}});
    // The selection set is built once before the loop, so only rowRanges is timed.
    QSet<const TVideoFile*> selected;
    for (int i = 0; i < rows.count(); i += 2)
        selected.insert(rows.at(i)); // 50,000 rows, none adjacent: the worst case for ranges
    for (auto _ : state)
        benchmark::DoNotOptimize(rows.rowRanges(selected).size());
}

} // namespace

// MeasureProcessCPUTime reports the CPU time of every thread in the process, and UseRealTime makes
// wall time decide the iteration count, so work done on other threads shows in the CPU figure.
BENCHMARK_CAPTURE(Refilter, empty_tags_on, "", true)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(Refilter, one_word_tags_on, "beach", true)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(Refilter, one_word_tags_off, "beach", false)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(Refilter, two_words_exclusion_tags_on, "red car -old", true)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(Refilter, two_words_exclusion_tags_off, "red car -old", false)
    ->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(Refilter, phrase_tags_on, "\"old car\"", true)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(Refilter, phrase_tags_off, "\"old car\"", false)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
// Cold sorts, one per column, with benchmark's default timing and no key cache.
BENCHMARK_CAPTURE(Sort, star, LibraryColumn::Star)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sort, filename, LibraryColumn::Filename)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sort, size, LibraryColumn::Size)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sort, rating, LibraryColumn::Rating)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sort, dimensions, LibraryColumn::Dimensions)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sort, length, LibraryColumn::Length)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sort, date_modified, LibraryColumn::DateModified)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sort, path, LibraryColumn::Path)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sort, tags, LibraryColumn::Tags)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sort, url, LibraryColumn::Url)->Unit(benchmark::kMillisecond);
// Sorts with a warm key cache for the three text columns, to set against their cold sorts above.
BENCHMARK_CAPTURE(SortWarm, filename, LibraryColumn::Filename)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SortWarm, path, LibraryColumn::Path)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SortWarm, tags, LibraryColumn::Tags)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RefilterSorted, filename, LibraryColumn::Filename)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(RowRanges)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // QCoreApplication is made before Initialize so Qt takes its own options out of argv first,
    // and it lives through every benchmark.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
