// The library page on 100,000 videos with widgets (offscreen): restoring a 50,000-row
// selection, and the first thumbnail of a 101-frame strip of 1080p frames drawn after the
// selection step. Goals: restore <= 100 ms, first thumbnail <= 100 ms.
#include <benchmark/benchmark.h>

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

void RestoreSelection50k(benchmark::State& state) {
    LibraryView view;
    view.resize(1200, 600);
    view.show();
    view.setLibrary(&Shared());
    view.chkSearchInTags()->setChecked(false);
    view.RefilterNoDelay();
    SelectEveryOtherRow(view);
    view.SaveSelectionEx();
    for (auto _ : state)
        view.RestoreSelectionEx();
    state.counters["selected"] = view.SelectedRowCount();
}

void RefilterWith50kSelected(benchmark::State& state) {
    LibraryView view;
    view.resize(1200, 600);
    view.show();
    view.setLibrary(&Shared());
    view.chkSearchInTags()->setChecked(false);
    view.RefilterNoDelay();
    SelectEveryOtherRow(view);
    for (auto _ : state)
        view.RefilterNoDelay(); // save, filter, restore
    state.counters["selected"] = view.SelectedRowCount();
}

void SortClickWith50kSelected(benchmark::State& state) {
    LibraryView view;
    view.resize(1200, 600);
    view.show();
    view.setLibrary(&Shared());
    view.chkSearchInTags()->setChecked(false);
    view.RefilterNoDelay();
    SelectEveryOtherRow(view);
    for (auto _ : state)
        view.lvMainViewColumnClick(LibraryColumn::Filename); // save, sort, restore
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
