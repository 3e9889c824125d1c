/*
 * Loads a video into the player engine and seeks it, keeping the view and the library database in
 * step. Before the engine touches a file, a cannot-open mark is written to the database; it is
 * cleared only after the file opened, so a crash or hang leaves the mark. A later load of that
 * file is then refused unless Shift is held. Seeks are followed by a polling wait for the engine's
 * pictureReady signal, seen through flagImageUpdated. Plain flags such as flagLoadingVideo,
 * settingPosition and flagCancelSetPosition keep loads and waits from overlapping. Library lookups
 * go through an optional gate, and the view falls back to a built-in default.
 */
#include "frames/OpenVideo.h"

#include <chrono>
#include <cmath>
#include <thread>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocale>

#include "frames/VideoDetails.h"
#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "util/Formats.h"
#include "util/Paths.h"
#include "util/TextFiles.h"

namespace {

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Prefixes the text with the current date and time in the locale's short format.
QString historyLine(const QString& text) {
    return QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat) + QStringLiteral("> ") +
           text;
}

} // namespace

OpenVideo::OpenVideo(VideoEngine* engine, Library* library, LibraryDatabase* db,
                     const QString& settingsFolder, OpenVideoView* view, std::atomic_bool* flagCancelPressed)
    : engine_(nullptr), library_(library), db_(db), settingsFolder_(settingsFolder),
      view_(view ? view : &defaultView_), flagCancelPressed_(flagCancelPressed) {
    // Goes through SetEngine so the pictureReady connection is made for the first engine as well.
    SetEngine(engine);
}

OpenVideo::~OpenVideo() {
    // The lambda captures this, so it must not fire once this object is gone.
    QObject::disconnect(pictureConnection_);
}

void OpenVideo::SetEngine(VideoEngine* engine) {
    // Only one engine's signal is followed at a time; the old connection goes before the new
    // engine is set.
    if (engine_) QObject::disconnect(pictureConnection_);
    engine_ = engine;
    // DirectConnection sets the flag on whatever thread emits, so WaitForPicture's sleeping loop
    // sees it without an event loop running.
    if (engine_)
        pictureConnection_ = QObject::connect(
            engine_, &VideoEngine::pictureReady, engine_, [this](qint64) { flagImageUpdated = true; },
            Qt::DirectConnection);
}

QString OpenVideo::Hhmmss(qint64 seconds) {
    return Formats::SecondsToHms(seconds);
}

LibraryDatabase* OpenVideo::writableDb() const {
    // A library that could not be loaded is never written: the video still opens and plays,
    // without the crash-guard marks and the details.
    return db_ && !db_->WritesRefused() ? db_ : nullptr;
}

// Returns false without a library. With a gate, the gate decides whether and how step runs, and
// its answer is returned.
bool OpenVideo::WithLibrary(const std::function<void()>& step) {
    if (!library_) return false;
    if (!libraryGate_) {
        step();
        return true;
    }
    return libraryGate_(step);
}

QString OpenVideo::FolderOf(const QString& path) const {
    QString folder = QFileInfo(path).path();
    // Adds a trailing slash, as the database's folder fields and the details text use.
    if (!folder.endsWith('/')) folder += '/';
    return folder;
}

void OpenVideo::ShowVideoPosition(double seconds) {
    videoPositionSeconds = seconds;
    // The position is rounded to whole seconds for the text: 61.6 shows as 62 seconds.
    const QString text = Hhmmss(qint64(std::nearbyint(seconds))) + QStringLiteral("/") + currentVideoHhmmss;
    view_->ShowVideoPosition(seconds, text);
}

bool OpenVideo::LoadVideo(const QString& path, bool shiftHeld) {
    view_->HideLoadError();
    // The same path again counts as success without reopening. The message is left out while a
    // progress window is open.
    if (!lastLoadedVideoFn.isEmpty() && path == lastLoadedVideoFn) {
        if (!progressWindowOpen) view_->ShowLoadError(QStringLiteral("File is already open."));
        return true;
    }
    // Asks the pending position wait to give up and refuses this load; the user retries once it
    // has stopped.
    if (settingPosition) {
        flagCancelSetPosition = true;
        view_->ShowLoadError(QStringLiteral(
            "The program is waiting to set position for the previous video. Please try again."));
        return false;
    }
    if (const QString unusable = Paths::VideoFileUnusableText(path); !unusable.isEmpty()) {
        view_->ShowLoadError(unusable);
        return false;
    }
    const qint64 fileSize = Paths::RegularFileSize(path);
    if (flagLoadingVideo) {
        view_->ShowLoadError(QStringLiteral("The program is busy loading another video. Please try again."));
        return false;
    }
    const QString name = Library::FileNamePart(path);
    bool marked = false;
    // The mark a previous attempt left behind. Holding Shift loads the file anyway.
    if (db_) db_->GetCannotOpen(name, &marked);
    if (marked && !shiftHeld) {
        view_->AddGenerationLog(QStringLiteral("skipping locked file (level2) ") + path);
        view_->ShowLoadError(QStringLiteral("Last attempt to load this file failed. Loading canceled."));
        return false;
    }
    // A load that comes from a frame is kept out of the play history once, then the flag is reset.
    if (flagComingFromFrame)
        flagComingFromFrame = false;
    else
        AppendPlayHistory(path);

    // Reset the player.
    lastVideoWidth = lastVideoHeight = 0;
    currentVideoHhmmss = Hhmmss(0);
    ShowVideoPosition(0);
    view_->SetSliderPosition(0);
    view_->PlayerReset();
    view_->ShowPleaseWait(true);
    memoVideoDetails.clear();
    flagVideoLoaded = false;
    flagLoadingVideo = true;

    QString failure;
    try {
        // Errors are thrown only to reach the cleanup below, and they are thrown again once it has
        // run.
        if (!engine_) throw LoadVideoError(QStringLiteral("No video engine"));
        // The mark is on disk before the engine touches the file: a crash or hang leaves it.
        QString dbError;
        if (writableDb() && !db_->SetCannotOpen(name, true, &dbError))
            throw LoadVideoError(QStringLiteral("Could not mark the file before opening it: ") + dbError);
        QString error;
        // A previously open file is closed first, since the engine holds one file at a time.
        if (engine_->IsOpen()) engine_->Close();
        // Opening gives up at kOpenTimeoutMs; the engine's error text becomes the load error.
        if (!engine_->Open(path, QDeadlineTimer(kOpenTimeoutMs), &error)) throw LoadVideoError(error);
        flagVideoLoaded = true;
        // If clearing fails, flagVideoLoaded is already true, so the file stays open below while
        // the error is still thrown afterwards.
        if (writableDb() && !db_->SetCannotOpen(name, false, &dbError))
            throw LoadVideoError(QStringLiteral("Could not clear the file's mark: ") + dbError);
        RecordVideoDetails(path);
    } catch (const LoadVideoError& e) {
        failure = e.message();
    }

    // A loaded file remembers its library file and entry; either may be null when the gate refuses
    // or the file is not in the library.
    if (flagVideoLoaded) {
        lastLoadedVideoFn = path;
        lastLoadedVideoFile = nullptr;
        lastLoadedVideoEntry = nullptr;
        WithLibrary([&] {
            lastLoadedVideoFile = VideoDetails::FindFileByPath(*library_, path);
            lastLoadedVideoEntry =
                lastLoadedVideoFile ? library_->GetVideoEntryOfFile(lastLoadedVideoFile) : nullptr;
        });
    } else {
        lastLoadedVideoFn.clear();
        lastLoadedVideoFile = nullptr;
        lastLoadedVideoEntry = nullptr;
        // After a failure the engine is closed, so no half-opened file stays in it.
        if (engine_ && engine_->IsOpen()) engine_->Close();
    }
    view_->ShowPleaseWait(false);
    flagLoadingVideo = false;
    view_->VideoLoaded(flagVideoLoaded);
    // Thrown only after the view and flagLoadingVideo are restored, so a failed load never leaves
    // the player waiting.
    if (!failure.isEmpty()) throw LoadVideoError(failure);

    const double lengthMs = GetVideoLengthMs(engine_);
    const double seconds = lengthMs / 1000.0;
    // Bytes become megabytes with two decimals: 5242880 bytes show as 5.00Mb. A file size below 0
    // counts as 0.
    memoVideoDetails = name + '\n' + QStringLiteral("Path: ") + FolderOf(path) + '\n' +
                       QStringLiteral("Size: %1Mb, Duration: %2 (%3secs, %4mins)")
                           .arg(double(std::max<qint64>(0, fileSize)) / 1048576.0, 0, 'f', 2)
                           .arg(Hhmmss(qint64(seconds)))
                           .arg(seconds, 0, 'f', 2)
                           .arg(seconds / 60.0, 0, 'f', 2) +
                       '\n' + QStringLiteral("Dimensions: %1x%2").arg(lastVideoWidth).arg(lastVideoHeight);
    currentVideoHhmmss = Hhmmss(qint64(seconds));
    ShowVideoPosition(0);
    return true;
}

bool OpenVideo::TryLoadVideo(const QString& path, bool shiftHeld) {
    try {
        return LoadVideo(path, shiftHeld);
    } catch (const LoadVideoError& e) {
        view_->ShowLoadError(e.message());
        if (writableDb()) db_->SetFileError(e.message(), QFileInfo(path).fileName(), FolderOf(path));
        return false;
    }
}

void OpenVideo::CloseLoadedVideo() {
    lastLoadedVideoFn.clear();
    if (engine_) {
        if (engine_->IsPlaying()) engine_->Pause();
        engine_->Close();
    }
    memoVideoDetails.clear();
    view_->VideoClosed();
}

void OpenVideo::RecordVideoDetails(const QString& path) {
    // The engine is read here, the records where the library allows it, the database on the
    // thread of this object's connection.
    int measuredWidth = 0, measuredHeight = 0;
    GetCurrentVideoSize_FromVideoFile(&measuredWidth, &measuredHeight);
    // Milliseconds are truncated to whole seconds: 90500 ms gives 90 seconds.
    const QString lengthText = Hhmmss(qint64(std::trunc(GetVideoLengthMs(engine_) / 1000.0)));
    bool found = false;
    bool changed = false;
    TVideoEntry record;
    WithLibrary([&] {
        // The record of this folder and name: another folder may hold a file of the same name.
        TVideoFile* file = VideoDetails::FindFileByPath(*library_, path);
        TVideoEntry* entry = file ? library_->GetVideoEntryOfFile(file) : nullptr;
        if (!entry) return; // outside the library: the surface keeps its size
        found = true;
        // Width and height are filled only when the record has none. The length is rewritten every
        // time, but counts as a change only when it was empty.
        if (entry->VideoWidth == 0) {
            entry->VideoWidth = measuredWidth;
            entry->VideoHeight = measuredHeight;
            changed = true;
        }
        if (entry->VideoLength_hhmmss.isEmpty()) changed = true;
        entry->VideoLength_hhmmss = lengthText;
        // The record is copied inside the gate, so the database write below works on that
        // snapshot, outside the library.
        record = *entry;
    });
    // Outside the library, lastVideoWidth and lastVideoHeight keep the values from before.
    if (!found) return;
    if (changed && writableDb()) {
        QString message;
        if (db_->UpdateVideoDetails(record, &message) != DbResult::Ok)
            view_->AddGenerationLog(QStringLiteral("Could not store the video details: ") + message);
    }
    lastVideoWidth = record.VideoWidth;
    lastVideoHeight = record.VideoHeight;
    // A size of zero, or a side more than 10 times the other, is replaced by 100×100: 1920×100
    // fails because 1920 > 1000.
    if (lastVideoWidth <= 0 || lastVideoHeight <= 0 || lastVideoWidth > 10 * lastVideoHeight ||
        lastVideoHeight > 10 * lastVideoWidth)
        lastVideoWidth = lastVideoHeight = 100;
}

void OpenVideo::GetCurrentVideoSize_FromVideoFile(int* width, int* height) const {
    // Without an engine, or with a negative size, both come out as 0.
    const QSize size = engine_ ? engine_->PictureSize() : QSize();
    *width = std::max(0, size.width());
    *height = std::max(0, size.height());
}

void OpenVideo::SetVideoPosition(double seconds) {
    const double lengthMs = GetVideoLengthMs(engine_);
    // Nothing is seeked when the length is unknown or zero.
    if (lengthMs == 0) return;
    double current, stop;
    if (IsVlcMode(engine_)) {
        const qint64 ms = qint64(std::trunc(seconds * 1000));
        current = double(ms);
        stop = std::trunc(lengthMs);
        // Both branches pass Seek the same unit: 1 ms times 10000 here and 1 s times 10,000,000
        // below. Only the slider's reference differs.
        engine_->Seek(ms * 10000);
    } else {
        const qint64 ticks = qint64(std::trunc(seconds * 10000 * 1000));
        current = double(ticks);
        stop = double(GetVideoStopPosition(engine_));
        engine_->Seek(ticks);
    }
    // With libVLC the slider compares milliseconds to the length; otherwise it compares the seek
    // value to the stop position. Position 30 of 120, on a slider maximum of 1000, gives 250.
    if (stop > 0) view_->SetSliderPosition(std::trunc(current / stop * view_->SliderMaximum()));
}

bool OpenVideo::IsPositionWaitBusy() {
    if (!settingPosition) return false;
    // The other wait checks this flag on each of its rounds and then clears settingPosition.
    flagCancelSetPosition = true;
    // The other wait gives up at its next round; it gets up to 10 s to do so.
    QDeadlineTimer deadline(kPictureTimeoutMs);
    while (settingPosition && !deadline.hasExpired())
        sleepMs(50);
    if (settingPosition) {
        view_->ShowMessage(QStringLiteral("Already waiting to set position for another file"));
        return true;
    }
    return false;
}

bool OpenVideo::WaitForPicture(int frameNumber) {
    if (IsPositionWaitBusy()) return false;
    // Clears any old cancel request, which would otherwise end this wait at once.
    flagCancelSetPosition = false;
    settingPosition = true;
    view_->ShowSettingPosition(true);
    const QDeadlineTimer deadline(kPictureTimeoutMs);
    bool result = false;
    int count = 0;
    for (;;) {
        // Set by the pictureReady connection when the engine shows a new picture.
        if (flagImageUpdated) {
            result = true;
            break;
        }
        // The external cancel pointer may be null; only a given one is read.
        if (flagCancelSetPosition || (flagCancelPressed_ && *flagCancelPressed_)) break;
        sleepMs(50);
        // Every 100 rounds of 50 ms, about every 5 seconds, a line shows the wait is still going.
        if (++count % 100 == 0) view_->AddGenerationLog(QStringLiteral("waiting for position to be set..."));
        if (deadline.hasExpired()) {
            const QString text = QStringLiteral("could not set position. giving up video on frame #") +
                                 QString::number(frameNumber);
            view_->AddGenerationLog(text);
            // The timeout is stored as the open file's error, when the database takes writes and a
            // file is loaded.
            if (writableDb() && !lastLoadedVideoFn.isEmpty())
                db_->SetFileError(text, QFileInfo(lastLoadedVideoFn).fileName(), FolderOf(lastLoadedVideoFn));
            break;
        }
    }
    settingPosition = false;
    view_->ShowSettingPosition(false);
    return result;
}

bool OpenVideo::SeekAndWaitForPicture(int frameNumber, double seconds) {
    if (IsPositionWaitBusy()) return false;
    // Cleared before seeking, so a picture shown before the seek cannot end the wait.
    flagImageUpdated = false;
    SetVideoPosition(seconds);
    return WaitForPicture(frameNumber);
}

void OpenVideo::AppendPlayHistory(const QString& text) {
    const QString shown = historyLine(text);
    playHistory << shown;
    view_->PlayHistoryAdded(shown);
    // The file gets its own freshly timestamped line, appended under the settings folder.
    TextFiles::AppendLineToFile(settingsFolder_ + QStringLiteral("PlayHistory2.log"), historyLine(text));
}
