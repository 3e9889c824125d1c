/*
 * Builds a maintenance panel of four groups (frames, processed list and deleted files, user
 * frames, names and checksums), each with buttons, a plain-text list and a shared status bar. Long
 * searches go through runOnWorker: the click handler copies what it needs from the library on the
 * window thread, a single worker thread fills a shared result, and a done callback shows it once
 * the thread has finished. The clean and delete buttons read back the lines still present in a
 * list, so the user can prune a found list by deleting lines before acting. memo3x_, deleted_ and
 * orphanSnapshots_ remember what the last search found, so an action only works on the list it
 * belongs to. Questions and messages go to hooks_.decider, or to the program's message boxes when
 * no decider is set.
 */
#include "scan/ui/DebugTools.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QThread>
#include <QVBoxLayout>

#include "library/FrameFiles.h"
#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "scan/UserDecider.h"
#include "settings/AppContext.h"

namespace {

// Creates one result list. NoWrap keeps each entry on its own visible line, and the object name
// lets tests find the widget.
QPlainTextEdit* memo(const QString& name, QWidget* parent) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setObjectName(name);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->setMinimumHeight(80);
    return edit;
}

} // namespace

DebugTools::DebugTools(AppContext& context, DebugToolsHooks hooks, QWidget* parent)
    : QWidget(parent), context_(context), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("DebugTools"));
    auto* layout = new QVBoxLayout(this);
    // Every button made through this lambda is added to toolButtons_, which is what lets setBusy
    // disable all of them during a worker run. A button created any other way would stay clickable
    // while a search is running.
    const auto button = [this](const QString& name, const QString& text, void (DebugTools::*slot)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, slot);
        toolButtons_ << b;
        return b;
    };

    auto* grid = new QGridLayout;
    // Orphan frames.
    auto* frames = new QGroupBox(QStringLiteral("Frames"), this);
    auto* framesLayout = new QVBoxLayout(frames);
    DirectoryEdit3_ = new QLineEdit(frames);
    DirectoryEdit3_->setObjectName(QStringLiteral("DirectoryEdit3"));
    // Filled once from context.framesPath at construction. The user may edit it, and
    // bFindOrphanFramesClick reads the edited text.
    DirectoryEdit3_->setText(context.framesPath);
    framesLayout->addWidget(DirectoryEdit3_);
    auto* frameButtons = new QHBoxLayout;
    frameButtons->addWidget(
        button("bFindOrphanFrames", "Find Orphan Frames", &DebugTools::bFindOrphanFramesClick));
    frameButtons->addWidget(button("bFixOrphanFrames", "Fix Orphan Frames based on missing extension",
                                   &DebugTools::bFixOrphanFramesClick));
    framesLayout->addLayout(frameButtons);
    auto* frameButtons2 = new QHBoxLayout;
    frameButtons2->addWidget(button("bFindVideosWithoutFrames", "Find Videos without frames",
                                    &DebugTools::bFindVideosWithoutFramesClick));
    frameButtons2->addWidget(
        button("bArrangeFrames", "Arrange frame files", &DebugTools::bArrangeFramesClick));
    framesLayout->addLayout(frameButtons2);
    Memo2x_ = memo(QStringLiteral("Memo2x"), frames);
    framesLayout->addWidget(Memo2x_, 1);
    grid->addWidget(frames, 0, 0);

    // Processed list and deleted files.
    auto* files = new QGroupBox(QStringLiteral("Files"), this);
    auto* filesLayout = new QVBoxLayout(files);
    auto* fileButtons = new QHBoxLayout;
    fileButtons->addWidget(
        button("bFindOrphanVideos", "Find Orphan Processed Videos", &DebugTools::bFindOrphanVideosClick));
    fileButtons->addWidget(
        button("bCleanOrphanVideos", "Clean Orphan Videos", &DebugTools::bCleanOrphanVideosClick));
    filesLayout->addLayout(fileButtons);
    auto* fileButtons2 = new QHBoxLayout;
    fileButtons2->addWidget(
        button("bFindDeletedVideos", "Find Deleted Videos", &DebugTools::bFindDeletedVideosClick));
    fileButtons2->addWidget(
        button("bCleanDeletedVideos", "Clean Deleted Videos", &DebugTools::bCleanDeletedVideosClick));
    filesLayout->addLayout(fileButtons2);
    Memo3x_ = memo(QStringLiteral("Memo3x"), files);
    filesLayout->addWidget(Memo3x_, 1);
    grid->addWidget(files, 0, 1);

    // User frames.
    auto* snaps = new QGroupBox(QStringLiteral("User frames"), this);
    auto* snapsLayout = new QVBoxLayout(snaps);
    auto* snapButtons = new QHBoxLayout;
    snapButtons->addWidget(button("bMaintenance_GetOrphanSnapshots", "Get Orphan Snapshots",
                                  &DebugTools::bMaintenance_GetOrphanSnapshotsClick));
    snapButtons->addWidget(button("bMaintenanceDeleteOrphanFrames", "Delete Orphan Snapshots",
                                  &DebugTools::bMaintenanceDeleteOrphanFramesClick));
    snapsLayout->addLayout(snapButtons);
    edOrphanSnapshots_ = memo(QStringLiteral("edOrphanSnapshots"), snaps);
    snapsLayout->addWidget(edOrphanSnapshots_, 1);
    grid->addWidget(snaps, 1, 0);

    // Names and checksums.
    auto* names = new QGroupBox(QStringLiteral("Names and checksums"), this);
    auto* namesLayout = new QVBoxLayout(names);
    auto* nameButtons = new QHBoxLayout;
    nameButtons->addWidget(button("bMaintenanceCheckSameFilenames",
                                  "Check same filename with different checksum",
                                  &DebugTools::bMaintenanceCheckSameFilenamesClick));
    // The caption is the object name itself; the tooltip carries the description.
    auto* fix = button("bFixChecksum", "bFixChecksum", &DebugTools::bMaintenance_FixChecksumClick);
    fix->setToolTip(QStringLiteral("Brings checksums written in an older form into the current one"));
    nameButtons->addWidget(fix);
    namesLayout->addLayout(nameButtons);
    edDuplicateFilenames_ = memo(QStringLiteral("edDuplicateFilenames"), names);
    namesLayout->addWidget(edDuplicateFilenames_, 1);
    grid->addWidget(names, 1, 1);
    layout->addLayout(grid, 1);

    auto* bar = new QHBoxLayout;
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("lblDebugToolsStatus"));
    status_->setTextFormat(Qt::PlainText);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("pbDebugTools"));
    // A 0..0 range shows a busy indicator, because progress reports give only a running count and
    // no total.
    progress_->setRange(0, 0);
    progress_->hide();
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("bDebugToolsCancel"));
    cancel_->hide();
    connect(cancel_, &QPushButton::clicked, this, &DebugTools::cancel);
    bar->addWidget(status_, 1);
    bar->addWidget(progress_);
    bar->addWidget(cancel_);
    layout->addLayout(bar);
}

// Asks a running worker to stop and blocks until it ends, so the thread does not keep running
// after the panel is gone.
DebugTools::~DebugTools() {
    if (worker_) {
        cancelFlag_->store(true);
        worker_->wait();
    }
}

QString DebugTools::statusText() const {
    return status_->text();
}

// Without a decider hook, the message goes to a temporary MessagesDecider, that is, a message box.
void DebugTools::tell(const QString& text) {
    if (hooks_.decider)
        hooks_.decider->tell(text);
    else
        MessagesDecider().tell(text);
}

// Only MessageAnswer::Yes counts as consent at the call sites. No and Cancel both abort.
MessageAnswer DebugTools::ask(const QString& text) {
    if (hooks_.decider) return hooks_.decider->ask(text);
    return MessagesDecider().ask(text);
}

// Trims each line and drops blank ones, so stray spaces or empty lines left after editing still
// match. For example "  a.mp4 \n\n b.mp4" gives ["a.mp4", "b.mp4"].
QStringList DebugTools::lines(const QPlainTextEdit* memo) {
    QStringList out;
    for (const QString& line : memo->toPlainText().split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty()) out << line.trimmed();
    return out;
}

// Toggles every tool button, the progress bar and Cancel together. busyChanged lets the host
// react, for example by locking other actions.
void DebugTools::setBusy(bool busy) {
    for (QPushButton* b : std::as_const(toolButtons_))
        b->setEnabled(!busy);
    progress_->setVisible(busy);
    cancel_->setVisible(busy);
    emit busyChanged(busy);
}

// Only one job runs at a time. A click while a worker exists is dropped without any message. Each
// run gets a new cancel flag, so a cancel pressed during an earlier run does not carry over.
void DebugTools::runOnWorker(const QString& title, std::function<void(const Maintenance::Progress&)> work,
                             std::function<void()> done) {
    if (worker_) return;
    cancelFlag_ = std::make_shared<std::atomic_bool>(false);
    setBusy(true);
    status_->setText(title);
    auto flag = cancelFlag_;
    QPointer<DebugTools> self(this);
    // The lambda runs on the new thread. It touches only the captured copies and shared pointers,
    // never the widget. That is why the callers snapshot the library before starting.
    worker_ = QThread::create([work = std::move(work), flag, self, title] {
        Maintenance::Progress progress;
        progress.cancel = flag.get();
        // The text argument of the report is ignored. The status becomes the title plus the count,
        // for example "Find Orphan Frames 250". The update is queued to the window thread and
        // skipped if the panel has been destroyed.
        progress.report = [self, title](qint64 doneCount, const QString&) {
            QMetaObject::invokeMethod(
                self.data(),
                [self, title, doneCount] {
                    if (self)
                        self->status_->setText(title + QStringLiteral(" ") + QString::number(doneCount));
                },
                Qt::QueuedConnection);
        };
        work(progress);
    });
    // Runs on the window thread after the thread ends. worker_ is cleared before done runs, so
    // done could start another job. done runs only when the flag is clear, so the partial results
    // of a cancelled run are never shown.
    connect(worker_, &QThread::finished, this, [this, flag, done = std::move(done), title] {
        worker_->deleteLater();
        worker_ = nullptr;
        setBusy(false);
        if (flag->load()) {
            status_->setText(title + QStringLiteral(": cancelled"));
        } else {
            status_->setText(title + QStringLiteral(": done"));
            done();
        }
        emit toolFinished();
    });
    worker_->start();
}

// Only sets the flag. The work polls it through Progress::cancel, and the finished handler then
// reports "cancelled".
void DebugTools::cancel() {
    if (cancelFlag_) cancelFlag_->store(true);
}

// ---- frames ---------------------------------------------------------------------------------

void DebugTools::bFindOrphanFramesClick() {
    // Does nothing without a loaded library.
    if (!context_.library) return;
    Memo2x_->clear();
    const QString folder = DirectoryEdit3_->text().trimmed();
    // A copy made on the window thread before the worker starts. The search reads only this copy,
    // never the live library.
    auto files =
        std::make_shared<QList<Maintenance::FileSnapshot>>(Maintenance::SnapshotFiles(*context_.library));
    // Written by the worker and read by done only after the thread has finished, so no lock is
    // needed.
    auto found = std::make_shared<QList<Maintenance::OrphanFrame>>();
    runOnWorker(
        QStringLiteral("Find Orphan Frames"),
        [files, found, folder](const Maintenance::Progress& p) {
            *found = Maintenance::FindOrphanFrames(*files, folder, p);
        },
        [this, found] {
            QStringList text;
            for (const auto& o : std::as_const(*found))
                text << o.line();
            Memo2x_->setPlainText(text.join(QLatin1Char('\n')));
            status_->setText(QStringLiteral("Orphan frames: ") + QString::number(found->size()));
        });
}

// Runs synchronously on the window thread. It re-parses the visible lines, so only entries that
// are still listed, parse, and have a proposal are renamed.
void DebugTools::bFixOrphanFramesClick() {
    if (!context_.library) return;
    QList<Maintenance::OrphanFrame> frames;
    for (const QString& line : lines(Memo2x_)) {
        Maintenance::OrphanFrame frame;
        if (Maintenance::OrphanFrame::FromLine(line, &frame) && !frame.proposal.isEmpty()) frames << frame;
    }
    if (frames.isEmpty()) return;
    const Maintenance::FixReport report =
        Maintenance::FixOrphanFrames(frames, Maintenance::SnapshotFiles(*context_.library));
    // The renamed frames leave the list; the others stay as they were.
    const QSet<QString> renamed(report.renamedPaths.begin(), report.renamedPaths.end());
    QStringList left;
    for (const QString& line : lines(Memo2x_)) {
        Maintenance::OrphanFrame frame;
        if (!Maintenance::OrphanFrame::FromLine(line, &frame) || !renamed.contains(frame.path)) left << line;
    }
    Memo2x_->setPlainText(left.join(QLatin1Char('\n')));
    status_->setText(QStringLiteral("Renamed: %1, left: %2").arg(report.renamed).arg(report.skipped.size()));
    if (!report.skipped.isEmpty()) tell(report.skipped.join(QLatin1Char('\n')));
}

void DebugTools::bFindVideosWithoutFramesClick() {
    if (!context_.library) return;
    auto files =
        std::make_shared<QList<Maintenance::FileSnapshot>>(Maintenance::SnapshotFiles(*context_.library));
    auto found = std::make_shared<QList<Maintenance::FileSnapshot>>();
    const QString framesPath = context_.framesPath;
    runOnWorker(
        QStringLiteral("Find Videos without frames"),
        [files, found, framesPath](const Maintenance::Progress& p) {
            *found = Maintenance::FindVideosWithoutFrames(*files, framesPath, p);
        },
        [this, found] {
            // Maps each found snapshot back to its record. Snapshots for which RecordOf gives null
            // are dropped, so the count shown can be lower than the number found.
            QList<const TVideoFile*> records;
            for (const auto& f : std::as_const(*found))
                if (const TVideoFile* file = Maintenance::RecordOf(*context_.library, f)) records << file;
            status_->setText(QStringLiteral("Videos without frames: ") + QString::number(records.size()));
            if (hooks_.showFilesToGenerate) hooks_.showFilesToGenerate(records);
        });
}

void DebugTools::bArrangeFramesClick() {
    // Synchronous, and only when a frames folder is configured.
    if (context_.framesPath.isEmpty()) return;
    const int moved = FrameFiles::ArrangeFrameFiles(context_.framesPath);
    status_->setText(QStringLiteral("Frame files moved into their folders: ") + QString::number(moved));
}

// ---- processed list and deleted files -------------------------------------------------------

void DebugTools::bFindOrphanVideosClick() {
    if (!context_.library) return;
    // Synchronous. memo3x_ marks the list as orphan processed entries, which
    // bCleanOrphanVideosClick requires.
    const QStringList found = Maintenance::FindOrphanProcessed(*context_.library);
    Memo3x_->setPlainText(found.join(QLatin1Char('\n')));
    memo3x_ = Memo3xContent::OrphanProcessed;
    status_->setText(QStringLiteral("Orphan processed entries: ") + QString::number(found.size()));
}

void DebugTools::bCleanOrphanVideosClick() {
    // Acts only when the list holds orphan processed entries. The entries passed are the current
    // lines, so lines the user deleted are left alone.
    if (!context_.library || !context_.database || memo3x_ != Memo3xContent::OrphanProcessed) return;
    QString error;
    const int cleaned =
        Maintenance::CleanOrphanProcessed(*context_.library, *context_.database, lines(Memo3x_), &error);
    if (!error.isEmpty()) tell(error);
    status_->setText(QStringLiteral("Processed entries cleaned: ") + QString::number(cleaned));
}

void DebugTools::bFindDeletedVideosClick() {
    if (!context_.library) return;
    // The list and its state are reset before the search, so a clean pressed during or after a
    // cancelled search finds memo3x_ None and does nothing.
    Memo3x_->clear();
    memo3x_ = Memo3xContent::None;
    deleted_.clear();
    auto files =
        std::make_shared<QList<Maintenance::FileSnapshot>>(Maintenance::SnapshotFiles(*context_.library));
    auto found = std::make_shared<QList<Maintenance::FileSnapshot>>();
    // Without the hook, the roots list is empty.
    const QStringList roots = hooks_.libraryRoots ? hooks_.libraryRoots() : QStringList();
    runOnWorker(
        QStringLiteral("Find Deleted Videos"),
        [files, found, roots](const Maintenance::Progress& p) {
            *found = Maintenance::FindDeletedVideos(*files, roots, p);
        },
        [this, found] {
            deleted_ = *found;
            memo3x_ = Memo3xContent::Deleted;
            QStringList text;
            for (const auto& f : std::as_const(deleted_))
                text << f.fullPath();
            Memo3x_->setPlainText(text.join(QLatin1Char('\n')));
            status_->setText(QStringLiteral("Deleted videos: ") + QString::number(deleted_.size()));
        });
}

void DebugTools::bCleanDeletedVideosClick() {
    if (!context_.library || !context_.database || memo3x_ != Memo3xContent::Deleted) return;
    // The listed files whose lines are still in the list.
    const QStringList kept = lines(Memo3x_);
    const QSet<QString> keptSet(kept.begin(), kept.end());
    QList<Maintenance::FileSnapshot> listed;
    for (const auto& f : std::as_const(deleted_))
        if (keptSet.contains(f.fullPath())) listed << f;
    if (listed.isEmpty()) return;
    if (ask(QStringLiteral("Remove %1 deleted videos from the library? Their frames are kept.")
                .arg(listed.size())) != MessageAnswer::Yes)
        return;
    QString error;
    const int removed =
        Maintenance::CleanDeletedVideos(*context_.library, *context_.database, listed, &error);
    // A negative count means failure. The list and deleted_ are kept, so the user can retry.
    if (removed < 0) {
        tell(error);
        return;
    }
    deleted_.clear();
    memo3x_ = Memo3xContent::None;
    Memo3x_->clear();
    status_->setText(QStringLiteral("Removed from the library: ") + QString::number(removed));
    // Lets the host refresh its views, because records were removed from the library.
    if (hooks_.libraryChanged) hooks_.libraryChanged();
}

// ---- user frames ----------------------------------------------------------------------------

void DebugTools::bMaintenance_GetOrphanSnapshotsClick() {
    // Synchronous database query. It fills orphanSnapshots_, which the delete button later filters
    // by the remaining lines.
    if (!context_.database) return;
    edOrphanSnapshots_->clear();
    orphanSnapshots_.clear();
    QString error;
    if (!Maintenance::FindOrphanSnapshots(*context_.database, context_.snapshotsPath, context_.videomarksPath,
                                          &orphanSnapshots_, &error)) {
        tell(error);
        return;
    }
    QStringList text;
    for (const auto& r : std::as_const(orphanSnapshots_))
        text << r.fileName;
    edOrphanSnapshots_->setPlainText(text.join(QLatin1Char('\n')));
    status_->setText(QStringLiteral("Orphan snapshots: ") + QString::number(orphanSnapshots_.size()));
}

void DebugTools::bMaintenanceDeleteOrphanFramesClick() {
    if (!context_.database) return;
    // As with deleted videos, the rows deleted are those found by the last query whose file name
    // is still listed.
    const QStringList kept = lines(edOrphanSnapshots_);
    const QSet<QString> keptSet(kept.begin(), kept.end());
    QList<Maintenance::SnapshotRow> rows;
    for (const auto& r : std::as_const(orphanSnapshots_))
        if (keptSet.contains(r.fileName)) rows << r;
    if (rows.isEmpty()) return;
    if (ask(QStringLiteral("Delete orphan frames? %1 rows will be deleted.").arg(rows.size())) !=
        MessageAnswer::Yes)
        return;
    QString error;
    const int deleted = Maintenance::DeleteOrphanSnapshots(*context_.database, context_.snapshotsPath,
                                                           context_.videomarksPath, rows, &error);
    // On failure the list is kept as shown.
    if (deleted < 0) {
        tell(error);
        return;
    }
    orphanSnapshots_.clear();
    edOrphanSnapshots_->clear();
    status_->setText(QStringLiteral("Rows deleted: ") + QString::number(deleted));
    // Rows were removed from the database behind the loaded state, which is why the user is told
    // to restart.
    tell(QStringLiteral("done. please restart the program"));
}

// ---- names and checksums --------------------------------------------------------------------

void DebugTools::bMaintenanceCheckSameFilenamesClick() {
    if (!context_.database) return;
    QStringList names;
    QString error;
    // Only lists the names and changes nothing, so no confirmation is asked.
    if (!Maintenance::SameNameDifferentChecksum(*context_.database, &names, &error)) {
        tell(error);
        return;
    }
    edDuplicateFilenames_->setPlainText(names.join(QLatin1Char('\n')));
    status_->setText(QStringLiteral("Names with different checksums: ") + QString::number(names.size()));
}

void DebugTools::bMaintenance_FixChecksumClick() {
    if (!context_.library || !context_.database) return;
    Maintenance::RepairReport report;
    QString error;
    // The braced argument passes default-constructed options. On success, report holds the counts
    // of videos and files changed.
    if (!Maintenance::RepairChecksums(*context_.library, *context_.database, &report, {}, &error)) {
        tell(error);
        return;
    }
    status_->setText(
        QStringLiteral("Checksums repaired: %1 videos, %2 files").arg(report.videos).arg(report.files));
}
