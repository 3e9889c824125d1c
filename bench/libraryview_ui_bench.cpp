// The library page on 100,000 videos with widgets (offscreen): restoring a 50,000-row
// selection, and the first thumbnail of a 101-frame strip of 1080p frames drawn after the
// selection step. Goals: restore <= 100 ms, first thumbnail <= 100 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include <QApplication>
#include <QCheckBox>
#include <QThread>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include "SyntheticLibrary.h"
#include "browse/ui/FrameStrips.h"
#include "browse/ui/LibraryTableModel.h"
#include "browse/ui/LibraryView.h"
#include "browse/ui/TFrameX.h"
#include "browse/ui/ThumbnailLoaders.h"
#include "library/FrameFiles.h"

namespace {

Library& Shared() {
    static Library* library = [] {
        auto* lib = new Library;
        SyntheticLibrary::Build(*lib, 100'000);
        return lib;
    }();
    return *library;
}

void SelectEveryOtherRow(LibraryView& view) {
    QItemSelection selection;
    for (int row = 0; row < view.rows().count(); row += 2)
        selection.append(QItemSelectionRange(view.model()->index(row, 0), view.model()->index(row, 9)));
    view.lvMainView()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// The list shown at a usual size over the shared library, filtered once.
void ShowFiltered(LibraryView& view) {
    view.resize(1200, 600);
    view.show();
    view.setLibrary(&Shared());
    view.chkSearchInTags()->setChecked(false);
    view.RefilterNoDelay();
}

void RestoreSelection50k(benchmark::State& state) {
    LibraryView view;
    ShowFiltered(view);
    SelectEveryOtherRow(view);
    view.SaveSelectionEx();
    for (auto _ : state)
        view.RestoreSelectionEx();
    state.counters["selected"] = view.SelectedRowCount();
}

void RefilterWith50kSelected(benchmark::State& state) {
    LibraryView view;
    ShowFiltered(view);
    SelectEveryOtherRow(view);
    for (auto _ : state)
        view.RefilterNoDelay(); // save, filter, restore
    state.counters["selected"] = view.SelectedRowCount();
}

void SortClickWith50kSelected(benchmark::State& state) {
    LibraryView view;
    ShowFiltered(view);
    SelectEveryOtherRow(view);
    for (auto _ : state)
        view.lvMainViewColumnClick(LibraryColumn::Filename); // save, sort, restore
}

// A scattered selection: 46,000 rows drawn at random (seeded), as a user's search-and-pick
// leaves it (runs of neighbours and gaps).
void SelectScatteredRows(LibraryView& view, int count) {
    std::vector<int> all(size_t(view.rows().count()));
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = int(i);
    std::mt19937 rng(7);
    std::shuffle(all.begin(), all.end(), rng);
    all.resize(size_t(count));
    std::sort(all.begin(), all.end());
    QItemSelection selection;
    for (size_t i = 0; i < all.size();) {
        size_t j = i;
        while (j + 1 < all.size() && all[j + 1] == all[j] + 1)
            ++j;
        selection.append(QItemSelectionRange(view.model()->index(all[i], 0), view.model()->index(all[j], 9)));
        i = j + 1;
    }
    view.lvMainView()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// The first click on "Filename" of a session, on a new view each time. "prepared": the view has
// ranked the names on its worker after the load (the click compares integers); "cold": that
// work was thrown away (the library was set again meanwhile), so the click makes the collation
// keys on the window thread, as every first click did before the names were ranked ahead.
void FirstFilenameSortClick(benchmark::State& state, bool prepared) {
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<LibraryView>();
        view->resize(1200, 600);
        view->show();
        view->setLibrary(&Shared());
        view->chkSearchInTags()->setChecked(false);
        view->RefilterNoDelay();
        if (!prepared) view->setLibrary(&Shared()); // drops the ranks on their way
        while (view->preparingSort())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        view->lvMainViewColumnClick(LibraryColumn::Filename);
        QCoreApplication::processEvents();
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}

// A scattered selection of 46,000 rows kept through a refilter (the search timer) and through a
// sort click (Path and Filename in turn, keys already made).
void RefilterWith46kScattered(benchmark::State& state) {
    LibraryView view;
    ShowFiltered(view);
    SelectScatteredRows(view, 46'000);
    for (auto _ : state) {
        view.RefilterNoDelay();
        QCoreApplication::processEvents(); // and the paint that follows: the whole freeze
    }
    state.counters["selected"] = view.SelectedRowCount();
}

// One paint of the list while 46,000 scattered rows are selected (every scroll step pays it).
void PaintWith46kScattered(benchmark::State& state) {
    LibraryView view;
    ShowFiltered(view);
    SelectScatteredRows(view, 46'000);
    QCoreApplication::processEvents();
    for (auto _ : state)
        view.lvMainView()->viewport()->repaint();
}

void SortClickWith46kScattered(benchmark::State& state) {
    LibraryView view;
    ShowFiltered(view);
    view.lvMainViewColumnClick(LibraryColumn::Path);
    view.lvMainViewColumnClick(LibraryColumn::Filename);
    SelectScatteredRows(view, 46'000);
    bool path = true;
    for (auto _ : state) {
        view.lvMainViewColumnClick(path ? LibraryColumn::Path : LibraryColumn::Filename);
        QCoreApplication::processEvents();
        path = !path;
    }
    state.counters["selected"] = view.SelectedRowCount();
}

// 101 frames of 1080p test pictures, made once with ffmpeg.
struct StripFixture {
    QTemporaryDir dir;
    QString framesPath;
    Library library;
    bool ok = false;
    StripFixture() {
        framesPath = dir.filePath("zr_frames/");
        const QString bucket = framesPath + FrameFiles::FrameBucket("movie.mp4") + u'/';
        QDir().mkpath(bucket);
        const int rc =
            QProcess::execute("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=5",
                                         "-frames:v", "101", dir.filePath("raw_%03d.png")});
        if (rc != 0) return;
        for (int i = 0; i < 101; ++i) {
            const QString raw = dir.filePath(QStringLiteral("raw_%1.png").arg(i + 1, 3, 10, QChar(u'0')));
            QFile::rename(raw, bucket + "movie.mp4" + FrameFiles::FrameSuffix(i, qint64(i) * 20'000'000));
        }
        auto entry = std::make_unique<TVideoEntry>();
        entry->VideoChecksumId = "ck";
        library.AddVideoEntry(std::move(entry));
        library.AddVideoFile("movie.mp4", "/videos/", 1, 45000, "ck");
        LibraryDatabase unused(":memory:", "strip-unused");
        library.MatchFilesToVideos(unused);
        ok = true;
    }
};

void FirstThumbnailOfStrip(benchmark::State& state) {
    static StripFixture fixture;
    if (!fixture.ok) {
        state.SkipWithError("ffmpeg could not make the frames");
        return;
    }
    ThumbnailLoaders loaders(fixture.framesPath, {});
    FrameStrips strips(&loaders);
    strips.setLibrary(&fixture.library);
    strips.resize(1200, 200);
    strips.show();
    double worst = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        strips.ShowSelectedVideoFrames("/videos/movie.mp4"); // the selection step's strip fill
        TFrameX* first = strips.frameXList(2).value(0);
        if (!first) {
            state.SkipWithError("no thumbnails");
            return;
        }
        QEventLoop loop;
        QObject::connect(first, &TFrameX::imageSet, &loop, [&] {
            first->repaint(); // drawn
            loop.quit();
        });
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        if (first->isLoading()) loop.exec();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1000.0);
        state.PauseTiming();
        strips.ClearFrameList(2); // the next round starts from a cleared strip
        for (int i = 0; i < 200 && loaders.poolFrameX()->currentItem() != 0; ++i)
            QThread::msleep(5);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = worst;
}

} // namespace

BENCHMARK(RestoreSelection50k)->Unit(benchmark::kMillisecond);
BENCHMARK(RefilterWith50kSelected)->Unit(benchmark::kMillisecond);
BENCHMARK(SortClickWith50kSelected)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FirstFilenameSortClick, cold, false)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(FirstFilenameSortClick, prepared, true)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(RefilterWith46kScattered)->Unit(benchmark::kMillisecond);
BENCHMARK(PaintWith46kScattered)->Unit(benchmark::kMillisecond);
BENCHMARK(SortClickWith46kScattered)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstThumbnailOfStrip)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
