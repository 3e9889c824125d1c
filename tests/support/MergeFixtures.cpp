/*
 * A scratch settings folder with its database and frame folders plus a library root under "lib/",
 * inside one temporary folder. The constructor prepares the database and clears the process-wide
 * frame index; the destructor clears the library, closes the database and clears the index again,
 * so no World sees another's cached frames. Tests write files and frames, record them with track,
 * addFrame and addUserFrame, call load to build the in-memory library, then compare database rows,
 * frame files and live records through paths relative to the library root.
 */
#include "support/MergeFixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlQuery>

#include "library/FrameFiles.h"
#include "library/FrameIndex.h"
#include "library/LibraryLoader.h"
#include "library/LibrarySession.h"
#include "library/VideoChecksum.h"
#include "support/LibraryFixtures.h"
#include "util/Paths.h"

namespace MergeFixtures {

World::World() {
    // On any early return here ok_ stays false and db_ may stay null, so callers must check ok()
    // before using db().
    if (!dir_.isValid()) return;
    root_ = Paths::IncludeSlash(dir_.path());
    lib_ = root_ + QStringLiteral("lib/");
    context.settingsFolder = root_ + QStringLiteral("settings/");
    QDir().mkpath(context.settingsFolder);
    QDir().mkpath(lib_);
    const FrameFiles::FrameFolders folders = FrameFiles::FoldersFor(QString(), context.settingsFolder);
    // Sets the frame, snapshot and video mark paths in context that addFrame and addUserFrame
    // write into.
    FrameFiles::ApplyFolders(context, folders);
    if (!FrameFiles::CreateFolders(folders)) return;
    db_ = std::make_unique<LibraryDatabase>(LibraryDatabase::PathIn(context.settingsFolder));
    QString message;
    ok_ = LibrarySession::PrepareDatabase(*db_, &message);
    // Every test starts from what is on disk.
    FrameIndex::Shared().InvalidateAll();
}

World::~World() {
    // The library is cleared before the database it was loaded from is closed.
    library.Clear();
    db_.reset();
    FrameIndex::Shared().InvalidateAll();
}

bool World::writeVideo(const QString& relative, quint32 seed, qint64 size) {
    const QString path = lib(relative);
    QDir().mkpath(QFileInfo(path).path());
    QByteArray bytes(size, '\0');
    // A fixed seed gives the same bytes every run, so the same seed and size give the same
    // checksum; the whole content is built in memory.
    QRandomGenerator rng(seed);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(rng.bounded(256));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(bytes) == size;
}

bool World::track(const QString& relative, bool processed) {
    const QString path = lib(relative);
    const QFileInfo info(path);
    const QByteArray checksum = ComputeVideoChecksum(path);
    // An empty checksum means the file could not be read.
    if (checksum.isEmpty()) return false;
    const double modified = Paths::FileDateTime(path);
    // The folder is stored with a trailing slash, so fileRows can join Path and Filename directly.
    if (LibraryFixtures::InsertFileRow(*db_, info.fileName(), Paths::IncludeSlash(info.path()), info.size(),
                                       checksum, processed, modified) == 0)
        return false;
    qint64 videos = 0;
    // If this query fails, videos stays 0 and a video row is added.
    db_->QueryInteger("SELECT count(*) FROM video_details WHERE CheckSum = ?",
                      {QString::fromLatin1(checksum)}, &videos);
    // Copies with the same checksum share one video_details row; the title is the name without its
    // last extension, "x.tar.avi" giving "x.tar".
    if (videos == 0) return LibraryFixtures::InsertVideoRow(*db_, checksum, info.completeBaseName()) != 0;
    return true;
}

QString World::addFrame(const QString& video, int index) {
    // The second value is the index times 10,000,000, so index 3 gives 30,000,000.
    const QString name = video + FrameFiles::FrameSuffix(index, qint64(index) * 10'000'000);
    const QString path = context.framesPath + FrameFiles::FrameBucket(video) + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    // The content is a placeholder text, not an image; only the name and place matter.
    f.write("png of " + name.toUtf8());
    // Tells the shared index about the file, so lookups see it without a rescan.
    FrameIndex::Shared().NoteFrameWritten(path);
    return path;
}

QString World::addUserFrame(const QString& video, int index, const QString& type) {
    const QString name = video + FrameFiles::FrameSuffix(index, qint64(index) * 10'000'000);
    // Any type other than "M" goes to the snapshots folder; the folder is not created here, the
    // constructor made it.
    const QString folder = type == QStringLiteral("M") ? context.videomarksPath : context.snapshotsPath;
    QFile f(folder + name);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write("user frame of " + name.toUtf8());
    LibraryFixtures::InsertSnapshotRow(*db_, type, name);
    return folder + name;
}

bool World::load() {
    const LibraryLoadReport report = LibraryLoader::Load(*db_, library);
    return report.ok;
}

QStringList World::fileRows() {
    QStringList out;
    QSqlQuery q(db_->connection());
    q.exec("SELECT Path, Filename FROM video_files");
    while (q.next())
        out << relative(q.value(0).toString() + q.value(1).toString());
    out.sort();
    return out;
}

QStringList World::snapshotRows() {
    QStringList out;
    QSqlQuery q(db_->connection());
    q.exec("SELECT filename FROM video_snapshots");
    while (q.next())
        out << q.value(0).toString();
    out.sort();
    return out;
}

QStringList World::framesOf(const QString& video) const {
    QStringList out;
    // Walks every subfolder of the frames folder and matches on encoded names; only file names are
    // returned, not paths.
    QDirIterator it(context.framesPath, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (FrameFiles::IsFrameOfVideo(QFile::encodeName(it.fileName()), QFile::encodeName(video)))
            out << it.fileName();
    }
    out.sort();
    return out;
}

TVideoFile* World::record(const QString& rel) const {
    const QString full = lib(rel);
    for (const auto& f : library.videoFilesAr())
        if (!f->FileName.isEmpty() && f->FullPath() == full) return f.get();
    return nullptr;
}

QString World::relative(const QString& full) const {
    return full.startsWith(lib_) ? full.mid(lib_.size()) : full;
}

} // namespace MergeFixtures
