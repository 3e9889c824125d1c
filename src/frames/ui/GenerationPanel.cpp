/*
 * Runs the frame-generation wizard: a four-page stack and a modal progress window shown during a
 * batch. The pages are the start choice, a typed file list, a library list with status columns,
 * and a ready list with a log. The start page's Next picks the source of files. Each source ends
 * in QueueFiles, which fills the ready list and shows it, and the library page first lets rows be
 * checked by status. Process List and GenerateOneFile call startBatch, which validates the
 * settings, closes and mutes the player, opens FormGenerateFrames and starts the worker. The
 * worker's signals update the labels, bars and log. Its finished signal reaches onFinished, which
 * undoes all of this. The panel checks every hook before calling it.
 */
#include "frames/ui/GenerationPanel.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "frames/GenerationRun.h"
#include "frames/GenerationWorker.h"
#include "frames/PlayerMute.h"
#include "library/FrameFiles.h"
#include "library/Library.h"
#include "scan/FolderScanner.h"
#include "scan/LibraryPath.h"
#include "settings/AppContext.h"
#include "util/Messages.h"
#include "util/ui/WindowCentring.h"

namespace {

// Column indices of the library list. ColFilename also carries each row's check box.
enum Column { ColFilename = 0, ColPath = 1, ColProcessed = 2, ColStatus = 3 };

QLabel* titleLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setBold(true);
    // Bold text at 1.2 times the label's default point size.
    f.setPointSizeF(f.pointSizeF() * 1.2);
    label->setFont(f);
    return label;
}

// A flat button that looks like a link.
QPushButton* linkButton(const QString& text) {
    auto* b = new QPushButton(text);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(
        QStringLiteral("QPushButton { color: palette(link); text-decoration: underline; border: none; "
                       "padding: 0 4px; }"));
    return b;
}

// Turns the semicolon-separated mask text into the list ScanFolders expects, using
// LibraryPaths::SplitMaskList.
QStringList splitMasks(const QString& text) {
    return LibraryPaths::SplitMaskList(text);
}

} // namespace

// A separate top-level dialog window that is application-modal, so the rest of the program takes
// no input while it is shown. Both progress bars start hidden; the panel shows and updates them.
FormGenerateFrames::FormGenerateFrames(QWidget* parent) : QWidget(parent, Qt::Dialog | Qt::WindowTitleHint) {
    setWindowTitle(QStringLiteral("Generating Frames"));
    setObjectName(QStringLiteral("FormGenerateFrames"));
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    lblGenerateFrames = new QLabel(QStringLiteral("Initializing..."));
    lblGenerateFrames->setObjectName(QStringLiteral("lblGenerateFrames"));
    lblGenerateFrames->setTextFormat(Qt::PlainText);
    lblGenerateFrames->setMinimumWidth(420);
    layout->addWidget(lblGenerateFrames);
    layout->addWidget(new QLabel(QStringLiteral("Current file")));
    pbGenerateFrames_CurrentVideo = new QProgressBar;
    pbGenerateFrames_CurrentVideo->setObjectName(QStringLiteral("pbGenerateFrames_CurrentVideo"));
    pbGenerateFrames_CurrentVideo->setVisible(false);
    layout->addWidget(pbGenerateFrames_CurrentVideo);
    layout->addWidget(new QLabel(QStringLiteral("Overall:")));
    pbGenerateFrames = new QProgressBar;
    pbGenerateFrames->setObjectName(QStringLiteral("pbGenerateFrames"));
    pbGenerateFrames->setVisible(false);
    layout->addWidget(pbGenerateFrames);
    bGenerateFrames_Cancel = new QPushButton(QStringLiteral("&Cancel"));
    bGenerateFrames_Cancel->setObjectName(QStringLiteral("bGenerateFrames_Cancel"));
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(bGenerateFrames_Cancel);
    layout->addLayout(row);
    // Cancel only emits cancelPressed. startBatch connects that signal to the worker.
    connect(bGenerateFrames_Cancel, &QPushButton::clicked, this, &FormGenerateFrames::cancelPressed);
}

GenerationPanel::GenerationPanel(AppContext& context, Library* library, GenerationWorker* worker,
                                 GenerationPanelHooks hooks, QWidget* parent)
    : QWidget(parent), context_(context), library_(library), worker_(worker), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("panelGenerateFrames"));
    auto* layout = new QVBoxLayout(this);
    auto* caption = titleLabel(QStringLiteral("Generate Videostrips (Frames)"));
    layout->addWidget(caption);
    pages_ = new QStackedWidget;
    pages_->setObjectName(QStringLiteral("PageControl2x"));
    layout->addWidget(pages_);
    buildStartPage();
    buildListPage();
    buildLibraryPage();
    buildReadyPage();
    // A page's stack index is its position in the order of the four builder calls above, since
    // each builder adds its page last.
    pages_->setCurrentIndex(PageStart);

    connect(worker_, &GenerationWorker::logLine, this, &GenerationPanel::addLog);
    // Status text goes to the ready page's label and, while a batch runs, to the progress window
    // as well.
    connect(worker_, &GenerationWorker::statusText, this, [this](const QString& text) {
        labelGenerateFrames->setText(text);
        if (progress_) progress_->lblGenerateFrames->setText(text);
    });
    connect(worker_, &GenerationWorker::overallProgress, this, [this](int percent) {
        pbGenerateFrames_Overall->setValue(percent);
        if (progress_) progress_->pbGenerateFrames->setValue(percent);
    });
    connect(worker_, &GenerationWorker::frameProgress, this, [this](int position, int maximum, bool shown) {
        // Only the progress window shows progress for the current file. A maximum of 0 is raised
        // to 1, because a QProgressBar whose range is 0 to 0 turns into a busy indicator.
        if (!progress_) return;
        progress_->pbGenerateFrames_CurrentVideo->setMaximum(qMax(1, maximum));
        progress_->pbGenerateFrames_CurrentVideo->setValue(position);
        progress_->pbGenerateFrames_CurrentVideo->setVisible(shown);
    });
    connect(worker_, &GenerationWorker::fileProcessed, this, [this](const QString& name) {
        // The area's hook routes the name through its queued library changes. Without that hook,
        // the name goes straight to the library.
        if (hooks_.fileProcessed)
            hooks_.fileProcessed(name);
        else if (library_)
            library_->AddProcessedName(name);
    });
    connect(worker_, &GenerationWorker::message, this, [](const QString& text) { Messages::ShowInfo(text); });
    connect(worker_, &GenerationWorker::finished, this, &GenerationPanel::onFinished);
}

GenerationPanel::~GenerationPanel() {
    // The progress window is parented to the top-level window, not to the panel, so the panel
    // deletes any one still open itself.
    delete progress_;
}

void GenerationPanel::buildStartPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsGenerate1"));
    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("For which files do you want to generate frames")), 0, 0, 1, 3);
    rbGenerate1 = new QRadioButton(QStringLiteral("Single file:"));
    rbGenerate1->setObjectName(QStringLiteral("rbGenerate1"));
    edGenerateFilename = new QLineEdit;
    edGenerateFilename->setObjectName(QStringLiteral("edGenerateFilename"));
    rbGenerate2 = new QRadioButton(QStringLiteral("Directory:"));
    rbGenerate2->setObjectName(QStringLiteral("rbGenerate2"));
    edGenerateDirectory = new QLineEdit;
    edGenerateDirectory->setObjectName(QStringLiteral("edGenerateDirectory"));
    CheckBox2 = new QCheckBox(QStringLiteral("include subdirectories"));
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    rbGenerate3 = new QRadioButton(QStringLiteral("Let my specify a list of files"));
    rbGenerate3->setObjectName(QStringLiteral("rbGenerate3"));
    rbGenerate4 = new QRadioButton(QStringLiteral("My entire library"));
    rbGenerate4->setObjectName(QStringLiteral("rbGenerate4"));
    // Single file is the default choice. Cancel only emits closeRequested and leaves the page as
    // it is.
    rbGenerate1->setChecked(true);
    grid->addWidget(rbGenerate1, 1, 0);
    grid->addWidget(edGenerateFilename, 1, 1, 1, 2);
    grid->addWidget(rbGenerate2, 2, 0);
    grid->addWidget(edGenerateDirectory, 2, 1, 1, 2);
    grid->addWidget(CheckBox2, 3, 1);
    grid->addWidget(rbGenerate3, 4, 0, 1, 3);
    grid->addWidget(rbGenerate4, 5, 0, 1, 3);
    grid->setRowStretch(6, 1);
    auto* next = new QPushButton(QStringLiteral("&Next"));
    next->setObjectName(QStringLiteral("bGenerateFrames_Next1"));
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"));
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(next);
    row->addWidget(cancel);
    grid->addLayout(row, 7, 0, 1, 3);
    // Typing in either edit selects its radio button. textEdited fires only on user edits, so
    // setSingleFile filling the edit does not switch the choice.
    connect(edGenerateFilename, &QLineEdit::textEdited, this, [this] { rbGenerate1->setChecked(true); });
    connect(edGenerateDirectory, &QLineEdit::textEdited, this, [this] { rbGenerate2->setChecked(true); });
    connect(next, &QPushButton::clicked, this, &GenerationPanel::next1);
    connect(cancel, &QPushButton::clicked, this, &GenerationPanel::closeRequested);
    pages_->addWidget(page);
}

void GenerationPanel::buildListPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsGenerate2"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Please enter a list of files to process:")));
    edGenerateFramesEditor = new QPlainTextEdit;
    edGenerateFramesEditor->setObjectName(QStringLiteral("edGenerateFramesEditor"));
    edGenerateFramesEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(edGenerateFramesEditor);

    // A floating panel over the list page, outside its layout. It stays hidden until Add folder
    // positions and shows it.
    panel_AddFlyFolder = new QWidget(page);
    panel_AddFlyFolder->setObjectName(QStringLiteral("panel_AddFlyFolder"));
    panel_AddFlyFolder->setAutoFillBackground(true);
    auto* fly = new QGridLayout(panel_AddFlyFolder);
    edCustomPath_Directory = new QLineEdit;
    edCustomPath_Directory->setObjectName(QStringLiteral("edCustomPath_Directory"));
    cbCustomPath_Subdirectories = new QCheckBox(QStringLiteral("include subfolders"));
    cbCustomPath_Subdirectories->setObjectName(QStringLiteral("cbCustomPath_Subdirectories"));
    edCustomPath_Include = new QLineEdit(QStringLiteral("*.avi; *.mpg; *.mpeg; *.wmv"));
    edCustomPath_Include->setObjectName(QStringLiteral("edCustomPath_Include"));
    edCustomPath_Exclude = new QLineEdit;
    edCustomPath_Exclude->setObjectName(QStringLiteral("edCustomPath_Exclude"));
    fly->addWidget(new QLabel(QStringLiteral("Directory:")), 0, 0);
    fly->addWidget(edCustomPath_Directory, 0, 1);
    fly->addWidget(cbCustomPath_Subdirectories, 1, 1);
    fly->addWidget(new QLabel(QStringLiteral("Include:")), 2, 0);
    fly->addWidget(edCustomPath_Include, 2, 1);
    fly->addWidget(new QLabel(QStringLiteral("Exclude:")), 3, 0);
    fly->addWidget(edCustomPath_Exclude, 3, 1);
    fly->addWidget(new QLabel(QStringLiteral("separate by semicolon e.g. *.avi; *.mpg; *.wmv")), 4, 1);
    auto* flyClose = new QPushButton(QStringLiteral("Close"));
    auto* getList = new QPushButton(QStringLiteral("Get List"));
    getList->setObjectName(QStringLiteral("bGetList"));
    auto* flyRow = new QHBoxLayout;
    flyRow->addStretch();
    flyRow->addWidget(getList);
    flyRow->addWidget(flyClose);
    fly->addLayout(flyRow, 5, 0, 1, 2);
    panel_AddFlyFolder->hide();

    auto* next = new QPushButton(QStringLiteral("&Next"));
    next->setObjectName(QStringLiteral("bGenerateFrames_Next2"));
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"));
    auto* back = new QPushButton(QStringLiteral("&Back"));
    auto* clear = new QPushButton(QStringLiteral("Clear list"));
    auto* addFolder = new QPushButton(QStringLiteral("Add folder"));
    auto* row = new QHBoxLayout;
    row->addWidget(clear);
    row->addWidget(addFolder);
    row->addStretch();
    row->addWidget(back);
    row->addWidget(next);
    row->addWidget(cancel);
    layout->addLayout(row);

    connect(next, &QPushButton::clicked, this, [this] {
        // Blank lines (a trailing newline, say) name no file.
        QStringList paths;
        for (const QString& line : edGenerateFramesEditor->toPlainText().split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty()) paths << line;
        // The non-blank lines go to the ready list as typed, without trimming. The editor keeps
        // its text for Back.
        edGenerateFramesList->clear();
        edGenerateFramesList->addItems(paths);
        showReadyList();
    });
    connect(back, &QPushButton::clicked, this, [this] { pages_->setCurrentIndex(PageStart); });
    connect(cancel, &QPushButton::clicked, this, &GenerationPanel::closeRequested);
    connect(clear, &QPushButton::clicked, edGenerateFramesEditor, &QPlainTextEdit::clear);
    connect(addFolder, &QPushButton::clicked, this, [this] {
        // The include field is reset to the default extensions every time the panel opens, which
        // overwrites the initial mask text.
        edCustomPath_Include->setText(defaultMasks());
        panel_AddFlyFolder->adjustSize();
        QWidget* page = pages_->widget(PageList);
        // Centres the panel on the list page at its size after adjustSize. For example, a 600x400
        // page and a 300x200 panel place it at (150, 100).
        panel_AddFlyFolder->move((page->width() - panel_AddFlyFolder->width()) / 2,
                                 (page->height() - panel_AddFlyFolder->height()) / 2);
        panel_AddFlyFolder->show();
        panel_AddFlyFolder->raise();
        edCustomPath_Directory->setFocus();
    });
    connect(flyClose, &QPushButton::clicked, panel_AddFlyFolder, &QWidget::hide);
    connect(getList, &QPushButton::clicked, this, &GenerationPanel::getListFromFolder);
    pages_->addWidget(page);
}

void GenerationPanel::buildLibraryPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsGenerate1c"));
    auto* layout = new QVBoxLayout(page);
    lvGenerateFrames_List2 = new QTreeWidget;
    lvGenerateFrames_List2->setObjectName(QStringLiteral("lvGenerateFrames_List2"));
    lvGenerateFrames_List2->setRootIsDecorated(false);
    lvGenerateFrames_List2->setHeaderLabels({QStringLiteral("Filename"), QStringLiteral("Path"),
                                             QStringLiteral("Processed"), QStringLiteral("Status")});
    // Fixed starting widths for the name and path columns; the other two take their default
    // widths.
    lvGenerateFrames_List2->header()->resizeSection(ColFilename, 260);
    lvGenerateFrames_List2->header()->resizeSection(ColPath, 220);
    layout->addWidget(lvGenerateFrames_List2);

    auto* links = new QHBoxLayout;
    auto* refresh = linkButton(QStringLiteral("refresh status"));
    refresh->setObjectName(QStringLiteral("btnRefreshStatus"));
    auto* all = linkButton(QStringLiteral("select all"));
    auto* none = linkButton(QStringLiteral("select none"));
    auto* getFiles = linkButton(QStringLiteral("get files"));
    getFiles->setObjectName(QStringLiteral("bGenerateFrames_GetList2"));
    links->addWidget(refresh);
    links->addWidget(all);
    links->addWidget(none);
    links->addWidget(getFiles);
    links->addStretch();
    layout->addLayout(links);
    auto* groups = new QHBoxLayout;
    groups->addWidget(new QLabel(QStringLiteral("Already processed videos:")));
    auto* processedAll = linkButton(QStringLiteral("select all"));
    auto* processedNone = linkButton(QStringLiteral("select none"));
    groups->addWidget(processedAll);
    groups->addWidget(processedNone);
    groups->addSpacing(24);
    groups->addWidget(new QLabel(QStringLiteral("Locked videos:")));
    auto* lockedAll = linkButton(QStringLiteral("select all"));
    auto* lockedNone = linkButton(QStringLiteral("select none"));
    groups->addWidget(lockedAll);
    groups->addWidget(lockedNone);
    groups->addStretch();
    layout->addLayout(groups);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* close = new QPushButton(QStringLiteral("Close"));
    auto* next = new QPushButton(QStringLiteral("&Next >>"));
    next->setObjectName(QStringLiteral("bGenereateFrames_FinalStep2"));
    row->addWidget(close);
    row->addWidget(next);
    layout->addLayout(row);

    connect(refresh, &QPushButton::clicked, this, &GenerationPanel::refreshStatus);
    connect(getFiles, &QPushButton::clicked, this, &GenerationPanel::getFilesFromSelection);
    // One handler for the six selection links: group 0 every row, 1 processed, 2 locked.
    connect(all, &QPushButton::clicked, this, [this] { selectRows(0, true); });
    connect(none, &QPushButton::clicked, this, [this] { selectRows(0, false); });
    connect(processedAll, &QPushButton::clicked, this, [this] { selectRows(1, true); });
    connect(processedNone, &QPushButton::clicked, this, [this] { selectRows(1, false); });
    connect(lockedAll, &QPushButton::clicked, this, [this] { selectRows(2, true); });
    connect(lockedNone, &QPushButton::clicked, this, [this] { selectRows(2, false); });
    connect(close, &QPushButton::clicked, this, &GenerationPanel::closeRequested);
    // Next >> passes the checked rows to finalStep2.
    connect(next, &QPushButton::clicked, this, &GenerationPanel::finalStep2);
    pages_->addWidget(page);
}

void GenerationPanel::buildReadyPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsGenerate3"));
    auto* layout = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    labelGenerateFrames = new QLabel;
    labelGenerateFrames->setObjectName(QStringLiteral("labelGenerateFrames"));
    labelGenerateFrames->setTextFormat(Qt::PlainText);
    top->addWidget(labelGenerateFrames, 1);
    auto* editSettings = linkButton(QStringLiteral("Edit settings"));
    top->addWidget(editSettings);
    layout->addLayout(top);
    splitter_ = new QSplitter(Qt::Vertical);
    edGenerateFramesList = new QListWidget;
    edGenerateFramesList->setObjectName(QStringLiteral("edGenerateFramesList"));
    lbGenerateFrames_Log = new QListWidget;
    lbGenerateFrames_Log->setObjectName(QStringLiteral("lbGenerateFrames_Log"));
    splitter_->addWidget(edGenerateFramesList);
    splitter_->addWidget(lbGenerateFrames_Log);
    splitter_->setCollapsible(0, false);
    layout->addWidget(splitter_, 1);
    auto* row = new QHBoxLayout;
    bGenerateFrames_ProcessList = new QPushButton(QStringLiteral("Process List"));
    bGenerateFrames_ProcessList->setObjectName(QStringLiteral("bGenerateFrames_ProcessList"));
    pbGenerateFrames_Overall = new QProgressBar;
    pbGenerateFrames_Overall->setObjectName(QStringLiteral("pbGenerateFrames_Overall"));
    pbGenerateFrames_Overall->setRange(0, 100);
    pbGenerateFrames_Overall->hide();
    bGenerateFrames_Cancel = new QPushButton(QStringLiteral("&Cancel"));
    bGenerateFrames_Cancel->setObjectName(QStringLiteral("bGenerateFrames_Cancel"));
    bGenerateFrames_Cancel->hide();
    auto* close = new QPushButton(QStringLiteral("Close"));
    row->addWidget(bGenerateFrames_ProcessList);
    row->addWidget(pbGenerateFrames_Overall, 1);
    row->addStretch();
    row->addWidget(bGenerateFrames_Cancel);
    row->addWidget(close);
    layout->addLayout(row);

    connect(editSettings, &QPushButton::clicked, this, [this] {
        if (hooks_.editSettings) hooks_.editSettings();
    });
    connect(bGenerateFrames_ProcessList, &QPushButton::clicked, this, &GenerationPanel::ProcessList);
    connect(bGenerateFrames_Cancel, &QPushButton::clicked, this, [this] {
        // Yes after the question cancels the batch through CancelBatch. The progress window's own
        // Cancel calls CancelFileAndBatch instead, without asking.
        if (Messages::AskYesNoCancel(QStringLiteral("Are you sure you want to cancel frames generation?")) ==
            MessageAnswer::Yes)
            worker_->CancelBatch();
    });
    connect(close, &QPushButton::clicked, this, &GenerationPanel::closeRequested);
    // A click shows the position taken from the log line's text by
    // FrameFiles::FramePositionSeconds; a double click asks for a seek there. Nothing happens
    // without a current item or the hook.
    auto showPosition = [this](bool seek) {
        QListWidgetItem* item = lbGenerateFrames_Log->currentItem();
        if (!item || !hooks_.showVideoPosition) return;
        hooks_.showVideoPosition(FrameFiles::FramePositionSeconds(item->text()), seek);
    };
    connect(lbGenerateFrames_Log, &QListWidget::itemClicked, this, [showPosition] { showPosition(false); });
    connect(lbGenerateFrames_Log, &QListWidget::itemDoubleClicked, this,
            [showPosition] { showPosition(true); });
    pages_->addWidget(page);
}

QString GenerationPanel::defaultMasks() const {
    // Uses the General page's extensions when that hook exists, and the library's defaults
    // otherwise.
    return hooks_.defaultVideoExtensions ? hooks_.defaultVideoExtensions()
                                         : LibraryPaths::DefaultVideoExtensions();
}

QStringList GenerationPanel::ListFolderVideos(const QString& folder, bool withSubfolders,
                                              const QString& masks) {
    QStringList out;
    // Anything that is not an existing folder yields an empty list.
    if (!QFileInfo(folder).isDir()) return out;
    const TFileTypeList found = ScanFolders({folder}, withSubfolders, splitMasks(masks), {});
    for (const TFileType& f : found) {
        const QString path = f.FullFileName();
        // A path containing ".lock" or ".png" anywhere, including in a folder name, is logged and
        // left out. For example, "/v/clip.lock/a.avi" is skipped as well.
        if (path.contains(QLatin1String(".lock")) || path.contains(QLatin1String(".png"))) {
            qCInfo(lcScan).noquote() << QStringLiteral("Left out, a frame picture or lock file: ") + path;
            continue;
        }
        out << path;
    }
    return out;
}

void GenerationPanel::ShowStartPage() {
    pages_->setCurrentIndex(PageStart);
}

void GenerationPanel::next1() {
    // Each choice validates its input and ends in QueueFiles, except the typed-list choice, which
    // opens the list page with the folder panel hidden.
    if (rbGenerate1->isChecked()) {
        const QString path = edGenerateFilename->text();
        if (!QFileInfo(path).isFile()) {
            Messages::ShowInfo(QStringLiteral("File does not exist"));
            return;
        }
        QueueFiles({path});
    } else if (rbGenerate2->isChecked()) {
        const QString folder = edGenerateDirectory->text();
        // An empty folder text is refused before any scan.
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
            Messages::ShowInfo(QStringLiteral("Directory does not exist"));
            return;
        }
        // This choice uses the default extension masks, not the Add folder panel's include field.
        QueueFiles(ListFolderVideos(folder, CheckBox2->isChecked(), defaultMasks()));
    } else if (rbGenerate3->isChecked()) {
        panel_AddFlyFolder->hide();
        pages_->setCurrentIndex(PageList);
    } else if (rbGenerate4->isChecked()) {
        // The QPointer guards the panel, because the rescan may call this later. Library entries
        // without a file name are left out.
        const auto listLibrary = [panel = QPointer<GenerationPanel>(this)] {
            if (!panel) return;
            QStringList paths;
            if (panel->library_)
                for (const auto& file : panel->library_->videoFilesAr())
                    if (!file->FileName.isEmpty()) paths << file->FullPath();
            panel->QueueFiles(paths);
        };
        // Runs at once when there is no rescan hook or it could not start a rescan.
        if (!hooks_.rescanLibrary || !hooks_.rescanLibrary(listLibrary)) listLibrary();
    }
}

void GenerationPanel::getListFromFolder() {
    // An empty include field is refilled with the default masks before the scan.
    if (edCustomPath_Include->text().trimmed().isEmpty()) edCustomPath_Include->setText(defaultMasks());
    const QString folder = edCustomPath_Directory->text();
    if (QFileInfo(folder).isDir()) {
        const TFileTypeList found = ScanFolders({folder}, cbCustomPath_Subdirectories->isChecked(),
                                                splitMasks(edCustomPath_Include->text()), {});
        // Found files are appended to the editor, so repeated Get List calls add up. A folder that
        // does not exist adds nothing but still closes the panel.
        for (const TFileType& f : found)
            edGenerateFramesEditor->appendPlainText(f.FullFileName());
    }
    panel_AddFlyFolder->hide();
}

void GenerationPanel::getFilesFromSelection() {
    // Only fills the list; statuses and checks are set by a later refreshStatus.
    fillLibraryList(hooks_.selectedVideoFiles ? hooks_.selectedVideoFiles() : QList<const TVideoFile*>{});
}

void GenerationPanel::ShowLibraryFiles(const QList<const TVideoFile*>& files) {
    fillLibraryList(files);
    pages_->setCurrentIndex(PageLibrary);
    refreshStatus();
}

void GenerationPanel::fillLibraryList(const QList<const TVideoFile*>& files) {
    lvGenerateFrames_List2->clear();
    QSet<QString> names;
    {
        // Skips entries that have no name or are missing on disk. A later file whose name folds to
        // a key already seen is dropped, so the names in the list are unique under
        // Library::FoldName.
        for (const TVideoFile* file : files) {
            if (!file || file->FileName.isEmpty() || !QFileInfo::exists(file->FullPath())) continue;
            const QString folded = Library::FoldName(file->FileName);
            if (names.contains(folded)) continue;
            names.insert(folded);
            auto* item = new QTreeWidgetItem(lvGenerateFrames_List2, {file->FileName, file->Path});
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(ColFilename, Qt::Unchecked);
        }
    }
    // Every row starts unchecked. The flag reset lets the next refreshStatus set the initial
    // checks.
    refreshedOnce_ = false;
}

void GenerationPanel::refreshStatus() {
    const QList<TFileWithErrorStatus> statuses =
        hooks_.loadFilesWithErrorStatus ? hooks_.loadFilesWithErrorStatus() : QList<TFileWithErrorStatus>{};
    for (int i = 0; i < lvGenerateFrames_List2->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lvGenerateFrames_List2->topLevelItem(i);
        // Statuses are matched by file name alone. A row without a status keeps its texts.
        const TFileWithErrorStatus* status = FindFileStatus(item->text(ColFilename), statuses);
        if (!status) continue;
        // Processed is only ever set to "yes", while the status column is overwritten on every
        // refresh.
        if (status->Processed) item->setText(ColProcessed, QStringLiteral("yes"));
        item->setText(ColStatus, status->ErrorMessage);
        // Only the first refresh after filling sets the checks: a file neither processed nor
        // marked with an error is checked. A processed file or one with an error message starts
        // unchecked. Later refreshes leave the user's checks alone.
        if (!refreshedOnce_)
            item->setCheckState(ColFilename, !status->Processed && status->ErrorMessage.isEmpty()
                                                 ? Qt::Checked
                                                 : Qt::Unchecked);
    }
    refreshedOnce_ = true;
}

void GenerationPanel::selectRows(int group, bool check) {
    for (int i = 0; i < lvGenerateFrames_List2->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lvGenerateFrames_List2->topLevelItem(i);
        // Group 0 is every row, group 1 the rows whose Processed column reads "yes", and group 2
        // the rows with any status text. Rows outside the group keep their checks.
        const bool inGroup = group == 0 || (group == 1 && item->text(ColProcessed) == QLatin1String("yes")) ||
                             (group == 2 && !item->text(ColStatus).isEmpty());
        if (inGroup) item->setCheckState(ColFilename, check ? Qt::Checked : Qt::Unchecked);
    }
}

void GenerationPanel::finalStep2() {
    QStringList paths;
    for (int i = 0; i < lvGenerateFrames_List2->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lvGenerateFrames_List2->topLevelItem(i);
        if (item->checkState(ColFilename) != Qt::Checked) continue;
        QString folder = item->text(ColPath);
        // Adds a slash when the folder lacks one, so "/v" and "a.avi" give "/v/a.avi". Files gone
        // from disk since the list was filled are dropped, and an empty result still opens the
        // ready page.
        if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
        const QString path = folder + item->text(ColFilename);
        if (QFileInfo::exists(path)) paths << path;
    }
    QueueFiles(paths);
}

void GenerationPanel::RegenerateFrames() {
    getFilesFromSelection();
    // Fills the list from the view's selection (an empty list without the hook), then shows the
    // library page with fresh statuses.
    pages_->setCurrentIndex(PageLibrary);
    refreshStatus();
}

void GenerationPanel::QueueFiles(const QStringList& paths) {
    edGenerateFramesList->clear();
    edGenerateFramesList->addItems(paths);
    showReadyList();
}

void GenerationPanel::showReadyList() {
    pages_->setCurrentIndex(PageReady);
    labelGenerateFrames->setText(QStringLiteral("The following files are ready to be processed:"));
    bGenerateFrames_ProcessList->setEnabled(true);
    // Gives all the splitter space to the file list, so the log stays collapsed until a batch
    // starts.
    splitter_->setSizes({1, 0});
}

void GenerationPanel::addLog(const QString& text) {
    // The newest line goes on top and becomes current.
    lbGenerateFrames_Log->insertItem(0, text);
    lbGenerateFrames_Log->setCurrentRow(0);
}

void GenerationPanel::ProcessList() {
    // Processes whatever the ready list shows, including lines typed on the list page.
    startBatch(generationList());
}

void GenerationPanel::setSingleFile(const QString& path) {
    edGenerateFilename->setText(path);
}

bool GenerationPanel::GenerateOneFile(const QString& path) {
    QString target = path;
    // A path that is not on disk is looked up by file name in the library and replaced by the full
    // path found there. Otherwise the path is used as it is.
    if (!QFileInfo::exists(target) && library_) {
        if (const TVideoFile* file = library_->FindVideoFileByName(path)) target = file->FullPath();
    }
    if (target.isEmpty()) return false;
    startBatch({target});
    // Returns whether the worker is running after the attempt.
    return worker_->IsRunning();
}

void GenerationPanel::startBatch(const QStringList& list) {
    // Refuses while this worker or any other capture is running.
    if (worker_->IsRunning() || GenerationRun::CaptureRunning()) {
        Messages::ShowInfo(GenerationRun::kAnotherVideoText);
        return;
    }
    // Validation comes before any change to the controls, so a refused batch leaves the page
    // untouched. The player is closed before it is muted and before the worker starts.
    if (hooks_.checkBatch && !hooks_.checkBatch()) return;
    if (hooks_.closeLoadedVideo) hooks_.closeLoadedVideo();
    bGenerateFrames_ProcessList->setEnabled(false);
    const int listHeight = splitter_->height();
    // The log gets 40% of the splitter height. For example, 500 pixels give a log of int(250 *
    // 0.8) = 200 pixels and a list of 300.
    const int logHeight = int((listHeight / 2) * 0.8);
    splitter_->setSizes({listHeight - logHeight, logHeight});
    pbGenerateFrames_Overall->setValue(0);
    pbGenerateFrames_Overall->show();
    bGenerateFrames_Cancel->show();

    // The progress window exists before Start, so the worker's signals update it from the
    // beginning.
    progress_ = new FormGenerateFrames(window());
    progress_->lblGenerateFrames->setText(QStringLiteral("Please wait..."));
    progress_->pbGenerateFrames->setRange(0, 100);
    progress_->pbGenerateFrames->show();
    // The dialog's Cancel calls CancelFileAndBatch directly, with no confirmation.
    connect(progress_, &FormGenerateFrames::cancelPressed, worker_, &GenerationWorker::CancelFileAndBatch);
    CentreWindowOver(progress_, window());
    progress_->show();
    if (hooks_.mute) hooks_.mute->SaveVolumeAndMute();
    if (!worker_->Start(list)) {
        // A start that fails runs the finish path at once. Its empty status keeps the label's
        // text.
        onFinished(QString());
        return;
    }
}

void GenerationPanel::onFinished(const QString& status) {
    // Runs at every end of a batch, whether from the worker's finished signal or from a failed
    // start. It restores the volume, removes the progress window and asks again for the loaded
    // video to be closed.
    if (hooks_.mute) hooks_.mute->UnMute();
    if (progress_) {
        progress_->close();
        progress_->deleteLater();
        progress_ = nullptr;
    }
    if (hooks_.closeLoadedVideo) hooks_.closeLoadedVideo();
    pbGenerateFrames_Overall->hide();
    bGenerateFrames_Cancel->hide();
    // An empty status keeps the label's last text.
    if (!status.isEmpty()) labelGenerateFrames->setText(status);
}

int GenerationPanel::currentPage() const {
    return pages_->currentIndex();
}

QStringList GenerationPanel::generationList() const {
    QStringList out;
    // The ready list's texts, in the order they were queued.
    for (int i = 0; i < edGenerateFramesList->count(); ++i)
        out << edGenerateFramesList->item(i)->text();
    return out;
}

QStringList GenerationPanel::logLines() const {
    QStringList out;
    // Newest line first, because addLog inserts at the top.
    for (int i = 0; i < lbGenerateFrames_Log->count(); ++i)
        out << lbGenerateFrames_Log->item(i)->text();
    return out;
}

QString GenerationPanel::statusLine() const {
    return labelGenerateFrames->text();
}
