// "Find Orphan Frames" and "Find Videos without frames" over 1,000,000 frame files of 100,000
// videos, side by side with `find FRAMES -name '*.png'` over the same tree (goal: each at most
// 2x find). The tree: 95,000 library videos with 10 frames each in their buckets, 50,000 frames
// of videos the library does not hold, 5,000 library videos without frames (their files exist).
// Interleaved runs with a warm cache; prints the medians and the ratios.
// Usage: maintenance_bench [RUNS]   (data in LUMIVAULT_BENCH_DATA or /tmp, kept between runs)
#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include "library/FrameFiles.h"
#include "scan/Maintenance.h"

namespace {

constexpr int kVideos = 100'000;
constexpr int kWithoutFrames = 5'000; // the last ones
constexpr int kFramesPerVideo = 10;
constexpr int kOrphanVideos = 5'000; // 10 frames each

// Names spread over 676 buckets, like a real library's first letters.
QString videoName(int v, const char* tag = "") {
    char buf[80];
    std::snprintf(buf, sizeof buf, "%c%c video%s %06d.avi", 'a' + v % 26, 'a' + (v / 26) % 26, tag, v);
    return QString::fromLatin1(buf);
}

void touch(const QByteArray& path, const char* content = nullptr) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) std::abort();
    if (content && ::write(fd, content, std::strlen(content)) < 0) std::abort();
    ::close(fd);
}

void writeFrames(const QString& framesPath, const QString& video) {
    const QByteArray folder = QFile::encodeName(framesPath + FrameFiles::FrameBucket(video) + u'/');
    ::mkdir(folder.constData(), 0755);
    for (int i = 1; i <= kFramesPerVideo; ++i)
        touch(folder + QFile::encodeName(video + FrameFiles::FrameSuffix(i, qint64(i) * 37'000'000)));
}

double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const char* base = std::getenv("LUMIVAULT_BENCH_DATA");
    const QString root = QString::fromLocal8Bit(base && *base ? base : "/tmp") + "/lumivault-maintenance-1m/";
    const QString framesPath = root + "zr_frames/";
    const QString videos = root + "videos/";

    QList<Maintenance::FileSnapshot> files;
    for (int v = 0; v < kVideos; ++v)
        files.append({v, v + 1, videoName(v), videos});

    if (!QFile::exists(root + ".complete")) {
        QDir(root).removeRecursively();
        QDir().mkpath(framesPath);
        QDir().mkpath(videos);
        std::fprintf(stderr, "creating 1,000,000 frame files in %s ...\n", qPrintable(framesPath));
        for (int v = 0; v < kVideos - kWithoutFrames; ++v)
            writeFrames(framesPath, videoName(v));
        for (int v = 0; v < kOrphanVideos; ++v)
            writeFrames(framesPath, videoName(v, " gone"));
        for (int v = kVideos - kWithoutFrames; v < kVideos; ++v)
            touch(QFile::encodeName(videos + videoName(v)), "video");
        touch(QFile::encodeName(root + ".complete"));
    }

    qsizetype orphans = 0, without = 0;
    const auto runFind = [&] {
        QProcess find;
        find.setStandardOutputFile(QProcess::nullDevice());
        find.start(QStringLiteral("find"), {framesPath, QStringLiteral("-name"), QStringLiteral("*.png")});
        find.waitForFinished(-1);
    };
    runFind(); // warm the cache
    std::vector<double> findTimes, orphanTimes, withoutTimes;
    for (int r = 0; r < runs; ++r) {
        findTimes.push_back(seconds(runFind));
        orphanTimes.push_back(
            seconds([&] { orphans = Maintenance::FindOrphanFrames(files, framesPath).size(); }));
        withoutTimes.push_back(
            seconds([&] { without = Maintenance::FindVideosWithoutFrames(files, framesPath).size(); }));
    }
    const double f = median(findTimes), o = median(orphanTimes), w = median(withoutTimes);
    std::printf("frame files: 1,000,000; videos: %d; runs: %d\n", kVideos, runs);
    std::printf("find -name '*.png'       %8.3f s\n", f);
    std::printf("Find Orphan Frames       %8.3f s  ratio %.2f  (%lld orphans)\n", o, o / f,
                (long long)orphans);
    std::printf("Find Videos w/o frames   %8.3f s  ratio %.2f  (%lld videos)\n", w, w / f,
                (long long)without);
    return (orphans == kOrphanVideos * kFramesPerVideo && without == kWithoutFrames) ? 0 : 1;
}
