// Listing one video's generated frames in a bucket of 1,000,000 frame files through the frame
// index: the first read of the bucket, then look-ups once it is indexed (goal: <= 1 ms).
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

#include "library/FrameFiles.h"
#include "library/FrameIndex.h"

namespace {

// 10,000 videos × 100 frames gives the 1,000,000 files of the one bucket.
constexpr int kVideos = 10'000;
constexpr int kFramesPerVideo = 100; // 1,000,000 files in the bucket "vi"

// Six-digit zero padding gives every name one length and format, e.g. 4242 becomes "video
// 004242.avi".
QByteArray videoName(int v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "video %06d.avi", v);
    return QByteArray(buf);
}

// The frames folder, made once and kept between runs (LUMIVAULT_BENCH_DATA or /tmp).
QByteArray framesRoot() {
    // Built once per process; the .complete marker is written only after every file exists, so
    // later runs skip the million creations, and an interrupted run leaves no marker and the next
    // run makes the files again (O_TRUNC lets that overwrite).
    static QByteArray root = [] {
        const char* base = std::getenv("LUMIVAULT_BENCH_DATA");
        QByteArray dir = QByteArray(base && *base ? base : "/tmp") + "/lumivault-frameindex-1m/";
        const QByteArray marker = dir + ".complete";
        if (access(marker.constData(), F_OK) == 0) return dir + "zr_frames/";
        const QByteArray bucket = dir + "zr_frames/vi/";
        // The shell's mkdir -p makes every missing level, and the single quotes keep a base path
        // with spaces as one argument.
        std::string cmd = "mkdir -p '" + bucket.toStdString() + "'";
        if (std::system(cmd.c_str()) != 0) std::abort();
        std::fprintf(stderr, "creating %d frame files in %s ...\n", kVideos * kFramesPerVideo,
                     bucket.constData());
        for (int v = 0; v < kVideos; ++v) {
            const QByteArray name = videoName(v);
            for (int i = 1; i <= kFramesPerVideo; ++i) {
                const QByteArray path =
                    bucket + name + QFile::encodeName(FrameFiles::FrameSuffix(i, qint64(i) * 37'000'000));
                const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                // Any failed create aborts, so a run never times an incomplete tree.
                if (fd < 0) std::abort();
                close(fd);
            }
        }
        const int fd = open(marker.constData(), O_WRONLY | O_CREAT, 0644);
        close(fd);
        return dir + "zr_frames/";
    }();
    return root;
}

void BM_FirstReadOfBucket(benchmark::State& state) {
    const QByteArray root = framesRoot();
    for (auto _ : state) {
        // A new FrameIndex is made on each iteration, so no earlier read of the bucket carries
        // over; two iterations keep the million-file reads short.
        FrameIndex index;
        benchmark::DoNotOptimize(index.CountFramesOfVideo(root, videoName(4242)));
    }
}
BENCHMARK(BM_FirstReadOfBucket)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ListFramesOfVideoIndexed(benchmark::State& state) {
    const QByteArray root = framesRoot();
    // The shared index is given one count before the loop, so the bucket is read before timing and
    // the loop times look-ups.
    FrameIndex& index = FrameIndex::Shared();
    index.CountFramesOfVideo(root, videoName(0)); // read the bucket once
    int v = 0;
    qsizetype frames = 0;
    for (auto _ : state) {
        const QList<QByteArray> list = index.FramesOfVideo(root, videoName(v));
        frames = list.size();
        benchmark::DoNotOptimize(list.constData());
        // 7919 shares no factor with 10,000, so the steps visit every video before repeating: 0,
        // 7919, 5838, ...
        v = (v + 7919) % kVideos;
    }
    state.counters["frames"] = double(frames);
    // bucketReads is read after the loop, showing how many bucket reads the shared index made in
    // all.
    state.counters["bucketReads"] = double(index.bucketReads());
}
BENCHMARK(BM_ListFramesOfVideoIndexed)->Unit(benchmark::kMicrosecond);

// The public call as the program makes it: QString in, sorted full paths out.
void BM_ListFramesOfVideoSorted(benchmark::State& state) {
    const QString frames = QFile::decodeName(framesRoot());
    // The literal equals videoName(0); this untimed count goes through the same public path as the
    // loop.
    FrameFiles::CountFramesOfVideo(frames, "video 000000.avi");
    int v = 0;
    for (auto _ : state) {
        QStringList list = FrameFiles::ListFramesOfVideo(frames, QFile::decodeName(videoName(v)));
        FrameFiles::SortByFrameIndex(list);
        benchmark::DoNotOptimize(list.constData());
        v = (v + 7919) % kVideos;
    }
}
BENCHMARK(BM_ListFramesOfVideoSorted)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
