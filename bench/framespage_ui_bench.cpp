// The "Frames" page's "Show Frames" over 100,000 listed videos with 1,000,000 frame files (the
// tree of framesearch_bench): time from the click to the thumbnails standing on the page (each
// shows at once and gets its picture from the frame loader later). Goal: at most 100 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include "browse/ui/FramesPage.h"
#include "browse/ui/ThumbnailLoaders.h"
#include "library/FrameFiles.h"
#include "library/Library.h"

namespace {

// Computed on each call and never created here: the tree comes from framesearch_bench, which uses
// this same folder.
QString framesRoot() {
    const char* base = std::getenv("LUMIVAULT_BENCH_DATA");
    return QFile::decodeName(QByteArray(base && *base ? base : "/tmp") +
                             "/lumivault-framesearch-100k/zr_frames/");
}

// Builds the same 100,000 names as framesearch_bench: word v mod 30, word (v / 30) mod 30, then v,
// e.g. v = 31 gives "beach beach 31.mp4".
QStringList videoNames() {
    static const char* const words[] = {"holiday", "beach", "car",      "old",     "red",      "blue",
                                        "family",  "party", "wedding",  "concert", "garden",   "dog",
                                        "cat",     "snow",  "summer",   "winter",  "city",     "night",
                                        "sunset",  "river", "mountain", "train",   "birthday", "school",
                                        "game",    "music", "travel",   "museum",  "market",   "bridge"};
    QStringList out;
    for (int v = 0; v < 100'000; ++v)
        out << QStringLiteral("%1 %2 %3.mp4")
                   .arg(QLatin1String(words[v % 30]), QLatin1String(words[(v / 30) % 30]))
                   .arg(v);
    return out;
}

void ShowFramesToThumbnails(benchmark::State& state) {
    if (!QFile::exists(framesRoot())) {
        state.SkipWithError("run framesearch_bench first: it makes the frame tree");
        return;
    }
    Library library;
    // The listing callback lists a video's frames and sorts them by frame index each time it is
    // called.
    ThumbnailLoaders loaders(framesRoot(), [](const QString& video) {
        QStringList frames = FrameFiles::ListFramesOfVideo(framesRoot(), video);
        FrameFiles::SortByFrameIndex(frames);
        return frames;
    });
    FramesPage page;
    page.resize(1200, 800);
    page.show();
    page.setLibrary(&library);
    page.setLoaders(&loaders);
    const QStringList rows = videoNames();
    // The source captures rows by reference; rows lives until the function returns, past every
    // click.
    page.setRowsSource([&rows] { return rows; });
    // Warm the index (the program's first look-ups read the buckets).
    FrameFiles::ListFramesOfVideosSorted(framesRoot(), rows);
    int shown = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QElapsedTimer t;
        // Connected again on each iteration because each iteration has a new loop; the count
        // filled reports is kept for the counter.
        QObject::connect(&page, &FramesPage::filled, &loop, [&](int n) {
            shown = n;
            loop.quit();
        });
        t.start();
        page.bShowFramesClick();
        loop.exec();
        QCoreApplication::processEvents(); // painted
        // The time covers the click, the fill and the event pass after it.
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        // Without the disconnect, a later filled would reach the lambda of a loop already
        // destroyed.
        QObject::disconnect(&page, &FramesPage::filled, &loop, nullptr);
    }
    state.counters["thumbnails"] = shown;
    loaders.shutdown();
}
BENCHMARK(ShowFramesToThumbnails)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    // Keeps a platform the caller set and chooses offscreen otherwise, so the widgets run with no
    // display; it must be set before QApplication reads it.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Initialize runs after QApplication has taken Qt's own options out of argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
