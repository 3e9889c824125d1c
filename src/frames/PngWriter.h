#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include <QImage>
#include <QList>
#include <QString>

// PNG frame files: a fast libpng encoder, the safe replace of a target file, and an encoder
// thread so that frames are written while the next picture is being decoded.
//
// Frames are written at their full decoded size, so the encoder uses zlib level 1 and one
// fixed row filter ("sub") instead of libpng's per-row filter search, which alone costs more
// than the compression on 1080p pictures.
namespace PngWriter {

// Encodes image into an open file descriptor. False with a message on failure.
bool EncodePng(const QImage& image, int fd, QString* error = nullptr);

// Writes image as a PNG file at path. The picture is encoded into a temporary file in the
// target's folder (created when missing), which is then renamed over the target; when
// anything fails the temporary file is removed, the old target is left as it was and the
// failure is reported (false, *error).
bool SaveImageAsPng(const QImage& image, const QString& path, QString* error = nullptr);

// Removes what a killed writer left of SaveImageAsPng's temporary files in framesPath and its
// bucket folders (one level down): regular files named exactly "temp" + 20 letters A-Z +
// ".png.part" and older than a minute (a live writer's file is seconds old), nothing else.
// Returns how many were removed.
int RemoveLeftoverTempFiles(const QString& framesPath);

} // namespace PngWriter

// One thread writing PNG files from a first-in-first-out queue. Enqueue blocks while too
// many pictures wait (each 1080p picture holds several MB). Results are collected per job.
class PngEncoderQueue {
public:
    struct Failure {
        QString path;
        QString error;
    };

    explicit PngEncoderQueue(int maxWaiting = 3);
    // Writes what is queued, then stops the thread.
    ~PngEncoderQueue();
    PngEncoderQueue(const PngEncoderQueue&) = delete;
    PngEncoderQueue& operator=(const PngEncoderQueue&) = delete;

    // Queues a picture for SaveImageAsPng(image, path); done (optional) runs on the encoder
    // thread after the write with its outcome.
    void Enqueue(const QImage& image, const QString& path,
                 std::function<void(bool ok, const QString& error)> done = {});
    // Blocks until every queued picture is written.
    void WaitIdle();
    // The failed writes since the last call (written jobs only; call WaitIdle first for all).
    QList<Failure> TakeFailures();

private:
    struct Job {
        QImage image;
        QString path;
        std::function<void(bool, const QString&)> done;
    };
    void loop();

    const int maxWaiting_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    bool stopping_ = false;
    QList<Failure> failures_;
    std::thread thread_;
};
