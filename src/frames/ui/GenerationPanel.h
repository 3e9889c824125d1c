#pragma once

#include <functional>

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "library/Records.h"

class AppContext;
class GenerationWorker;
class Library;
class PlayerMute;
class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSplitter;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class FormGenerateFrames;

// What the generation panel needs from the rest of the window; every hook may be left empty.
struct GenerationPanelHooks {
    // The library view's selected rows, in row order (GetSelectedVideoFiles).
    std::function<QList<const TVideoFile*>()> selectedVideoFiles;
    // Starts the library rescan that "My entire library" runs before it lists the files, and
    // calls then on the window thread when the rescan has finished. False when it did not
    // start (then the list is made from the library as it stands).
    std::function<bool(std::function<void()> then)> rescanLibrary;
    // Opens the settings page "Frames generation".
    std::function<void()> editSettings;
    std::function<QString()> defaultVideoExtensions;
    // Every video_files row with its status (LoadFilesWithErrorStatus).
    std::function<QList<TFileWithErrorStatus>()> loadFilesWithErrorStatus;
    // Closes the player's open video (before and after a batch).
    std::function<void()> closeLoadedVideo;
    // A log line was clicked (show) or double-clicked (seek): position in seconds.
    std::function<void(double seconds, bool seek)> showVideoPosition;
    // Asked before a batch touches anything; false refuses the batch (the hook has told the
    // user why), e.g. capture settings that cannot give a plan.
    std::function<bool()> checkBatch;
    // A file's videostrip is complete (processedFilesSl); empty: added to the library at once.
    std::function<void(const QString& fileName)> fileProcessed;
    // Mutes the player during a batch; may be null.
    PlayerMute* mute = nullptr;
};

// The frame generation panel: a small wizard to choose the files (one file, a folder, a typed
// list, the library's selection with its generation status, or the whole library) ending in
// the ready list, with "Process List", the run's status line, bars and log (newest first).
class GenerationPanel : public QWidget {
    Q_OBJECT
public:
    enum Page { PageStart = 0, PageList = 1, PageLibrary = 2, PageReady = 3 };

    GenerationPanel(AppContext& context, Library* library, GenerationWorker* worker,
                    GenerationPanelHooks hooks, QWidget* parent = nullptr);
    ~GenerationPanel() override;

    // " Generate Frames": the first page.
    void ShowStartPage();
    // "Regenerate Frames": the library page with the selection and its status.
    void RegenerateFrames();
    // Replaces the generation list with these files and shows the ready page (the rescan's
    // queue of unprocessed files comes here).
    void QueueFiles(const QStringList& paths);
    // The library page listing these files (as "Regenerate Frames" lists the selection), with
    // their generation status.
    void ShowLibraryFiles(const QList<const TVideoFile*>& files);
    // "Process List".
    void ProcessList();
    // One file in the progress window (the library menu's "Generate Videostrip (Frames)").
    bool GenerateOneFile(const QString& path);
    // The "Filename" field of the single-file choice (the open video goes there).
    void setSingleFile(const QString& path);

    int currentPage() const;
    QStringList generationList() const;
    QStringList logLines() const;
    QString statusLine() const;

    // The folder's video files by the default masks, without frame pictures and lock files.
    static QStringList ListFolderVideos(const QString& folder, bool withSubfolders, const QString& masks);

signals:
    // "Close" or the caption button: the window hides the panel's page.
    void closeRequested();

private:
    void buildStartPage();
    void buildListPage();
    void buildLibraryPage();
    void buildReadyPage();
    void showReadyList();
    void next1();
    void getFilesFromSelection();
    void fillLibraryList(const QList<const TVideoFile*>& files);
    void refreshStatus();
    void selectRows(int group, bool check);
    void finalStep2();
    void getListFromFolder();
    void addLog(const QString& text);
    void startBatch(const QStringList& list);
    void onFinished(const QString& status);
    QString defaultMasks() const;

    AppContext& context_;
    Library* library_;
    GenerationWorker* worker_;
    GenerationPanelHooks hooks_;
    bool refreshedOnce_ = false;

    QStackedWidget* pages_ = nullptr;
    // Start page.
    QRadioButton* rbGenerate1 = nullptr;
    QRadioButton* rbGenerate2 = nullptr;
    QRadioButton* rbGenerate3 = nullptr;
    QRadioButton* rbGenerate4 = nullptr;
    QLineEdit* edGenerateFilename = nullptr;
    QLineEdit* edGenerateDirectory = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    // List page.
    QPlainTextEdit* edGenerateFramesEditor = nullptr;
    QWidget* panel_AddFlyFolder = nullptr;
    QLineEdit* edCustomPath_Directory = nullptr;
    QCheckBox* cbCustomPath_Subdirectories = nullptr;
    QLineEdit* edCustomPath_Include = nullptr;
    QLineEdit* edCustomPath_Exclude = nullptr;
    // Library page.
    QTreeWidget* lvGenerateFrames_List2 = nullptr;
    // Ready page.
    QLabel* labelGenerateFrames = nullptr;
    QListWidget* edGenerateFramesList = nullptr;
    QListWidget* lbGenerateFrames_Log = nullptr;
    QSplitter* splitter_ = nullptr;
    QPushButton* bGenerateFrames_ProcessList = nullptr;
    QProgressBar* pbGenerateFrames_Overall = nullptr;
    QPushButton* bGenerateFrames_Cancel = nullptr;
    QPointer<FormGenerateFrames> progress_;
};

// The small progress window of a run ("Generating Frames"), shown in the middle of the main
// window: status label, the current file's bar, the overall bar and "&Cancel", which stops
// the current file and the batch at once.
class FormGenerateFrames : public QWidget {
    Q_OBJECT
public:
    explicit FormGenerateFrames(QWidget* parent = nullptr);

    QLabel* lblGenerateFrames = nullptr;
    QProgressBar* pbGenerateFrames_CurrentVideo = nullptr;
    QProgressBar* pbGenerateFrames = nullptr;
    QPushButton* bGenerateFrames_Cancel = nullptr;

signals:
    void cancelPressed();
};
