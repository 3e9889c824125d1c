/*
 * Chooses which library rows need walking, walks them through ScanFolders, and filters the files
 * found; a worker runs all of this on its own thread. RowsToWalk drops a row when another row with
 * the same scan masks reaches its real folder. ScanLibraryRows walks the remaining rows in order,
 * reports through the mutex-guarded ScanProgress, and compacts each row's list before appending
 * it. LibraryScanWorker owns the rows, abort flag, progress and result: start launches run on the
 * thread, and takeResult hands the list out only after run has cleared threadRunning_.
 */
#include "scan/LibraryScan.h"

#include <cstring>
#include <exception>

#include "util/Formats.h"

namespace {

QString formatCount(qsizetype n) {
    return Formats::FormatCount(qint64(n));
}

bool sameMasks(const LibraryPathRow& a, const LibraryPathRow& b) {
    // The masks are compared as the scanner reads them, so "*.avi;" and "*.avi" count as the same.
    return LibraryPaths::MaskItemsForScan(a.includeMasks) == LibraryPaths::MaskItemsForScan(b.includeMasks) &&
           LibraryPaths::MaskItemsForScan(a.excludeMasks) == LibraryPaths::MaskItemsForScan(b.excludeMasks);
}

// Whether outer's walk finds every file inner's walk finds: the same masks, and outer's walk
// really reaches inner's folder (compared as the real folders: a row reached through a linked
// folder inside outer's is not walked by outer, and "a/../b/" is "b/").
bool covers(const LibraryPathRow& outer, const QString& outerFolder, const LibraryPathRow& inner,
            const QString& innerFolder) {
    if (!sameMasks(outer, inner) || !LibraryPaths::WalkReaches(outerFolder, outer.recursive, innerFolder))
        return false;
    // A recursive inner row also finds files below its folder. With outer "/v/" non-recursive and
    // inner "/v/" recursive, inner is not covered.
    return outer.recursive || !inner.recursive;
}

QByteArrayView nativeName(const TFileType& f) {
    const qsizetype slash = f.NativePath.lastIndexOf('/');
    // lastIndexOf returns -1 when there is no "/", so the slice starts at 0 and the whole path is
    // the name.
    return QByteArrayView(f.NativePath).sliced(slash + 1);
}

template <size_t N> bool contains(QByteArrayView text, const char (&word)[N]) {
    // N - 1 leaves out the literal's terminating zero; the bytes are compared as they are, so case
    // must match exactly.
    return memmem(text.data(), size_t(text.size()), word, N - 1) != nullptr;
}

} // namespace

void ScanProgress::setStep(const QString& text) {
    QMutexLocker lock(&mutex_);
    step_ = text;
}

void ScanProgress::setDetail(const QString& text) {
    QMutexLocker lock(&mutex_);
    detail_ = text;
}

void ScanProgress::set(const QString& step, const QString& detail) {
    QMutexLocker lock(&mutex_);
    step_ = step;
    detail_ = detail;
}

QString ScanProgress::step() const {
    QMutexLocker lock(&mutex_);
    return step_;
}

QString ScanProgress::detail() const {
    QMutexLocker lock(&mutex_);
    return detail_;
}

namespace LibraryScan {

QList<LibraryPathRow> RowsToWalk(const QList<LibraryPathRow>& rows) {
    QList<LibraryPathRow> out;
    QStringList folders;
    for (const LibraryPathRow& row : rows)
        folders << LibraryPaths::CanonicalFolder(row.folder);
    for (int j = 0; j < rows.size(); ++j) {
        bool dropped = false;
        for (int k = 0; k < rows.size() && !dropped; ++k) {
            if (k == j || !covers(rows[k], folders[k], rows[j], folders[j])) continue;
            // Two rows that cover each other are the same walk: keep the later one.
            dropped = !(covers(rows[j], folders[j], rows[k], folders[k]) && k < j);
        }
        if (!dropped) out << rows[j];
    }
    return out;
}

bool HasInvalidRow(const QList<LibraryPathRow>& rows, QString* message) {
    for (const LibraryPathRow& r : rows) {
        if (!r.valid) {
            if (message) *message = QStringLiteral("Invalid entry in MonitorPaths");
            return true;
        }
    }
    return false;
}

TFileTypeList ScanLibraryRows(const QList<LibraryPathRow>& rows, const std::atomic_bool* abortRequested,
                              ScanProgress* progress) {
    TFileTypeList result;
    const QString scanning = QStringLiteral("Scanning folder");
    // This may be called from the scanner's threads, because parallel is passed as true;
    // ScanProgress locks for that reason.
    const ScanFolderCallback callback = [&](const QString& folder) {
        if (progress) progress->set(scanning, folder);
    };
    // Parsed once and reused for every row whose include list is empty.
    const QStringList defaults = LibraryPaths::SplitMaskList(LibraryPaths::DefaultVideoExtensions());
    for (const LibraryPathRow& row : RowsToWalk(rows)) {
        // Abort is checked before each row; the partial list of the row that was being walked is
        // still merged below.
        if (abortRequested && abortRequested->load()) break;
        if (progress) progress->setStep(scanning);
        const QStringList include = row.includeMasks.isEmpty() ? defaults : row.includeMasks;
        TFileTypeList found = ScanFolders({row.folder}, row.recursive, include, row.excludeMasks,
                                          progress ? callback : ScanFolderCallback(), abortRequested, true);
        if (progress) progress->setStep(QStringLiteral("Merging files"));
        const QString n = formatCount(found.size());
        // The files kept are moved up in place; the list then joins the result as a whole.
        TFileType* files = found.data();
        qsizetype kept = 0;
        for (qsizetype i = 0; i < found.size(); ++i) {
            // One text per thousand files is plenty for a display read every 100 ms.
            if (progress && (i % 1000 == 0 || i + 1 == found.size()))
                progress->setStep(QStringLiteral("Merging files: ") + formatCount(i + 1) +
                                  QStringLiteral(" of ") + n);
            TFileType& f = files[i];
            // Frames and lock files never enter the library (exact case, anywhere in the name);
            // the log says which, so that a video named so is not lost without a word.
            const QByteArrayView name = nativeName(f);
            // Zero-byte files and paths with nothing after the last "/" are dropped without a log
            // line.
            if (name.isEmpty() || f.Size == 0) continue;
            if (contains(name, ".lock") || contains(name, ".png")) {
                qCInfo(lcScan).noquote()
                    << QStringLiteral("Left out, a frame picture or lock file: ") + f.FullFileName();
                continue;
            }
            // Order is kept. The entries from kept onward are moved-from leftovers, and the resize
            // below cuts them off.
            if (kept != i) files[kept] = std::move(f);
            ++kept;
        }
        found.resize(kept);
        // The first row's list is moved in whole instead of being appended.
        if (result.isEmpty())
            result = std::move(found);
        else
            result.append(std::move(found));
    }
    // Leaves an empty step once every row is done.
    if (progress) progress->setStep(QString());
    return result;
}

} // namespace LibraryScan

LibraryScanWorker::LibraryScanWorker(QList<LibraryPathRow> rows, QObject* parent)
    : QObject(parent), rows_(std::move(rows)) {}

LibraryScanWorker::~LibraryScanWorker() {
    // The thread's run uses this object's members, so it must be stopped and joined before they
    // are destroyed.
    requestCancel();
    if (thread_) thread_->wait();
}

void LibraryScanWorker::start() {
    // A second start does nothing; each worker scans only once.
    if (thread_) return;
    // Set before the thread starts, so isRunning is true as soon as start returns; run clears it
    // at the end.
    threadRunning_ = true;
    thread_.reset(QThread::create([this] { run(); }));
    // Queued, so finished is emitted through the worker's own thread rather than the scan thread.
    connect(thread_.get(), &QThread::finished, this, &LibraryScanWorker::finished, Qt::QueuedConnection);
    thread_->start();
}

void LibraryScanWorker::requestCancel() {
    abortRequested_ = true;
}

void LibraryScanWorker::run() {
    try {
        QString message;
        if (LibraryScan::HasInvalidRow(rows_, &message)) {
            error_ = message;
        } else {
            result_ = LibraryScan::ScanLibraryRows(rows_, &abortRequested_, &progress_);
        }
    } catch (const std::exception& e) {
        error_ = QString::fromLocal8Bit(e.what());
        // No exception leaves the thread, and any partial result is discarded so that takeResult
        // has nothing to give.
        result_.clear();
    } catch (...) {
        error_ = QStringLiteral("Unknown error while scanning the library paths");
        result_.clear();
    }
    qCInfo(lcScan) << "library scan ended:" << result_.size() << "files"
                   << (abortRequested_ ? "(cancelled)" : "");
    // This is the last write run makes; takeResult refuses to hand anything out until it is false.
    threadRunning_ = false;
}

TFileTypeList LibraryScanWorker::takeResult() {
    if (threadRunning_) return {};
    // A cancel requested at any time, even after the scan has finished, discards the result.
    if (abortRequested_ || !error_.isEmpty()) {
        result_.clear();
        return {};
    }
    // result_ is left empty, so a second call returns an empty list.
    return std::exchange(result_, {});
}
