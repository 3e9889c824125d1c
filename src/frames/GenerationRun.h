#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

class AppContext;
class LibraryDatabase;
class PngEncoderQueue;

// What the generation run needs of a video engine: open, the two length readings and exact
// grabs. The run owns its engines (one per grabbing thread) and never touches the player's.
class GrabEngine {
public:
    virtual ~GrabEngine() = default;
    virtual bool Open(const QString& path, QDeadlineTimer deadline, QString* error) = 0;
    virtual void Close() = 0;
    virtual double LengthMs() const = 0;
    virtual qint64 StopPosition() const = 0;
    // The picture size of the open file; empty when the engine cannot tell.
    virtual QSize PictureSize() const { return {}; }
    // True when the engine decodes in a process of its own: a grab that failed after its
    // deadline then carries the reason the process was ended, which the run stores as is.
    virtual bool Isolated() const { return false; }
    // The exact picture at position (100-ns units); null on failure, error says why.
    virtual QImage Grab(qint64 position, QDeadlineTimer deadline, const std::atomic_bool* cancel,
                        QString* error) = 0;
    // Fast strips (see VideoEngine::GrabKeyframe): the keyframe near position and its own
    // position in *shown.
    virtual bool SupportsKeyframeGrabs() const { return false; }
    virtual QImage GrabKeyframe(qint64 position, qint64* shown, QDeadlineTimer deadline,
                                const std::atomic_bool* cancel, QString* error) {
        Q_UNUSED(position);
        Q_UNUSED(shown);
        Q_UNUSED(deadline);
        Q_UNUSED(cancel);
        if (error) *error = QStringLiteral("This engine cannot grab keyframes alone");
        return {};
    }
};

// The capture plan as the run uses it: the frame count for a length in ms (false with a
// message when the settings cannot give one) and the position of frame i of n.
struct GenerationPlan {
    std::function<bool(double lengthMs, int* count, QString* error)> frameCount;
    std::function<qint64(int index, int count, qint64 stopPosition)> position;
};

struct GenerationOptions {
    QString databasePath; // the run opens its own connection on its thread
    QString framesPath;   // ends in "/"
    std::function<std::unique_ptr<GrabEngine>()> createEngine;
    GenerationPlan plan;
    // Engines grabbing different positions of one file at once. An engine that cannot be
    // opened a second time leaves the file to the first one.
    int grabThreads = 2;
    // Files taken at once (1 to kMaxJobs), each on engines of its own: with more than one, the
    // jobs are shared out as engines (one per file, or up to grabThreads on a batch of fewer
    // files); a run of one file at a time has grabThreads engines on its file.
    int jobs = 1;
    // Fast strips: each planned position takes the nearest keyframe (at or before it, or the
    // next one when closer), decoded alone, and its frame file is named with the keyframe's
    // own position; positions landing on one keyframe give one frame. An engine that cannot,
    // or a file without a keyframe index, is grabbed exactly instead (said in the log).
    bool fastKeyframes = false;
    int openTimeoutMs = 4000;
    int pictureTimeoutMs = 10000;
    // The whole file, from its open to its last frame, gets at most the open deadline, one
    // picture deadline and frameBudgetMs per planned frame, never more than fileTimeCapMs: an
    // engine that takes nearly the picture deadline for every frame (libVLC on a stream with
    // a time-stamp jump took 9 s a frame) gives up the file instead of stalling the batch.
    int frameBudgetMs = 3000;
    int fileTimeCapMs = 10 * 60 * 1000;
};

// Counts of one run.
struct GenerationSummary {
    int files = 0;     // entries after the ".png"/".lock" filter
    int processed = 0; // completed videostrips
    int failed = 0;    // missing, refused, failed while preparing or capturing
    bool canceled = false;
    QStringList failures; // "path: message" per failed file
};

// The frame generation run over a list of files: for each file the crash-guard marks, the old
// videostrip deleted, the planned frames grabbed and written as PNG files named after the
// video and position, arranged into the bucket, and the file marked processed.
//
// Run() works on the calling thread (a worker); the signals are emitted from there, so
// receivers on the window thread get them queued. Only one capture runs in a process at a
// time: a second one is refused with "Another video is processing frames. Please try again
// later" before anything is touched.
//
// Speed: the planned positions of a file are independent, so several engines grab different
// positions at once while a separate thread writes the PNG files. Log lines, file names and
// marks are those of a run that takes the frames one after another: frames are taken in
// plan order, and a frame counts only when every frame before it was taken.
//
// With options.jobs above 1, that many files run at once, each on a lane (a thread with its
// own engines and PNG writer). The calling thread stays the only one that uses the library
// connection, arranges or deletes frame files and emits the signals: the lanes hand it those
// steps, so results reach the library in the order the files finish. A file's log lines go
// out together when it ends.
class GenerationRun : public QObject {
    Q_OBJECT
public:
    GenerationRun(AppContext& context, GenerationOptions options, QObject* parent = nullptr);
    ~GenerationRun() override;

    // The batch: filters the list, then generates each file until the batch is cancelled.
    // Clears the cancel flags first (ResetCancel), so an earlier cancel never stops a new
    // run; a caller that starts Run on another thread calls ResetCancel itself beforehand and
    // passes resetCancel = false, so that a cancel pressed right after the start counts.
    GenerationSummary Run(const QStringList& list, bool resetCancel = true);
    void ResetCancel();

    // The progress window's cancel: stops the current file and the batch.
    void CancelFileAndBatch();
    // The panel's cancel: the current file is completed first.
    void CancelBatch();

    // True while any run of this process is capturing.
    static bool CaptureRunning();

    static constexpr int kMaxJobs = 8;
    static const QString kAnotherVideoText;
    // The log line's start for a list entry that is passed over as a frame picture or a
    // lock file (its name contains ".png" or ".lock"); the entry follows.
    static const QString kSkippedText;
    // "File 3 of 7: a & b.avi", the name as it is (every label showing it is plain text).
    static QString StatusText(int index, int count, const QString& path);
    // "frame # 1/13 Pos=514285714, 51sec  _p51,43."
    static QString FrameLogLine(int index, int count, qint64 position);
    // The time limit of a file of frames planned frames under these options, in ms.
    static qint64 FileTimeLimitMs(const GenerationOptions& options, int frames);

signals:
    void logLine(const QString& text);
    // Both overall bars, 0..100.
    void overallProgress(int percent);
    // labelGenerateFrames and the progress window's label.
    void statusText(const QString& text);
    // The per-frame bar: position of maximum; shown is false when it is hidden.
    void frameProgress(int position, int maximum, bool shown);
    // panel_ProcessingFrames: visible exactly while a capture loop runs.
    void processingChanged(bool visible);
    // Frame index of the file was taken and handed to the PNG writer (framePath in framesPath).
    void frameQueued(int index, const QString& framePath);
    // A file's videostrip is complete: add the name to processedFilesSl.
    void fileProcessed(const QString& fileName);
    // The file opened: its picture size (empty when unknown) and length as "hh:mm:ss". The run
    // has already stored the missing ones in video_details; the window fills its records.
    void videoDetailsRead(const QString& path, QSize size, const QString& length);
    // A refusal or failure meant for the error strip or a message box.
    void message(const QString& text);
    // Final status line: "Done" or "Canceled".
    void finished(const QString& status);

private:
    enum class FileResult { Processed, Canceled, Failed };
    // What one file at a time needs: its engines, its PNG writer and its clock. A run of one
    // file at a time has one lane on the calling thread; a parallel run one thread per lane.
    struct Lane;
    void runLane(Lane& lane);
    // The next file for the lane (index into files_), or -1 when the batch is over.
    int takeFile(Lane& lane);
    FileResult generateFile(Lane& lane, const QString& path, QString* failure);
    bool prepareFile(Lane& lane, const QString& path, QString* refusal);
    FileResult captureFrames(Lane& lane, const QString& path);
    // Width, height and length of the opened file into its video's record where missing.
    void recordVideoDetails(Lane& lane, const QString& path);
    void log(const QString& text);
    void log(Lane& lane, const QString& text);
    // The library connection, the frames folder's arrangement and every signal belong to the
    // thread that called Run: a lane on another thread hands them over (onRunThread waits for
    // the result, post does not) and that thread serves them in the order they came.
    bool onRunThreadNow() const;
    void post(std::function<void()> job);
    template <class F>
    auto onRunThread(F job) -> decltype(job());
    void serveRunThread(const std::function<bool()>& done);
    void laneFrameProgress(Lane& lane, int position, int maximum, bool shown);

    AppContext& context_;
    GenerationOptions options_;
    // This run's own cancel requests: the current file, the batch. Nothing else (the rescan,
    // the player) shares them, so cancelling or starting another operation never touches them.
    std::atomic_bool flagCancelFile_{false};
    std::atomic_bool flagCancelBatch_{false};
    // The run's thread only.
    std::unique_ptr<LibraryDatabase> db_;
    bool dbOpen_ = false;
    QString dbError_;
    GenerationSummary* summary_ = nullptr;
    int finished_ = 0;   // files done, whatever their result
    int capturing_ = 0;  // lanes inside a capture loop (processingChanged)
    int focusLane_ = -1; // the lane whose frames the per-frame bar shows
    int lanes_ = 1;
    std::set<int> running_; // files in hand (indexes into files_)
    int statusFile_ = -1;   // the file the status text names
    // Shared by the lanes (scheduleMutex_).
    QStringList files_;
    std::vector<bool> taken_;
    QStringList runningNames_; // frames and marks go by file name: one file of a name at a time
    std::mutex scheduleMutex_;
    std::condition_variable scheduleChanged_;
    // Jobs for the run's thread.
    std::thread::id runThread_;
    std::mutex jobsMutex_;
    std::condition_variable jobsChanged_;
    std::deque<std::function<void()>> jobs_;
};
