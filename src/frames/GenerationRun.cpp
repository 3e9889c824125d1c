#include "frames/GenerationRun.h"

#include <cmath>
#include <condition_variable>
#include <exception>
#include <type_traits>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QSet>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>

#include "frames/PngWriter.h"
#include "frames/VideoDetails.h"
#include "library/FrameFiles.h"
#include "library/LibraryDatabase.h"
#include "settings/AppContext.h"
#include "util/Formats.h"
#include "util/Paths.h"

Q_LOGGING_CATEGORY(lcGenerate, "lumivault.generate", QtInfoMsg)

namespace {

std::atomic_bool g_captureRunning{false};

// A failure that ends the current file; stored tells whether error_msg was already written.
struct FileError {
    QString message;
    bool stored = false;
};

// Grabs the planned positions of one file with several engines at once; the consumer takes
// the pictures in plan order. Workers never run more than lookAhead frames ahead of it.
class GrabPipeline {
public:
    struct Slot {
        bool done = false;
        bool timedOut = false;
        QImage image;
        QString error;
        qint64 shown = -1; // keyframe grabs: the picture's own position
    };

    // first: the first position's picture when it was grabbed already (the fast-mode probe).
    GrabPipeline(const std::vector<GrabEngine*>& engines, const QList<qint64>& positions, int timeoutMs,
                 QDeadlineTimer fileDeadline, bool keyframes = false, Slot* first = nullptr)
        : positions_(positions), slots_(size_t(positions.size())), timeoutMs_(timeoutMs),
          fileDeadline_(fileDeadline), lookAhead_(int(engines.size()) + 1), keyframes_(keyframes) {
        if (first && !slots_.empty()) {
            slots_[0] = std::move(*first);
            slots_[0].done = true;
            next_ = 1;
        }
        for (GrabEngine* engine : engines)
            threads_.emplace_back([this, engine] { work(engine); });
    }

    ~GrabPipeline() {
        Abort();
        for (auto& t : threads_)
            t.join();
    }

    void Abort() {
        {
            std::lock_guard lock(mutex_);
            abort_ = true;
        }
        changed_.notify_all();
    }

    // Waits until frame index (0-based) is settled; poll runs about every 50 ms meanwhile.
    Slot Take(int index, const std::function<void()>& poll) {
        std::unique_lock lock(mutex_);
        while (!slots_[size_t(index)].done) {
            changed_.wait_for(lock, std::chrono::milliseconds(50));
            if (slots_[size_t(index)].done) break;
            lock.unlock();
            poll();
            lock.lock();
        }
        Slot slot = std::move(slots_[size_t(index)]);
        slots_[size_t(index)].image = QImage();
        consumed_ = index + 1;
        lock.unlock();
        changed_.notify_all();
        return slot;
    }

private:
    void work(GrabEngine* engine) {
        // Fast batches go through whole libraries: their decoding gives way to the desktop.
        // (A thread's nice value is its own on Linux; it ends with the file.)
        if (keyframes_) ::setpriority(PRIO_PROCESS, id_t(::gettid()), 10);
        for (;;) {
            int index;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] {
                    return abort_ || next_ >= positions_.size() || next_ < consumed_ + lookAhead_;
                });
                if (abort_ || next_ >= positions_.size()) return;
                index = int(next_++);
            }
            QDeadlineTimer deadline(timeoutMs_);
            if (fileDeadline_ < deadline) deadline = fileDeadline_;
            QString error;
            qint64 shown = -1;
            QImage image = keyframes_ ? engine->GrabKeyframe(positions_[index], &shown, deadline, &abortFlag_, &error)
                                      : engine->Grab(positions_[index], deadline, &abortFlag_, &error);
            {
                std::lock_guard lock(mutex_);
                Slot& slot = slots_[size_t(index)];
                slot.done = true;
                slot.shown = shown;
                slot.timedOut = image.isNull() && deadline.hasExpired();
                slot.image = std::move(image);
                slot.error = error;
            }
            changed_.notify_all();
        }
    }

public:
    // The engines' cancel flag: set by Abort (through CancelGrabs) and by the consumer.
    std::atomic_bool abortFlag_{false};

private:
    const QList<qint64> positions_;
    std::vector<Slot> slots_;
    const int timeoutMs_;
    const QDeadlineTimer fileDeadline_;
    const int lookAhead_;
    const bool keyframes_;
    std::mutex mutex_;
    std::condition_variable changed_;
    qsizetype next_ = 0;
    qsizetype consumed_ = 0;
    bool abort_ = false;
    std::vector<std::thread> threads_;
};

QString fileNameOf(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

} // namespace

const QString GenerationRun::kAnotherVideoText =
    QStringLiteral("Another video is processing frames. Please try again later");
const QString GenerationRun::kSkippedText = QStringLiteral("Skipped, a frame picture or lock file: ");

GenerationRun::GenerationRun(AppContext& context, GenerationOptions options, QObject* parent)
    : QObject(parent), context_(context), options_(std::move(options)) {
    if (!options_.framesPath.isEmpty() && !options_.framesPath.endsWith(QLatin1Char('/')))
        options_.framesPath += QLatin1Char('/');
    options_.grabThreads = qMax(1, options_.grabThreads);
}

GenerationRun::~GenerationRun() = default;

bool GenerationRun::CaptureRunning() {
    return g_captureRunning.load();
}

void GenerationRun::CancelFileAndBatch() {
    flagCancelBatch_ = true;
    flagCancelFile_ = true;
}

void GenerationRun::CancelBatch() {
    flagCancelBatch_ = true;
}

QString GenerationRun::StatusText(int index, int count, const QString& path) {
    // Shown in plain-text labels and the CLI's bar: "&" stays as it is.
    return QStringLiteral("File %1 of %2").arg(index).arg(count) + QStringLiteral(": ") + fileNameOf(path);
}

QString GenerationRun::FrameLogLine(int index, int count, qint64 position) {
    QString seconds = QString::number(double(position) / 10000.0 / 1000.0, 'f', 2);
    seconds.replace(QLatin1Char('.'), QLatin1Char(','));
    return QStringLiteral("frame # %1/%2 Pos=%3, %4sec  _p%5.")
        .arg(index)
        .arg(count)
        .arg(position)
        .arg(position / 10000000)
        .arg(seconds);
}

qint64 GenerationRun::FileTimeLimitMs(const GenerationOptions& options, int frames) {
    const qint64 limit = qint64(options.openTimeoutMs) + options.pictureTimeoutMs +
                         qint64(std::max(frames, 0)) * options.frameBudgetMs;
    return std::min<qint64>(limit, options.fileTimeCapMs);
}

struct GenerationRun::Lane {
    int id = 0;
    bool buffered = false; // log lines wait for the file's end (parallel runs)
    QStringList lines;
    std::vector<std::unique_ptr<GrabEngine>> engines;
    std::unique_ptr<PngEncoderQueue> encoder;
    QElapsedTimer fileClock; // started before the file's open
};

void GenerationRun::log(const QString& text) {
    if (!onRunThreadNow()) {
        post([this, text] { log(text); });
        return;
    }
    qCDebug(lcGenerate) << text;
    emit logLine(text);
}

void GenerationRun::log(Lane& lane, const QString& text) {
    // Files running side by side keep their lines together: each file's block goes to the
    // log when it ends, in the order the files end.
    if (lane.buffered)
        lane.lines << text;
    else
        log(text);
}

bool GenerationRun::onRunThreadNow() const {
    return std::this_thread::get_id() == runThread_;
}

void GenerationRun::post(std::function<void()> job) {
    if (onRunThreadNow()) {
        job();
        return;
    }
    {
        std::lock_guard lock(jobsMutex_);
        jobs_.push_back(std::move(job));
    }
    jobsChanged_.notify_all();
}

template <class F>
auto GenerationRun::onRunThread(F job) -> decltype(job()) {
    using R = decltype(job());
    if (onRunThreadNow()) return job();
    std::mutex mutex;
    std::condition_variable done;
    bool ready = false;
    std::conditional_t<std::is_void_v<R>, int, R> result{};
    std::exception_ptr thrown; // a FileError goes back to the lane that asked
    post([&] {
        try {
            if constexpr (std::is_void_v<R>)
                job();
            else
                result = job();
        } catch (...) {
            thrown = std::current_exception();
        }
        std::lock_guard lock(mutex);
        ready = true;
        done.notify_all();
    });
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return ready; });
    if (thrown) std::rethrow_exception(thrown);
    if constexpr (!std::is_void_v<R>) return result;
}

void GenerationRun::serveRunThread(const std::function<bool()>& finished) {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(jobsMutex_);
            jobsChanged_.wait(lock, [&] { return !jobs_.empty() || finished(); });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

void GenerationRun::laneFrameProgress(Lane& lane, int position, int maximum, bool shown) {
    post([this, id = lane.id, position, maximum, shown] {
        if (focusLane_ < 0) focusLane_ = id;
        if (focusLane_ != id) return;
        emit frameProgress(position, maximum, shown);
        if (!shown) focusLane_ = -1;
    });
}

void GenerationRun::ResetCancel() {
    flagCancelFile_ = false;
    flagCancelBatch_ = false;
}

GenerationSummary GenerationRun::Run(const QStringList& list, bool resetCancel) {
    GenerationSummary summary;
    if (resetCancel) ResetCancel();

    // A library that could not be loaded is never written: the batch is refused before any
    // frame or mark is touched.
    if (LibraryDatabase::WritesRefusedFor(options_.databasePath)) {
        const QString text = LibraryDatabase::ReadOnlyText();
        emit message(text);
        summary.failed = int(list.size());
        summary.failures << text;
        return summary;
    }

    // One capture at a time in the process; refused before any file is touched.
    bool expected = false;
    if (!g_captureRunning.compare_exchange_strong(expected, true)) {
        emit message(kAnotherVideoText);
        summary.failed = int(list.size());
        summary.failures << kAnotherVideoText;
        return summary;
    }
    struct Release {
        ~Release() { g_captureRunning = false; }
    } release;
    // What a killed run left half-written (its temporary PNGs) goes before this one starts.
    if (const int left = PngWriter::RemoveLeftoverTempFiles(options_.framesPath))
        qCInfo(lcGenerate) << "removed" << left << "temporary files left by an earlier run";

    QStringList files;
    QStringList skipped;
    for (const QString& entry : list) {
        // Frame pictures and lock files are never videos; only the name counts, so a folder
        // such as "/media/x.png.d/" does not hide its videos.
        const QString name = fileNameOf(entry);
        if (name.contains(QLatin1String(".png")) || name.contains(QLatin1String(".lock")))
            skipped << entry;
        else
            files << entry;
    }
    summary.files = int(files.size());

    runThread_ = std::this_thread::get_id();
    db_ = std::make_unique<LibraryDatabase>(options_.databasePath);
    dbError_.clear();
    dbOpen_ = db_->Open(&dbError_);
    summary_ = &summary;
    finished_ = 0;
    capturing_ = 0;
    focusLane_ = -1;
    running_.clear();
    statusFile_ = -1;
    {
        std::lock_guard lock(scheduleMutex_);
        files_ = files;
        taken_.assign(size_t(files.size()), false);
        runningNames_.clear();
    }

    emit overallProgress(0);
    log(QStringLiteral("Generating frames"));
    for (const QString& entry : std::as_const(skipped))
        log(kSkippedText + entry);
    const int count = int(files.size());
    const int lanes = qBound(1, qMin(options_.jobs, kMaxJobs), qMax(1, count));
    lanes_ = lanes;
    if (lanes == 1) {
        Lane lane;
        runLane(lane);
    } else {
        // Each lane a thread of its own with one engine; this thread writes the library and
        // emits the signals meanwhile.
        std::vector<std::unique_ptr<Lane>> laneList;
        std::vector<std::thread> threads;
        std::atomic_int running{lanes};
        for (int k = 0; k < lanes; ++k) {
            auto lane = std::make_unique<Lane>();
            lane->id = k;
            lane->buffered = true;
            Lane* l = lane.get();
            laneList.push_back(std::move(lane));
            threads.emplace_back([this, l, &running] {
                runLane(*l);
                running.fetch_sub(1);
                std::lock_guard lock(jobsMutex_);
                jobsChanged_.notify_all();
            });
        }
        serveRunThread([&] { return running.load() == 0; });
        for (auto& t : threads)
            t.join();
        serveRunThread([] { return true; }); // anything posted last
    }
    FrameFiles::ArrangeFrameFiles(options_.framesPath);
    db_.reset();
    summary_ = nullptr;
    flagCancelFile_ = false;

    QString status = QStringLiteral("Done");
    if (flagCancelBatch_) {
        flagCancelBatch_ = false;
        summary.canceled = true;
        status = QStringLiteral("Canceled");
        log(QStringLiteral("Canceled"));
    } else {
        emit overallProgress(100);
    }
    log(QStringLiteral("Done"));
    emit statusText(status);
    emit finished(status);
    return summary;
}

int GenerationRun::takeFile(Lane& lane) {
    std::unique_lock lock(scheduleMutex_);
    for (;;) {
        if (flagCancelBatch_) return -1;
        bool left = false;
        for (int i = 0; i < int(files_.size()); ++i) {
            if (taken_[size_t(i)]) continue;
            left = true;
            // Frames and marks are kept by file name: a file named like one in progress waits.
            if (runningNames_.contains(fileNameOf(files_[i]))) continue;
            taken_[size_t(i)] = true;
            runningNames_ << fileNameOf(files_[i]);
            const QString path = files_[i];
            const int count = int(files_.size());
            lock.unlock();
            onRunThread([this, i, count, path, id = lane.id] {
                emit overallProgress(int(100LL * finished_ / count));
                emit statusText(StatusText(i + 1, count, path));
                focusLane_ = id;
                running_.insert(i);
                statusFile_ = i;
            });
            return i;
        }
        if (!left) return -1;
        scheduleChanged_.wait_for(lock, std::chrono::milliseconds(100));
    }
}

void GenerationRun::runLane(Lane& lane) {
    lane.encoder = std::make_unique<PngEncoderQueue>(3);
    for (;;) {
        const int i = takeFile(lane);
        if (i < 0) break;
        const QString path = files_[i];
        // A block of a parallel run says which file it is.
        if (lane.buffered) lane.lines << StatusText(i + 1, int(files_.size()), path);
        QString failure;
        FileResult result;
        if (!dbOpen_) {
            log(lane, QStringLiteral("Exception while preparing file. Details: ") + dbError_);
            failure = dbError_;
            result = FileResult::Failed;
        } else {
            result = generateFile(lane, path, &failure);
        }
        const QStringList lines = std::exchange(lane.lines, {});
        onRunThread([&] {
            for (const QString& line : lines)
                log(line);
            ++finished_;
            running_.erase(i);
            if (lane.buffered) {
                // Side by side, the bar counts the files done, and the status names a file
                // still in hand rather than one that has ended.
                const int count = int(files_.size());
                emit overallProgress(int(100LL * finished_ / count));
                if (statusFile_ == i && !running_.empty()) {
                    statusFile_ = *running_.begin();
                    emit statusText(StatusText(statusFile_ + 1, count, files_[statusFile_]));
                }
            }
            switch (result) {
            case FileResult::Processed:
                ++summary_->processed;
                break;
            case FileResult::Canceled:
                break;
            case FileResult::Failed:
                ++summary_->failed;
                summary_->failures << path + QStringLiteral(": ") + failure;
                break;
            }
        });
        {
            std::lock_guard lock(scheduleMutex_);
            runningNames_.removeOne(fileNameOf(path));
        }
        scheduleChanged_.notify_all();
    }
    for (auto& engine : lane.engines)
        engine->Close();
    lane.engines.clear();
    lane.encoder.reset();
}

GenerationRun::FileResult GenerationRun::generateFile(Lane& lane, const QString& path, QString* failure) {
    if (!Paths::NameExists(path)) {
        log(lane, QStringLiteral("File not found: ") + path);
        *failure = QStringLiteral("File not found");
        return FileResult::Failed;
    }
    try {
        QString refusal;
        if (!prepareFile(lane, path, &refusal)) {
            // A refusal is not an exception: it goes to the error strip, not the log.
            *failure = refusal;
            post([this, refusal] { emit message(refusal); });
            onRunThread([&] { return db_->SetFileError(refusal, fileNameOf(path), folderOf(path)); });
            return FileResult::Failed;
        }
    } catch (const FileError& e) {
        log(lane, QStringLiteral("Exception while preparing file. Details: ") + e.message);
        if (!e.stored) onRunThread([&] { return db_->SetFileError(e.message, fileNameOf(path), folderOf(path)); });
        *failure = e.message;
        for (auto& engine : lane.engines)
            engine->Close();
        return FileResult::Failed;
    }
    FileResult result = FileResult::Failed;
    try {
        result = captureFrames(lane, path);
    } catch (const FileError& e) {
        log(lane, QStringLiteral("Exception while processing file. Details: ") + e.message +
                      QStringLiteral(", file=") + path);
        if (!e.stored) onRunThread([&] { return db_->SetFileError(e.message, fileNameOf(path), folderOf(path)); });
        *failure = e.message;
        result = FileResult::Failed;
        // A failed file keeps no half of a videostrip.
        lane.encoder->WaitIdle();
        lane.encoder->TakeFailures();
        onRunThread([&] { return FrameFiles::DeleteFramesOfVideo(options_.framesPath, path); });
    }
    for (auto& engine : lane.engines)
        engine->Close();
    return result;
}

bool GenerationRun::prepareFile(Lane& lane, const QString& path, QString* refusal) {
    const QString name = fileNameOf(path);
    QString error;
    onRunThread([&] {
        // Generation always retries a file an earlier open attempt left marked.
        if (!db_->SetCannotOpen(name, false, &error)) throw FileError{error};
        // The mark is committed before the old videostrip goes and the engine is touched.
        if (!db_->SetLocked(name, true, &error)) throw FileError{error};
        FrameFiles::DeleteFramesOfVideo(options_.framesPath, path);
    });

    *refusal = Paths::VideoFileUnusableText(path);
    if (!refusal->isEmpty()) return false;
    if (lane.engines.empty()) {
        std::unique_ptr<GrabEngine> engine = options_.createEngine ? options_.createEngine() : nullptr;
        if (!engine) throw FileError{QStringLiteral("No video engine")};
        lane.engines.push_back(std::move(engine));
    }
    if (!onRunThread([&] { return db_->SetCannotOpen(name, true, &error); })) throw FileError{error};
    lane.fileClock.start();
    if (!lane.engines[0]->Open(path, QDeadlineTimer(options_.openTimeoutMs), &error)) {
        if (error.isEmpty()) error = QStringLiteral("Timeout. Could not load video.");
        throw FileError{error};
    }
    if (!onRunThread([&] { return db_->SetCannotOpen(name, false, &error); })) throw FileError{error};
    recordVideoDetails(lane, path);
    return true;
}

void GenerationRun::recordVideoDetails(Lane& lane, const QString& path) {
    const GrabEngine* engine = lane.engines[0].get();
    const QSize size = engine->PictureSize();
    const QString length = Formats::SecondsToHms(qint64(std::trunc(engine->LengthMs() / 1000.0)));
    QString error;
    const bool stored = onRunThread([&] {
        const bool ok = VideoDetails::StoreMissing(*db_, path, size, length, nullptr, &error);
        emit videoDetailsRead(path, size, length);
        return ok;
    });
    if (!stored) log(lane, QStringLiteral("Could not store the video details: ") + error);
}

GenerationRun::FileResult GenerationRun::captureFrames(Lane& lane, const QString& path) {
    const QString videoName = fileNameOf(path);
    const QString folder = folderOf(path);
    GrabEngine* first = lane.engines[0].get();
    const auto storeError = [&](const QString& text) {
        onRunThread([&] { return db_->SetFileError(text, videoName, folder); });
    };

    if (first->LengthMs() < 1000) {
        storeError(QStringLiteral("duration = 0"));
        throw FileError{QStringLiteral("Duration = 0"), true};
    }
    int n = 0;
    QString error;
    if (!options_.plan.frameCount || !options_.plan.frameCount(first->LengthMs(), &n, &error))
        throw FileError{error.isEmpty() ? QStringLiteral("No capture plan") : error};
    if (!QDir().mkpath(options_.framesPath) || !QFileInfo(options_.framesPath).isDir())
        throw FileError{QStringLiteral("Directory could not be created: ") + options_.framesPath};
    log(lane, QStringLiteral("Capturing %1 frames").arg(n));

    // The processing panel shows while any file is being captured; the per-frame bar follows
    // the file started last.
    struct Cleanup {
        GenerationRun* run;
        Lane& lane;
        int n;
        ~Cleanup() {
            run->post([r = run] {
                if (--r->capturing_ == 0) emit r->processingChanged(false);
            });
            run->laneFrameProgress(lane, 0, n, false);
        }
    } cleanup{this, lane, n};
    laneFrameProgress(lane, 0, n, true);
    post([this] {
        if (capturing_++ == 0) emit processingChanged(true);
    });

    const qint64 stop = first->StopPosition();
    log(lane, QStringLiteral("max pos=%1, %2sec").arg(stop).arg(stop / 10000000));

    QList<qint64> positions;
    for (int i = 1; i <= n; ++i)
        positions << options_.plan.position(i, n, stop);
    const qint64 limitMs = FileTimeLimitMs(options_, n);
    const QDeadlineTimer fileDeadline(std::max<qint64>(0, limitMs - lane.fileClock.elapsed()));

    // More engines on the same file, each grabbing other positions. The file opened once
    // already, so a second open that fails only costs speed.
    std::vector<GrabEngine*> grabbers{first};
    // Several files at once share the decoders: one engine each, unless the batch has fewer
    // files than it may take at once.
    const int perFile = options_.jobs > 1 ? qBound(1, options_.jobs / lanes_, options_.grabThreads) : options_.grabThreads;
    const int wanted = qMin(perFile, n);
    for (int k = 1; k < wanted; ++k) {
        if (int(lane.engines.size()) <= k) {
            std::unique_ptr<GrabEngine> engine = options_.createEngine();
            if (!engine) break;
            lane.engines.push_back(std::move(engine));
        }
        QString openError;
        QDeadlineTimer openDeadline(options_.openTimeoutMs);
        if (fileDeadline < openDeadline) openDeadline = fileDeadline;
        if (!lane.engines[size_t(k)]->Open(path, openDeadline, &openError)) {
            qCWarning(lcGenerate) << "second engine could not open" << path << openError;
            break;
        }
        grabbers.push_back(lane.engines[size_t(k)].get());
    }

    // Fast strips need an engine that grabs keyframes alone and a file with a keyframe index
    // (tried on the first position); otherwise this file is grabbed exactly.
    // The probe's picture is the first frame.
    bool keyframes = false;
    GrabPipeline::Slot probe;
    if (options_.fastKeyframes) {
        if (!first->SupportsKeyframeGrabs()) {
            log(lane, QStringLiteral("fast mode: this engine cannot grab keyframes alone; exact frames"));
        } else {
            QDeadlineTimer probeDeadline(options_.pictureTimeoutMs);
            if (fileDeadline < probeDeadline) probeDeadline = fileDeadline;
            probe.image = first->GrabKeyframe(positions.first(), &probe.shown, probeDeadline, nullptr, &probe.error);
            keyframes = !probe.image.isNull();
            log(lane, keyframes ? QStringLiteral("fast mode: nearest keyframes, named with their own positions")
                          : QStringLiteral("fast mode: %1; exact frames").arg(probe.error));
        }
    }

    PngEncoderQueue* encoder = lane.encoder.get();
    encoder->TakeFailures();
    bool canceled = false;
    int written = 0;                  // frames written (fast strips may write fewer than planned)
    QSet<qint64> shownPositions;      // fast strips: keyframes already written
    {
        GrabPipeline pipeline(grabbers, positions, options_.pictureTimeoutMs, fileDeadline, keyframes,
                              keyframes ? &probe : nullptr);
        // Before a file fails: the grabs stop and the frames already queued are written.
        const auto stopPipeline = [&] {
            pipeline.Abort();
            pipeline.abortFlag_ = true;
            encoder->WaitIdle();
        };
        for (int i = 1; i <= n; ++i) {
            laneFrameProgress(lane, i, n, true);
            const qint64 pos = positions[i - 1];
            log(lane, FrameLogLine(i, n, pos));
            QElapsedTimer waited;
            waited.start();
            int rounds = 0;
            GrabPipeline::Slot slot = pipeline.Take(i - 1, [&] {
                if (flagCancelFile_ || fileDeadline.hasExpired()) pipeline.abortFlag_ = true;
                if (waited.elapsed() >= 5000 * (rounds + 1)) {
                    ++rounds;
                    log(lane, QStringLiteral("waiting for position to be set..."));
                }
            });
            if (slot.image.isNull() && fileDeadline.hasExpired() && !flagCancelFile_) {
                // Failed the way a crash would leave it: locked, with the reason stored.
                const QString text =
                    QStringLiteral("time limit of %1 s for the file passed. giving up video on "
                                   "frame #%2")
                        .arg(double(limitMs) / 1000.0)
                        .arg(i);
                log(lane, text);
                storeError(text);
                stopPipeline();
                throw FileError{text, true};
            }
            if (slot.image.isNull() && !slot.timedOut && flagCancelFile_) {
                // The user's cancel stopped the grab: the file ends like a cancel between two
                // frames, with nothing stored against it.
                canceled = true;
                break;
            }
            if (slot.image.isNull()) {
                bool stored = false;
                if (slot.timedOut) {
                    // A worker process that did not answer was ended: its reason says so.
                    const QString text =
                        first->Isolated() && !slot.error.isEmpty()
                            ? slot.error + QStringLiteral("; giving up video on frame #%1").arg(i)
                            : QStringLiteral("could not set position. giving up video on frame #%1").arg(i);
                    log(lane, text);
                    storeError(text);
                    stored = true;
                } else if (!flagCancelFile_ && !slot.error.isEmpty()) {
                    storeError(slot.error);
                    stored = true;
                }
                qCInfo(lcGenerate) << "no picture for frame" << i << "of" << path << slot.error;
                stopPipeline();
                throw FileError{QStringLiteral("Could not set position. Giving up file") +
                                    (slot.timedOut || slot.error.isEmpty() ? QString() : QStringLiteral(": ") + slot.error),
                                stored};
            }
            // A keyframe's frame is named with its own position, so that everything reading
            // positions from frame names plays from the picture it shows; a keyframe two
            // planned positions share is written once.
            qint64 framePos = pos;
            if (keyframes) {
                framePos = slot.shown;
                if (shownPositions.contains(framePos)) {
                    log(lane, QStringLiteral("fast mode: frame #%1 is the keyframe of the one before").arg(i));
                    continue;
                }
                shownPositions.insert(framePos);
            }
            ++written;
            const QString framePath = options_.framesPath + videoName + FrameFiles::FrameSuffix(written, framePos);
            encoder->Enqueue(slot.image, framePath);
            post([this, written, framePath] { emit frameQueued(written, framePath); });
            const auto failures = encoder->TakeFailures();
            if (!failures.isEmpty()) {
                stopPipeline();
                throw FileError{failures.first().error};
            }
            if (flagCancelFile_) {
                canceled = true;
                break;
            }
        }
        pipeline.Abort();
        pipeline.abortFlag_ = true;
    }
    // The file counts only when every frame it claims is on disk.
    encoder->WaitIdle();
    const auto failures = encoder->TakeFailures();
    if (!failures.isEmpty()) throw FileError{failures.first().error};

    return onRunThread([&] {
        FrameFiles::ArrangeFrameFiles(options_.framesPath);
        if (!db_->SetLocked(videoName, false, &error)) throw FileError{error};
        if (canceled) return FileResult::Canceled;
        if (!db_->SetProcessed(videoName, true, &error)) throw FileError{error};
        emit fileProcessed(videoName);
        return FileResult::Processed;
    });
}
