// Opening and positioning the one open video with the fake engine: refusals in order, the
// cannot-open mark around the open, the deadlines, details and play history.
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include "frames/OpenVideo.h"
#include "frames/VideoDetails.h"
#include "frames/engines/FakeEngine.h"
#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "support/LibraryFixtures.h"

namespace {

// Remembers what the window would have shown.
class RecordingView : public OpenVideoView {
public:
    // Each callback appends its text, so tests can compare what was shown, in order.
    QStringList errors, messages, log;
    void ShowLoadError(const QString& text) override { errors << text; }
    void ShowMessage(const QString& text) override { messages << text; }
    void AddGenerationLog(const QString& text) override { log << text; }
};

} // namespace

// init rebuilds the database, library and OpenVideo for every test. The engine and view objects
// live for the whole run and are reset field by field instead.
class OpenVideoTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Ends in a slash, so file names such as PlayHistory2.log are appended directly.
    QString settings_;
    std::unique_ptr<LibraryDatabase> db_;
    std::unique_ptr<Library> library_;
    FakeEngine engine_;
    RecordingView view_;
    // OpenVideo holds a pointer to this flag; cancelEndsTheWait sets it to end a wait early.
    std::atomic_bool cancel_{false};
    // Declared after the objects it points to, so it is destroyed before them.
    std::unique_ptr<OpenVideo> video_;
    QString clip_;

    // Reads the mark through its own connection to the same database file. It returns false if
    // that connection cannot open, if the query fails, or if the file is not marked.
    bool cannotOpen(const QString& name) {
        // A second connection sees only what was committed.
        LibraryDatabase other(LibraryDatabase::PathIn(settings_));
        bool marked = false;
        return other.Open() && other.GetCannotOpen(name, &marked) && marked;
    }
    // Returns an empty string when no row carries the name. A failed load also leaves rows empty.
    QString storedError(const QString& name) {
        QList<TFileWithErrorStatus> rows;
        db_->LoadFilesWithErrorStatus(&rows);
        for (const auto& r : rows)
            if (r.FileName == name) return r.ErrorMessage;
        return {};
    }
    // Writes size bytes of 'x' and inserts a database row whose fake checksum comes from the size
    // and a hash of the name. It also adds the file to the in-memory library and matches files to
    // videos, so both views agree. Returns an empty string if the file cannot be created.
    QString addFile(const QString& name, qint64 size = 1000) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return {};
        f.write(QByteArray(size, 'x'));
        f.close();
        const QByteArray checksum = LibraryFixtures::FakeChecksum(size, qHash(name));
        LibraryFixtures::InsertFileRow(*db_, name, dir_.path() + "/", size, checksum);
        library_->AddVideoFile(name, dir_.path() + "/", size, 0, checksum);
        library_->MatchFilesToVideos(*db_);
        return path;
    }

private slots:
    void init() {
        QVERIFY(dir_.isValid());
        // A fresh settings folder and database for every test.
        static int round = 0;
        settings_ = dir_.path() + QString("/settings%1/").arg(++round);
        QDir().mkpath(settings_);
        const QString dbPath = LibraryDatabase::PathIn(settings_);
        QVERIFY(LibraryDatabase::CreateIfMissing(dbPath));
        // The old OpenVideo holds pointers to the old database and library, so it is released
        // before they are replaced.
        video_.reset();
        db_ = std::make_unique<LibraryDatabase>(dbPath);
        QVERIFY(db_->Open());
        library_ = std::make_unique<Library>();
        // engine_ persists across tests, so every setting a test may change is put back here.
        engine_.Close();
        engine_.openDelayMs = 0;
        engine_.openError.clear();
        engine_.grabsHang = false;
        engine_.pictureSize = QSize(64, 48);
        engine_.onOpen = nullptr;
        engine_.openCount = 0;
        view_ = RecordingView();
        cancel_ = false;
        video_ =
            std::make_unique<OpenVideo>(&engine_, library_.get(), db_.get(), settings_, &view_, &cancel_);
        // A 1000-byte library file that most tests open.
        clip_ = addFile("clip.avi");
    }

    void opensAndDescribes() {
        QVERIFY(video_->LoadVideo(clip_));
        QCOMPARE(video_->lastLoadedVideoFn, clip_);
        QVERIFY(video_->lastLoadedVideoFile && video_->lastLoadedVideoEntry);
        // 1000 bytes shows as 0.00Mb, since 1000 / 1,048,576 rounds to zero at two decimals.
        QCOMPARE(video_->currentVideoHhmmss, QString("00:01:00"));
        QCOMPARE(video_->memoVideoDetails, QString("clip.avi\nPath: %1/\nSize: 0.00Mb, Duration: 00:01:00 "
                                                   "(60.00secs, 1.00mins)\nDimensions: 64x48")
                                               .arg(dir_.path()));
        QVERIFY(!cannotOpen("clip.avi"));
        // The details were measured and written back.
        QCOMPARE(video_->lastLoadedVideoEntry->VideoWidth, 64);
        QCOMPARE(video_->lastLoadedVideoEntry->VideoLength_hhmmss, QString("00:01:00"));
        qint64 width = 0;
        QVERIFY(db_->QueryInteger("SELECT VideoWidth FROM video_details", {}, &width));
        QCOMPARE(width, qint64(64));
    }

    // An empty message means the view must show no error at all. result is the return value
    // expected from LoadVideo.
    void refusals_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("message");
        QTest::newRow("already open") << "open" << true << "File is already open.";
        QTest::newRow("already open while generating") << "open-generating" << true << "";
        QTest::newRow("position wait running")
            << "waiting" << false
            << "The program is waiting to set position for the previous video. "
               "Please try again.";
        QTest::newRow("missing file") << "missing" << false << "Video file is offline";
        QTest::newRow("empty file") << "empty" << false << "Video file is empty (0 bytes)";
        QTest::newRow("another open running")
            << "loading" << false << "The program is busy loading another video. Please try again.";
        QTest::newRow("marked cannot open")
            << "marked" << false << "Last attempt to load this file failed. Loading canceled.";
    }
    // Each refusal shows its message and never reaches the engine.
    void refusals() {
        QFETCH(QString, situation);
        QFETCH(bool, result);
        QFETCH(QString, message);
        QString path = clip_;
        // The open cases load first and clear the errors, so only the second call's message is
        // compared. Reloading the open file counts as success.
        if (situation.startsWith("open")) {
            QVERIFY(video_->LoadVideo(clip_));
            video_->progressWindowOpen = situation == "open-generating";
            view_.errors.clear();
        }
        if (situation == "waiting") video_->settingPosition = true;
        if (situation == "missing") path = dir_.filePath("gone.avi");
        if (situation == "empty") path = addFile("empty.avi", 0);
        if (situation == "loading") video_->flagLoadingVideo = true;
        if (situation == "marked") QVERIFY(db_->SetCannotOpen("clip.avi", true));
        const int opensBefore = engine_.openCount;
        QCOMPARE(video_->LoadVideo(path), result);
        // An unchanged open count shows the refusal happened before the engine was asked to open.
        QCOMPARE(engine_.openCount, opensBefore);
        QCOMPARE(view_.errors, message.isEmpty() ? QStringList() : QStringList{message});
        if (situation == "waiting") QVERIFY(video_->flagCancelSetPosition);
        if (situation == "marked") QCOMPARE(view_.log, QStringList{"skipping locked file (level2) " + clip_});
        if (!result) QCOMPARE(video_->playHistory.size(), 0);
    }

    // Passing true as the second argument opens a file despite its cannot-open mark, and a
    // successful open removes the mark.
    void shiftOpensAMarkedFileAndClearsTheMark() {
        QVERIFY(db_->SetCannotOpen("clip.avi", true));
        QVERIFY(video_->LoadVideo(clip_, true));
        QVERIFY(!cannotOpen("clip.avi"));
    }

    // The mark is on disk while the engine opens the file, and stays when the open fails.
    void markBracketsTheOpen() {
        bool markedDuringOpen = false;
        // The hook runs inside the engine's open and reads the mark through a second connection.
        // It therefore only sees the mark if the mark was committed before the open began.
        engine_.onOpen = [&](const QString&) { markedDuringOpen = cannotOpen("clip.avi"); };
        engine_.openError = "Could not render file (2)";
        QVERIFY(!video_->TryLoadVideo(clip_));
        QVERIFY(markedDuringOpen);
        QVERIFY(cannotOpen("clip.avi"));
        QCOMPARE(view_.errors.last(), QString("Could not render file (2)"));
        QCOMPARE(storedError("clip.avi"), QString("Could not render file (2)"));
        QVERIFY(video_->lastLoadedVideoFn.isEmpty());
        QVERIFY(!engine_.IsOpen());
        // With the second argument true, a failed open throws LoadVideoError instead of returning
        // false.
        QVERIFY_THROWS_EXCEPTION(LoadVideoError, video_->LoadVideo(clip_, true));
    }

    // The rows sit on either side of the open deadline: 3.7 s must succeed and 4.3 s must fail.
    void openDeadline_data() {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("opens");
        QTest::newRow("3.7 s") << 3700 << true;
        QTest::newRow("4.3 s") << 4300 << false;
    }
    void openDeadline() {
        QFETCH(int, delayMs);
        QFETCH(bool, opens);
        engine_.openDelayMs = delayMs;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(video_->TryLoadVideo(clip_), opens);
        // Even when the engine needs 4.3 s, the call returns within 5.5 s. A timed-out open leaves
        // the mark and stores the timeout text.
        QVERIFY(timer.elapsed() < 4000 + 1500);
        QCOMPARE(cannotOpen("clip.avi"), !opens);
        if (!opens) QCOMPARE(storedError("clip.avi"), QString("Timeout. Could not load video."));
    }

    void fileOutsideTheLibraryOpens() {
        const QString outside = QDir(dir_.path()).filePath("outside.mkv");
        QFile f(outside);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("data");
        f.close();
        QVERIFY(video_->TryLoadVideo(outside));
        QCOMPARE(video_->lastLoadedVideoFn, outside);
        QVERIFY(!video_->lastLoadedVideoFile);
        // With no library record, no width is taken from one, so lastVideoWidth stays 0.
        QCOMPARE(video_->lastVideoWidth, 0); // no record: the surface keeps its size
    }

    // The library's records are touched only through the gate; a gate that cannot run the
    // step (the player stopping) leaves them alone and the video still opens.
    void libraryStepsGoThroughTheGate() {
        int steps = 0;
        // This gate counts each step and runs it, then reports success.
        video_->SetLibraryGate([&](const std::function<void()>& step) {
            ++steps;
            step();
            return true;
        });
        QVERIFY(video_->LoadVideo(clip_));
        QCOMPARE(steps, 2); // the record's details, then the open video's records
        QVERIFY(video_->lastLoadedVideoEntry);
        QCOMPARE(video_->lastLoadedVideoEntry->VideoWidth, 64);
        video_->CloseLoadedVideo();

        const QString other = addFile("other.avi", 2000);
        // A gate that returns false never runs the step. The video still opens, but no record is
        // attached and nothing measured is written, so the details end in 0x0.
        video_->SetLibraryGate([&](const std::function<void()>&) { return false; });
        QVERIFY(video_->LoadVideo(other));
        QCOMPARE(video_->lastLoadedVideoFn, other);
        QVERIFY(!video_->lastLoadedVideoFile);
        QCOMPARE(library_->GetVideoEntryOfFile(library_->FindVideoFileByName(other))->VideoWidth, 0);
        qint64 measured = -1;
        QVERIFY(db_->QueryInteger("SELECT COUNT(*) FROM video_details WHERE VideoWidth > 0", {}, &measured));
        QCOMPARE(measured, qint64(1)); // only clip.avi's
        QVERIFY(video_->memoVideoDetails.endsWith("Dimensions: 0x0"));
    }

    // Two folders hold a file of the same name (two videos): opening the second one finds its
    // own record and writes the measured details onto its own video only.
    void sameNameInAnotherFolder() {
        // A second clip.avi with a different size and fake checksum (3000, 77) becomes a separate
        // video entry.
        const QString folder = dir_.path() + "/b/";
        QVERIFY(QDir().mkpath(folder));
        const QString second = folder + "clip.avi";
        QFile f(second);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(3000, 'y'));
        f.close();
        const QByteArray checksum = LibraryFixtures::FakeChecksum(3000, 77);
        LibraryFixtures::InsertFileRow(*db_, "clip.avi", folder, 3000, checksum);
        library_->AddVideoFile("clip.avi", folder, 3000, 0, checksum);
        QVERIFY(library_->MatchFilesToVideos(*db_));
        // Looking up by full path tells the two same-named files apart.
        TVideoFile* first = VideoDetails::FindFileByPath(*library_, clip_);
        TVideoFile* other = VideoDetails::FindFileByPath(*library_, second);
        QVERIFY(first && other && first != other);
        QVERIFY(first->VideoEntryIdx != other->VideoEntryIdx);

        // 320x240 makes the written details easy to tell apart from the first video's untouched 0.
        engine_.pictureSize = QSize(320, 240);
        QVERIFY(video_->LoadVideo(second));
        QCOMPARE(video_->lastLoadedVideoFile, other);
        QCOMPARE(video_->lastLoadedVideoEntry, other->VideoEntryIdx);
        QCOMPARE(other->VideoEntryIdx->VideoWidth, 320);
        QCOMPARE(other->VideoEntryIdx->VideoLength_hhmmss, QString("00:01:00"));
        QCOMPARE(first->VideoEntryIdx->VideoWidth, 0);
        QVERIFY(first->VideoEntryIdx->VideoLength_hhmmss.isEmpty());
        // section('\n', 3) keeps the fourth line onward, which is the dimensions line.
        QCOMPARE(video_->memoVideoDetails.section('\n', 3), QString("Dimensions: 320x240"));
        // The rows say the same.
        qint64 width = -1;
        QVERIFY(db_->QueryInteger("SELECT VideoWidth FROM video_details WHERE CheckSum = ?",
                                  {QString::fromLatin1(checksum)}, &width));
        QCOMPARE(width, qint64(320));
        QVERIFY(db_->QueryInteger("SELECT IFNULL(VideoWidth, 0) FROM video_details WHERE CheckSum = ?",
                                  {QString::fromLatin1(first->ChecksumK)}, &width));
        QCOMPARE(width, qint64(0));
    }

    // A width-to-height ratio above 10 either way, or an unknown size, falls back to 100x100. A
    // ratio of exactly 10 (1000x100) is kept.
    void pictureSizeRules_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("used");
        QTest::newRow("normal") << QSize(640, 480) << QSize(640, 480);
        QTest::newRow("ratio above 10") << QSize(1920, 100) << QSize(100, 100);
        QTest::newRow("ratio exactly 10") << QSize(1000, 100) << QSize(1000, 100);
        QTest::newRow("tall") << QSize(10, 480) << QSize(100, 100);
        QTest::newRow("unknown") << QSize(0, 0) << QSize(100, 100);
    }
    void pictureSizeRules() {
        QFETCH(QSize, picture);
        QFETCH(QSize, used);
        engine_.pictureSize = picture;
        QVERIFY(video_->LoadVideo(clip_));
        QCOMPARE(QSize(video_->lastVideoWidth, video_->lastVideoHeight), used);
    }

    void seekDeliversThePicture() {
        QVERIFY(video_->LoadVideo(clip_));
        // Asks for frame 1 at 12.5 s. The fake engine encodes the position into the picture: 12.5
        // s is 125,000,000 units of 100 ns.
        QVERIFY(video_->SeekAndWaitForPicture(1, 12.5));
        QCOMPARE(FakeEngine::DecodePosition(engine_.Surface()->Picture()), qint64(125000000));
    }

    // A picture that never comes ends the wait after 10 s with the log line and the stored
    // error; the file is not marked.
    void pictureTimeout() {
        QVERIFY(video_->LoadVideo(clip_));
        engine_.grabsHang = true;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!video_->SeekAndWaitForPicture(7, 3.0));
        // The wait gives up after about 10 s. The 12 s upper bound allows for scheduling.
        QVERIFY(timer.elapsed() >= 10000 && timer.elapsed() < 12000);
        QCOMPARE(view_.log.last(), QString("could not set position. giving up video on frame #7"));
        QCOMPARE(storedError("clip.avi"), QString("could not set position. giving up video on frame #7"));
        // A position timeout stores the error but leaves the file unmarked and clears
        // settingPosition.
        QVERIFY(!cannotOpen("clip.avi"));
        QVERIFY(!video_->settingPosition);
    }

    void cancelEndsTheWait() {
        QVERIFY(video_->LoadVideo(clip_));
        engine_.grabsHang = true;
        // With cancel already set, the hanging seek returns in under 2 s, far short of the 10 s
        // timeout.
        cancel_ = true;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!video_->SeekAndWaitForPicture(1, 3.0));
        QVERIFY(timer.elapsed() < 2000);
    }

    void playHistory() {
        QVERIFY(video_->LoadVideo(clip_));
        video_->CloseLoadedVideo();
        // A load coming from a frame adds no history line, so only the first load's line is in
        // memory and in the log.
        video_->flagComingFromFrame = true;
        QVERIFY(video_->LoadVideo(clip_)); // from a frame: no line
        QCOMPARE(video_->playHistory.size(), 1);
        QVERIFY(video_->playHistory.first().endsWith("> " + clip_));
        // The history log lives in the test's own settings folder.
        QFile log(settings_ + "PlayHistory2.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QCOMPARE(text.count("> " + clip_), 1);
    }

    void closeKeepsRecords() {
        QVERIFY(video_->LoadVideo(clip_));
        // Closing clears the file name and closes the engine but keeps the file record. Reopening
        // then shows no "already open" error.
        video_->CloseLoadedVideo();
        QVERIFY(video_->lastLoadedVideoFn.isEmpty());
        QVERIFY(video_->lastLoadedVideoFile);
        QVERIFY(!engine_.IsOpen());
        QVERIFY(video_->LoadVideo(clip_));
        QVERIFY(view_.errors.isEmpty());
    }
};

QTEST_GUILESS_MAIN(OpenVideoTest)
#include "open_video_test.moc"
