// Library commands: checksum, info, and the synthetic library generator for benchmarks.
#include "cli/CliCommand.h"

#include <sys/resource.h>

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "library/LibrarySession.h"
#include "library/VideoChecksum.h"
#include "settings/AppContext.h"
#include "settings/DataLocations.h"
#include "settings/InstanceGuard.h"

namespace {

// Parses a command's own options; false (and the message on err) for a usage error.
bool parse(QCommandLineParser& parser, CliContext& ctx, const QString& description) {
    // addHelpOption makes isSet("help") meaningful for each caller, and parse() does not act on
    // --help by itself. Each command prints helpText() and returns CliOk.
    parser.setApplicationDescription(description);
    parser.addHelpOption();
    if (!parser.parse(ctx.args)) {
        ctx.err << parser.errorText() << "\n";
        return false;
    }
    return true;
}

int runChecksum(CliContext& ctx) {
    QCommandLineParser parser;
    parser.addPositionalArgument("FILE", "files to sum", "FILE...");
    if (!parse(parser, ctx, "Prints the video checksum of each file.")) return CliUsageError;
    if (parser.isSet("help")) {
        ctx.out << parser.helpText();
        return CliOk;
    }
    const QStringList files = parser.positionalArguments();
    if (files.isEmpty()) {
        ctx.err << "checksum needs at least one FILE\n";
        return CliUsageError;
    }
    int status = CliOk;
    // A failing file does not stop the loop. The remaining files are still summed, and the status
    // stays CliSomeFailed once any file has no sum.
    for (const QString& file : files) {
        QString message;
        const QByteArray sum = ComputeVideoChecksum(file, &message);
        // The line is printed even when the sum is empty, as the path followed by a bare tab. This
        // keeps one output line per FILE.
        ctx.out << file << "\t" << sum << "\n";
        if (!message.isEmpty()) ctx.err << file << ": " << message << "\n";
        if (sum.isEmpty()) {
            ctx.err << file << ": no checksum (missing, unreadable, empty or not a regular file)\n";
            status = CliSomeFailed;
        }
    }
    return status;
}

int runInfo(CliContext& ctx) {
    QCommandLineParser parser;
    if (!parse(parser, ctx, "Loads the library and prints its counts.")) return CliUsageError;
    if (parser.isSet("help")) {
        ctx.out << parser.helpText();
        return CliOk;
    }
    // Opening may create, upgrade or mend the database: never while the desktop program runs.
    CliSession session;
    // The session is acquired before the database is opened. If that fails, or the library cannot
    // be opened, the result is CliUsageError.
    if (!session.Acquire(ctx)) return CliUsageError;
    AppContext& context = session.context;
    LibraryDatabase db(LibraryDatabase::PathIn(context.settingsFolder));
    Library library;
    if (!OpenCliLibrary(ctx, context, db, library)) return CliUsageError;
    if (context.libraryReadOnly) return CliUsageError;
    qsizetype files = 0;
    // Only rows with a non-empty FileName count as files. Videos, user frames and processed files
    // are printed as the plain sizes of their containers.
    for (const auto& f : library.videoFilesAr())
        if (!f->FileName.isEmpty()) ++files;
    ctx.out << "files: " << files << "\n"
            << "videos: " << library.videoEntriesAr().size() << "\n"
            << "user frames: " << library.snapshotsAr().size() << "\n"
            << "processed: " << library.processedFilesSl().size() << "\n";
    return CliOk;
}

// Writes a synthetic library into an empty database of the settings folder: files with
// real-format checksums, one video row per distinct checksum, user frames.
int runMakeLibrary(CliContext& ctx) {
    QCommandLineParser parser;
    const QCommandLineOption filesOpt("files", "file rows", "N", "100000");
    const QCommandLineOption videosOpt("videos", "video rows (at most one per file)", "N", "100000");
    const QCommandLineOption framesOpt("frames", "user frame rows", "N", "50000");
    const QCommandLineOption seedOpt("seed", "random seed", "N", "1");
    parser.addOptions({filesOpt, videosOpt, framesOpt, seedOpt});
    if (!parse(parser, ctx, "Development: writes a synthetic library for benchmarks.")) return CliUsageError;
    if (parser.isSet("help")) {
        ctx.out << parser.helpText();
        return CliOk;
    }
    // toLongLong gives 0 for text that is not a number, so --files abc means 0. Videos are capped
    // at the file count, so --files 10 --videos 50 gives 10 videos.
    const qint64 files = parser.value(filesOpt).toLongLong();
    const qint64 videos = std::min(files, parser.value(videosOpt).toLongLong());
    const qint64 frames = parser.value(framesOpt).toLongLong();
    // This check runs after the cap, so --files -1 also makes videos -1 and is refused here.
    if (files < 0 || videos < 0 || frames < 0) {
        ctx.err << "counts must be 0 or more\n";
        return CliUsageError;
    }
    const QString path = LibraryDatabase::PathIn(DataLocations::GetSettingsFolder());
    // The write lock on the settings folder is taken before the database is opened or prepared.
    // Failing to get it ends with the lock's message and CliUsageError.
    CliWriteLock lock(DataLocations::GetSettingsFolder());
    QString error;
    if (!lock.acquire(&error)) {
        ctx.err << error << "\n";
        return CliUsageError;
    }
    LibraryDatabase db(path);
    if (!LibrarySession::PrepareDatabase(db, &error)) {
        ctx.err << error << "\n";
        return CliUsageError;
    }
    qint64 existing = 0;
    // The three counts are added together, so a single row in any of video_files, video_details or
    // video_snapshots refuses the run.
    db.QueryInteger("SELECT (SELECT count(*) FROM video_files) + (SELECT count(*) FROM video_details)"
                    " + (SELECT count(*) FROM video_snapshots)",
                    {}, &existing);
    if (existing != 0) {
        ctx.err << "The library in " << path << " is not empty; refusing to add synthetic rows\n";
        return CliUsageError;
    }

    // The same --seed gives the same library. A seed that is not a number becomes 0 through
    // toUInt.
    QRandomGenerator rng(parser.value(seedOpt).toUInt());
    QSqlDatabase connection = db.connection();
    // Every insert below runs inside this one transaction. It is rolled back on the first failed
    // insert or committed once at the end, so no partial library is left.
    connection.transaction();
    QSqlQuery fileInsert(connection), videoInsert(connection), frameInsert(connection);
    fileInsert.prepare(
        "INSERT INTO video_files (Filename, Path, Size, File_Modified, CheckSum, Processed, Locked,"
        " cannot_open, error_msg) VALUES (?, ?, ?, ?, ?, ?, 0, 0, '')");
    videoInsert.prepare(
        "INSERT INTO video_details (CheckSum, Title, VideoLength, VideoWidth, VideoHeight, rating,"
        " starred, keywords) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    frameInsert.prepare("INSERT INTO video_snapshots (type, filename, position, date_added, comments, rating)"
                        " VALUES (?, ?, ?, ?, ?, 0)");
    QElapsedTimer timer;
    timer.start();
    // This 1000-byte buffer is reused for every file. Each fill writes 250 32-bit words into it,
    // which become 2000 hex digits in the checksum.
    QByteArray samples(1000, '\0');
    QStringList names;
    names.reserve(files);
    const char* const types[] = {"S", "F", "M", "X"};
    bool ok = true;
    for (qint64 i = 0; i < files && ok; ++i) {
        // Every file has its own content, except that files beyond `videos` copy an earlier one.
        const qint64 videoIndex = i < videos ? i : qint64(rng.bounded(quint64(std::max<qint64>(videos, 1))));
        // This generator is seeded only from videoIndex and --seed, so a copy reproduces the size
        // and bytes, and therefore the checksum, of the file it copies. rng separately drives the
        // picks and the dates.
        QRandomGenerator content(quint32(videoIndex * 2654435761u) ^ parser.value(seedOpt).toUInt());
        // The size lies from 1,000,000 up to just under 4,001,000,000 bytes.
        const qint64 size = 1'000'000 + qint64(content.bounded(4'000'000'000.0));
        content.fillRange(reinterpret_cast<quint32*>(samples.data()), samples.size() / 4);
        const QString checksum =
            QString::fromLatin1(ChecksumSizeText(size) + " - " + samples.toHex().toUpper());
        // For i = 42 this gives "Holiday clip 000042 - part 0.mp4" in "/media/videos/collection
        // 42/season 3/".
        const QString name = QString("Holiday clip %1 - part %2.mp4").arg(i, 6, 10, QChar('0')).arg(i % 7);
        const QString folder = QString("/media/videos/collection %1/season %2/").arg(i % 97).arg(i % 13);
        names << name;
        fileInsert.addBindValue(name);
        fileInsert.addBindValue(folder);
        fileInsert.addBindValue(size);
        fileInsert.addBindValue(40000.0 + rng.bounded(6000.0));
        fileInsert.addBindValue(checksum);
        // The Processed column alternates 0, 1, 0, … by file index.
        fileInsert.addBindValue(i % 2);
        ok = fileInsert.exec();
        // A video row is written only for the first `videos` files. Copies add no row, so each
        // checksum gets one video row.
        if (ok && i < videos) {
            videoInsert.addBindValue(checksum);
            videoInsert.addBindValue(name);
            videoInsert.addBindValue(
                QString("00:%1:%2").arg(i % 60, 2, 10, QChar('0')).arg(i % 59, 2, 10, QChar('0')));
            videoInsert.addBindValue(1920);
            videoInsert.addBindValue(1080);
            videoInsert.addBindValue(int(i % 6));
            // Every tenth video is starred, and every third gets the keyword list.
            videoInsert.addBindValue(int(i % 10 == 0));
            videoInsert.addBindValue(i % 3 == 0 ? QString("holiday, beach, family") : QString());
            ok = videoInsert.exec();
        }
    }
    // Frames pick a random file name among those written. With no files, no frame rows are
    // written.
    for (qint64 i = 0; i < frames && ok && !names.isEmpty(); ++i) {
        const QString& video = names.at(qsizetype(rng.bounded(quint64(names.size()))));
        frameInsert.addBindValue(QString(types[i % 4]));
        frameInsert.addBindValue(
            QString("%1_%2_p%3,0000000.png").arg(video).arg(i % 1000, 3, 10, QChar('0')).arg(i % 3600));
        frameInsert.addBindValue(i % 4 == 2 ? QString("00:01:%1").arg(i % 60, 2, 10, QChar('0')) : QString());
        frameInsert.addBindValue(45000.0 + rng.bounded(1000.0));
        frameInsert.addBindValue(i % 5 == 0 ? QString("a comment on frame %1").arg(i) : QString());
        ok = frameInsert.exec();
    }
    // The error shown is the first one found in the order files, videos, frames. That matches the
    // order in which the loops run.
    if (!ok) {
        const QSqlError e = fileInsert.lastError().isValid()    ? fileInsert.lastError()
                            : videoInsert.lastError().isValid() ? videoInsert.lastError()
                                                                : frameInsert.lastError();
        connection.rollback();
        ctx.err << "writing the synthetic library failed: " << e.text() << "\n";
        return CliSomeFailed;
    }
    if (!connection.commit()) {
        ctx.err << "writing the synthetic library failed: " << connection.lastError().text() << "\n";
        return CliSomeFailed;
    }
    ctx.err << "wrote " << files << " files, " << videos << " videos, " << frames << " user frames to "
            << path << " in " << timer.elapsed() << " ms\n";
    return CliOk;
}

// Opens and loads the library exactly as start-up does and reports the time to ready and the
// peak resident memory (the library-load benchmark).
int runLoadLibrary(CliContext& ctx) {
    // The timer starts before the session is acquired, so ready_ms includes acquiring it as well
    // as opening and loading the library.
    QElapsedTimer timer;
    timer.start();
    CliSession session;
    if (!session.Acquire(ctx)) return CliUsageError;
    AppContext& context = session.context;
    QString error;
    LibraryDatabase db(LibraryDatabase::PathIn(context.settingsFolder));
    Library library;
    QStringList messages;
    if (!LibrarySession::Open(context, db, library, &error, &messages)) {
        ctx.err << error << "\n";
        return CliUsageError;
    }
    const qint64 readyMs = timer.elapsed();
    // ru_maxrss is the peak resident size of the whole process up to this call. On Linux it is in
    // kilobytes, which is what the peak_rss_kb label prints.
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // Load messages are printed only after the time and memory are taken, so writing them is not
    // measured.
    for (const QString& m : messages)
        ctx.err << m << "\n";
    ctx.out << "ready_ms\t" << readyMs << "\n"
            << "peak_rss_kb\t" << usage.ru_maxrss << "\n"
            << "files\t" << library.videoFilesAr().size() << "\n"
            << "videos\t" << library.videoEntriesAr().size() << "\n"
            << "user_frames\t" << library.snapshotsAr().size() << "\n";
    // A library opened read-only still prints its figures, but the status becomes CliSomeFailed.
    return context.libraryReadOnly ? CliSomeFailed : CliOk;
}

// These are four namespace-scope registrars. Each one gives a command name, a usage line, a
// description and its handler.
const CliRegistrar checksumCommand(
    {"checksum", "checksum FILE...",
     "per file: the path, a tab, the video checksum (empty when there is none)", runChecksum});
const CliRegistrar infoCommand({"info", "info",
                                "loads the library and prints the counts of files, videos, "
                                "user frames and processed files",
                                runInfo});
const CliRegistrar makeLibraryCommand({"dev-make-library",
                                       "dev-make-library [--files N] [--videos N] [--frames N]",
                                       "development: fills an empty library with synthetic rows (benchmarks)",
                                       runMakeLibrary});
const CliRegistrar
    loadLibraryCommand({"dev-load-library", "dev-load-library",
                        "development: opens and loads the library as start-up does, prints the "
                        "time to ready and the peak memory",
                        runLoadLibrary});

} // namespace
