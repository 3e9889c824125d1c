#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <QList>
#include <QWidget>

#include "library/Records.h"
#include "scan/Maintenance.h"
#include "util/Messages.h"

class AppContext;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QThread;
class UserDecider;

// What the debug tools need from the rest of the window; each hook may be left empty.
struct DebugToolsHooks {
    // Questions and messages; null: the program's message boxes.
    UserDecider* decider = nullptr;
    // The folders of the library paths (ending in "/"), for "Find Deleted Videos".
    std::function<QStringList()> libraryRoots;
    // "Find Videos without frames": the generation panel's library page with these files.
    std::function<void(const QList<const TVideoFile*>& files)> showFilesToGenerate;
    // The library changed (records removed): the views refresh.
    std::function<void()> libraryChanged;
};

// The maintenance tools of the debug page: orphan frames and their fix, videos without frames,
// orphan processed entries, deleted files, orphan user-frame rows, shared names, the checksum
// repair and the frame buckets. The walks and the file checks run on a worker thread over a
// copy of the library's names, one at a time, with a progress line and "Cancel"; the window
// stays responsive and the other tool buttons wait.
class DebugTools : public QWidget {
    Q_OBJECT
public:
    DebugTools(AppContext& context, DebugToolsHooks hooks, QWidget* parent = nullptr);
    ~DebugTools() override;

    void bFindOrphanFramesClick();
    void bFixOrphanFramesClick();
    void bFindVideosWithoutFramesClick();
    void bFindOrphanVideosClick();
    void bCleanOrphanVideosClick();
    void bFindDeletedVideosClick();
    void bCleanDeletedVideosClick();
    void bMaintenance_GetOrphanSnapshotsClick();
    void bMaintenanceDeleteOrphanFramesClick();
    void bMaintenanceCheckSameFilenamesClick();
    void bMaintenance_FixChecksumClick();
    void bArrangeFramesClick();
    // The worker's "Cancel".
    void cancel();

    bool running() const { return worker_ != nullptr; }
    QPlainTextEdit* Memo2x() const { return Memo2x_; }
    QLineEdit* DirectoryEdit3() const { return DirectoryEdit3_; }
    QPlainTextEdit* Memo3x() const { return Memo3x_; }
    QPlainTextEdit* edOrphanSnapshots() const { return edOrphanSnapshots_; }
    QPlainTextEdit* edDuplicateFilenames() const { return edDuplicateFilenames_; }
    QString statusText() const;

signals:
    // A worker tool ended (finished or cancelled).
    void toolFinished();
    // A worker tool started (true) or ended (false).
    void busyChanged(bool busy);

private:
    // Runs work on a worker thread, then done on the window thread (not after a cancel).
    void runOnWorker(const QString& title, std::function<void(const Maintenance::Progress&)> work,
                     std::function<void()> done);
    void setBusy(bool busy);
    void tell(const QString& text);
    MessageAnswer ask(const QString& text);
    // Lines of a memo that are not blank, trimmed.
    static QStringList lines(const QPlainTextEdit* memo);

    AppContext& context_;
    DebugToolsHooks hooks_;
    QPlainTextEdit* Memo2x_ = nullptr;
    QLineEdit* DirectoryEdit3_ = nullptr;
    QPlainTextEdit* Memo3x_ = nullptr;
    QPlainTextEdit* edOrphanSnapshots_ = nullptr;
    QPlainTextEdit* edDuplicateFilenames_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QList<QPushButton*> toolButtons_;

    QThread* worker_ = nullptr;
    std::shared_ptr<std::atomic_bool> cancelFlag_;
    // What the last finders found, for the tools that act on their lists.
    enum class Memo3xContent { None, OrphanProcessed, Deleted };
    Memo3xContent memo3x_ = Memo3xContent::None;
    QList<Maintenance::FileSnapshot> deleted_;
    QList<Maintenance::SnapshotRow> orphanSnapshots_;
};
