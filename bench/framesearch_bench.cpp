// Frame searches and slideshow collection over 100,000 videos with 1,000,000 generated frame
// files in their buckets: a "Videostrip" search with an empty text and with a word once the
// index is warm (goal: at most 50 ms), the same word through `find FRAMES -name '*word*'`
// (manual time, for the ratio), collecting a slideshow over all 100,000 listed videos (goal:
// at most 1 s) and the "Frames" page's collection for 100,000 listed videos (the work behind
// "Show Frames"'s first thumbnail; goal for the whole click: at most 100 ms).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include "browse/FrameSearch.h"
#include "browse/Slideshow.h"
#include "library/FrameFiles.h"
#include "library/FrameIndex.h"

namespace {

constexpr int kVideos = 100'000;
constexpr int kFramesPerVideo = 10;

const char* const kWords[] = {
    "holiday",  "beach", "car",      "old",    "red",    "blue",   "family", "party",  "wedding", "concert",
    "garden",   "dog",   "cat",      "snow",   "summer", "winter", "city",   "night",  "sunset",  "river",
    "mountain", "train", "birthday", "school", "game",   "music",  "travel", "museum", "market",  "bridge"};

QString videoName(int v) {
    const int n = int(sizeof kWords / sizeof kWords[0]);
    return QStringLiteral("%1 %2 %3.mp4")
        .arg(QLatin1String(kWords[v % n]), QLatin1String(kWords[(v / n) % n]))
        .arg(v);
}

const QStringList& videoNames() {
    static const QStringList names = [] {
        QStringList out;
        out.reserve(kVideos);
        for (int v = 0; v < kVideos; ++v)
            out << videoName(v);
        return out;
    }();
    return names;
}

// The frames folder, made once and kept between runs (LUMIVAULT_BENCH_DATA or /tmp).
QString framesRoot() {
    static QString root = [] {
        const char* base = std::getenv("LUMIVAULT_BENCH_DATA");
        const QByteArray dir = QByteArray(base && *base ? base : "/tmp") + "/lumivault-framesearch-100k/";
        const QByteArray frames = dir + "zr_frames/";
        const QByteArray marker = dir + ".complete";
        if (access(marker.constData(), F_OK) == 0) return QFile::decodeName(frames);
        std::string cmd = "mkdir -p '" + frames.toStdString() + "'";
        if (std::system(cmd.c_str()) != 0) std::abort();
        std::fprintf(stderr, "creating %d frame files in %s ...\n", kVideos * kFramesPerVideo,
                     frames.constData());
        for (int v = 0; v < kVideos; ++v) {
            const QString name = videoName(v);
            const QByteArray bucket = frames + QFile::encodeName(FrameFiles::FrameBucket(name)) + '/';
            mkdir(bucket.constData(), 0755);
            for (int i = 1; i <= kFramesPerVideo; ++i) {
                const QByteArray path =
                    bucket + QFile::encodeName(name + FrameFiles::FrameSuffix(i, qint64(i) * 37'000'000));
                const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd < 0) std::abort();
                close(fd);
            }
        }
        const int fd = open(marker.constData(), O_WRONLY | O_CREAT, 0644);
        close(fd);
        return QFile::decodeName(frames);
    }();
    return root;
}

QStringList framesOf(const QString& video) {
    QStringList frames = FrameFiles::ListFramesOfVideo(framesRoot(), video);
    FrameFiles::SortByFrameIndex(frames);
    return frames;
}

void warm() {
    FrameSearch::SearchVideostrip(FrameSearch::UserFrameTable(), framesRoot(), QString(), 10, 1);
}

void BM_VideostripSearchEmptyText(benchmark::State& state) {
    warm();
    quint64 seed = 0;
    qsizetype candidates = 0;
    for (auto _ : state) {
        const auto r =
            FrameSearch::SearchVideostrip(FrameSearch::UserFrameTable(), framesRoot(), QString(), 10, ++seed);
        candidates = r.candidates;
        benchmark::DoNotOptimize(r.frames.size());
    }
    state.counters["candidates"] = double(candidates);
}
BENCHMARK(BM_VideostripSearchEmptyText)->Unit(benchmark::kMillisecond);

void BM_VideostripSearchWord(benchmark::State& state) {
    warm();
    quint64 seed = 0;
    qsizetype candidates = 0;
    for (auto _ : state) {
        const auto r =
            FrameSearch::SearchVideostrip(FrameSearch::UserFrameTable(), framesRoot(), "sunset", 10, ++seed);
        candidates = r.candidates;
        benchmark::DoNotOptimize(r.frames.size());
    }
    state.counters["candidates"] = double(candidates);
}
BENCHMARK(BM_VideostripSearchWord)->Unit(benchmark::kMillisecond);

// The same question asked of the file system: every name under the frames folder.
void BM_FindWord(benchmark::State& state) {
    const std::string cmd = "find '" + framesRoot().toStdString() + "' -name '*sunset*' > /dev/null";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("find failed");
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_FindWord)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SlideshowCollect100k(benchmark::State& state) {
    warm();
    for (auto _ : state) {
        const SlideshowCore::Lists lists =
            SlideshowCore::Collect(FrameFiles::ListFramesOfVideosSorted(framesRoot(), videoNames()), 7);
        state.counters["frames"] = double(lists.plain.size());
    }
}
BENCHMARK(BM_SlideshowCollect100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FramesPageCollect100k(benchmark::State& state) {
    warm();
    const FrameSearch::UserFrameTable table;
    quint64 seed = 0;
    for (auto _ : state) {
        const auto frames = FrameSearch::CollectFramesPage(videoNames(), true, framesOf, table, ++seed);
        benchmark::DoNotOptimize(frames.size());
    }
}
BENCHMARK(BM_FramesPageCollect100k)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
