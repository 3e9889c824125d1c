/*
 * Builds and runs the main window: a navigation bar over a stack of pages, menus, window-level key
 * commands, and a floating settings panel whose fields a SettingsBinding carries to and from the
 * SettingsStore. Pages and commands start as placeholders and hidden or disabled actions; other
 * code fills them through setPageContent, setPlayerArea, enableAction and setNavAction. The first
 * show places the window from the stored placement, loads settings and runs the WindowShown
 * start-up phase. FinishStartup then runs the asynchronous phase and picks the first page. Closing
 * runs the Closing phase and saves placement and settings. Paths and flags go into the shared
 * AppContext.
 */
#include "app/MainWindow.h"
#include "app/WindowFrame.h"

#include <QAction>
#include <QWindow>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/SettingsBinding.h"
#include "app/StartupSequence.h"
#include "app/StatusSurfaces.h"
#include "scan/FileOperations.h"
#include "scan/LibraryPath.h"
#include "scan/ui/LibraryPathsPage.h"
#include "settings/AppContext.h"
#include "settings/SettingsStore.h"
#include "util/LateExecute.h"
#include "util/Messages.h"
#include "util/Paths.h"
#include "util/Strings.h"

// Messages in this category are enabled from info level up.
Q_LOGGING_CATEGORY(lcWindow, "lumivault.window", QtInfoMsg)

namespace {

struct PageInfo {
    PageId id;
    const char* name;
    const char* caption;
};
// The entry order is the order of the page stack. Names become the page widgets' object names, and
// captions become the placeholder text.
const PageInfo kPages[] = {
    {PageId::Search, "tsSearch", "My Library"},
    {PageId::FramesAll, "tsFramesAll", "Frames"},
    {PageId::FramesV, "tsFramesV", "Videos"},
    {PageId::SlideShow, "tsSlideShow", "Slideshow"},
    {PageId::GenerateFrames, "tsGenerateFrames2", "Generate Videostrips (Frames)"},
    {PageId::Debug, "tsDebug", "Debug"},
    {PageId::VideoDetails, "tsVideoDetailsFull", "Video Details"},
};

struct SettingsPageInfo {
    SettingsPageId id;
    const char* name;
    const char* caption; // the tab's text
    const char* menuText;
};
// The caption also forms each menu action's object name, such as "miSettings_Library Paths". The
// menu shows menuText instead.
const SettingsPageInfo kSettingsPages[] = {
    {SettingsPageId::General, "tsSettingsGeneral", "General", "General"},
    {SettingsPageId::LibraryPaths, "tsSettings_LibraryPaths", "Library Paths", "Libary Paths"},
    {SettingsPageId::Frames, "tsSettings_Frames", "Frames generation", "Frames generation"},
    {SettingsPageId::ExternalTools, "tsSettings_ExternalsTools", "External Tools", "External Tools"},
    {SettingsPageId::Slideshow, "tsSettings_Slideshow", "Slideshow", "Slideshow"},
};

// This object name marks a page's placeholder label. setPageContent deletes the label, and
// FinishStartup treats a page without it as built.
const char* kPlaceholder = "pagePlaceholder";

// Falls back to the primary screen, and to a 1024x768 rectangle when there is no screen at all.
QRect workAreaOf(const QWidget* w) {
    const QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

} // namespace

MainWindow::MainWindow(AppContext& context, StartupSequence& sequence, QWidget* parent)
    : QMainWindow(parent), context_(context), sequence_(sequence),
      settings_(std::make_unique<SettingsStore>(context.settingsFolder)) {
    setObjectName("MainForm");
    setWindowTitle("Lumi Vault");
    // The store is owned by the window. The context points at it only while the window lives, and
    // the destructor clears the pointer.
    context_.settings = settings_.get();

    auto* central = new QWidget(this);
    central->setObjectName("panelMain");
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The order below matters. showPage needs both navGroup_ and pages_. The settings pages are
    // looked up in the panel, so the panel comes first. buildLibraryPathsPage binds through
    // binding_, which must exist before it.
    buildNavigationBar(central);
    layout->addWidget(navBar_);
    buildPages();
    pagesRow_ = new QHBoxLayout;
    pagesRow_->setContentsMargins(0, 0, 0, 0);
    pagesRow_->setSpacing(0);
    pagesRow_->addWidget(pages_, 1);
    layout->addLayout(pagesRow_, 1);
    setCentralWidget(central);

    status_ = new StatusSurfaces(this);
    buildMenus();
    buildSettingsPanel();
    binding_ = std::make_unique<SettingsBinding>(this, *settings_);
    buildGeneralPage();
    buildLibraryPathsPage();
    buildSlideshowSettingsPage();

    showPage(PageId::Search);
    resize(1100, 750);
}

MainWindow::~MainWindow() {
    context_.settings = nullptr;
}

// ---- building ---------------------------------------------------------------------------

QAction* MainWindow::addAction(QMenu* menu, const QString& name, const QString& text, bool visible) {
    // The name hides QWidget::addAction, so the menu-less case calls the base explicitly. That
    // puts the action on the window, where its shortcut works without a menu item.
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    a->setVisible(visible);
    if (menu)
        menu->addAction(a);
    else
        QWidget::addAction(a); // a key command without a menu item
    return a;
}

void MainWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu("&File");
    file->setObjectName("miFile");
    QAction* addFolder = addAction(file, "Addfoldertolibrary1", "Add folder to library", true);
    connect(addFolder, &QAction::triggered, this, [this] { addLibraryFolder(); });
    addAction(file, "miExportPrint", "Export/Print", false);
    file->addSeparator();
    QAction* exit = addAction(file, "miExit", "Exit", true);
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu* settingsMenu = menuBar()->addMenu("Settings");
    settingsMenu->setObjectName("miSettings");
    for (const SettingsPageInfo& p : kSettingsPages) {
        QAction* a = addAction(settingsMenu, QStringLiteral("miSettings_") + p.caption, p.menuText, true);
        const SettingsPageId id = p.id;
        connect(a, &QAction::triggered, this, [this, id] { openSettings(id); });
    }

    QMenu* tools = menuBar()->addMenu("&Tools");
    tools->setObjectName("miTools");
    addAction(tools, "miRescanLibrary", "Rescan Library", false);
    addAction(tools, "miRegenerateFrames", "Regenerate Frames", false);
    addAction(tools, "miManageLockedFiles", "Manage Locked Files", false);
    addAction(tools, "miFavorites", "Favorites", false); // has no action in this design

    QMenu* help = menuBar()->addMenu("&Help");
    help->setObjectName("miHelp");
    addAction(help, "miFeedback", "Feedback", false);
    addAction(help, "miSupportForums", "Support forums", false);
    addAction(help, "miCheckForUpdates", "Check for Updates...", false);
    addAction(help, "miAbout", "About", false);
    // Kept so updateMenuVisibility can hide menus whose items are all hidden.
    menus_ = {file, settingsMenu, tools, help};

    // Key commands of the window; the ones of areas not built yet stay off.
    QAction* focusSearch = addAction(nullptr, "ActionFocusSearchVideos", "Focus video search box", true);
    focusSearch->setShortcut(QKeySequence("Ctrl+S"));
    connect(focusSearch, &QAction::triggered, this, [this] {
        showPage(PageId::Search);
        if (auto* b = navButton("bViewLibrary")) b->setChecked(true);
    });
    QAction* debug = addAction(nullptr, "ActionDebug", "Debug page", true);
    debug->setShortcut(QKeySequence("Shift+Ctrl+D"));
    connect(debug, &QAction::triggered, this, [this] { showPage(PageId::Debug); });
    const QList<QPair<const char*, const char*>> keys = {
        {"Action_ListBox_MoveUp", "Ctrl+Up"},
        {"Action_ListBox_MoveDown", "Ctrl+Down"},
        {"ActionFocusSearchFrames", "Ctrl+F"},
        {"Action_IncreaseVideoSize", "Shift+Ctrl+Up"},
        {"Action_DecreaseVideoSize", "Shift+Ctrl+Down"},
        {"ActionFrameForward", "Ctrl+."},
        {"ActionFrameBackward", "Ctrl+,"},
        {"ActionOneSecondForward", "Shift+Ctrl+."},
        {"ActionOneSecondBackward", "Shift+Ctrl+,"},
        {"ActionEditVideoExternally", "Ctrl+E"},
        {"ActionRescanLibraryX", "F5"},
    };
    // These start hidden and disabled. enableAction finds one by object name, shows it, enables it
    // and gives it a handler.
    for (const auto& [name, key] : keys) {
        QAction* a = addAction(nullptr, name, name, false);
        a->setShortcut(QKeySequence(key));
        a->setEnabled(false);
    }
    // Tools and Help start hidden because every item in them is invisible. File and Settings stay
    // shown.
    updateMenuVisibility();
}

void MainWindow::buildNavigationBar(QWidget* parent) {
    navBar_ = new QFrame(parent);
    navBar_->setObjectName("Panel34");
    navBar_->setFrameShape(QFrame::NoFrame);
    navBar_->setAutoFillBackground(true);
    navBar_->setStyleSheet("#Panel34 { background: palette(window); border-bottom: 1px solid palette(mid); }"
                           "#Panel34 QToolButton { padding: 4px 10px; }");
    auto* l = new QHBoxLayout(navBar_);
    l->setContentsMargins(6, 3, 6, 3);
    l->setSpacing(2);
    navGroup_ = new QButtonGroup(this);
    navGroup_->setExclusive(true);

    struct Nav {
        const char* name;
        const char* caption;
        int group;
        bool visible;
        QStyle::StandardPixmap icon;
    };
    // Group-1 buttons switch pages and are checkable in the exclusive group. Group-0 buttons are
    // plain commands, and the hidden ones appear through setNavAction.
    const Nav buttons[] = {
        {"bRescanLibraryPaths", " Rescan library", 0, false, QStyle::SP_BrowserReload},
        {"SpeedButton1", " Generate Frames", 0, false, QStyle::SP_MediaPlay},
        {"bSlideShow", " Slideshow", 1, true, QStyle::SP_MediaSeekForward},
        {"bViewLibrary", " Library", 1, true, QStyle::SP_FileDialogDetailedView},
        {"bAddLibraryFolder", " Add folder", 0, true, QStyle::SP_FileDialogNewFolder},
        {"bShowAllFrames", " Frames", 1, true, QStyle::SP_FileDialogContentsView},
        {"btnShowFramesV", " Videos", 1, true, QStyle::SP_FileDialogListView},
    };
    for (const Nav& n : buttons) {
        auto* b = new QToolButton(navBar_);
        b->setObjectName(n.name);
        b->setText(n.caption);
        b->setIcon(style()->standardIcon(n.icon));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        b->setVisible(n.visible);
        if (n.group == 1) {
            b->setCheckable(true);
            navGroup_->addButton(b);
        }
        l->addWidget(b);
    }
    l->addStretch(1);

    engineLabel_ = new QLabel("FF", navBar_);
    engineLabel_->setObjectName("panelEngine");
    engineLabel_->setAlignment(Qt::AlignCenter);
    engineLabel_->setMinimumWidth(40);
    engineLabel_->setToolTip("Video engine in use");
    engineLabel_->setCursor(Qt::PointingHandCursor);
    engineLabel_->setStyleSheet(
        "QLabel { border: 1px solid palette(mid); border-radius: 3px; padding: 2px 6px;"
        " font-weight: bold; }");
    l->addWidget(engineLabel_);
    // QLabel has no click signal, so eventFilter turns a left-button release on the label into
    // engineLabelClicked.
    engineLabel_->installEventFilter(this);

    connect(navButton("bSlideShow"), &QToolButton::clicked, this, [this] { showPage(PageId::SlideShow); });
    connect(navButton("bViewLibrary"), &QToolButton::clicked, this, [this] { showPage(PageId::Search); });
    connect(navButton("bShowAllFrames"), &QToolButton::clicked, this,
            [this] { showPage(PageId::FramesAll); });
    connect(navButton("btnShowFramesV"), &QToolButton::clicked, this, [this] { showPage(PageId::FramesV); });
    connect(navButton("bAddLibraryFolder"), &QToolButton::clicked, this, [this] { addLibraryFolder(); });
    navButton("bViewLibrary")->setChecked(true);
}

void MainWindow::buildPages() {
    pages_ = new QStackedWidget(this);
    pages_->setObjectName("PageControl1x");
    for (const PageInfo& p : kPages) {
        auto* w = new QWidget(pages_);
        w->setObjectName(p.name);
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        // The Debug page gets a read-only list of the key commands. Every other page gets a
        // placeholder that setPageContent later replaces.
        if (p.id == PageId::Debug) {
            auto* memo = new QPlainTextEdit(w);
            memo->setObjectName("memoDebugKeys");
            memo->setReadOnly(true);
            memo->setPlainText("Ctrl+S: Focus video search box\nCtrl+F: Focus frame search box\n"
                               "Shift+Ctrl+Up/Down: Resize video\nCtrl+./,: Frame forward/backword\n"
                               "Shift+Ctrl+./,: OneSecond forward/backword\nCtrl+E: Edit in virtualDub");
            l->addWidget(memo);
        } else {
            auto* placeholder = new QLabel(p.caption, w);
            placeholder->setObjectName(kPlaceholder);
            placeholder->setAlignment(Qt::AlignCenter);
            placeholder->setEnabled(false);
            QFont f = placeholder->font();
            // Enlarges the placeholder font by 1.6, so 9 pt becomes 14.4 pt.
            f.setPointSizeF(f.pointSizeF() * 1.6);
            placeholder->setFont(f);
            l->addWidget(placeholder);
        }
        pages_->addWidget(w);
        pageWidgets_.insert(p.id, w);
    }
}

void MainWindow::buildSettingsPanel() {
    // The panel is a child of the window but in no layout, so it floats over the central widget.
    // It is sized and centred by placeSettingsPanel and stays hidden until openSettings.
    settingsPanel_ = new QFrame(this);
    settingsPanel_->setObjectName("panelSettings");
    settingsPanel_->setFrameShape(QFrame::Box);
    settingsPanel_->setAutoFillBackground(true);
    settingsPanel_->resize(680, 460);
    auto* l = new QVBoxLayout(settingsPanel_);
    l->setContentsMargins(0, 0, 0, 8);

    auto* caption = new QFrame(settingsPanel_);
    caption->setObjectName("panelSettingsCaption");
    caption->setStyleSheet(
        "#panelSettingsCaption { background: #3A6EA5; } QLabel { color: white; font-weight: bold; }");
    auto* cl = new QHBoxLayout(caption);
    cl->setContentsMargins(8, 3, 3, 3);
    cl->addWidget(new QLabel("Settings", caption), 1);
    auto* x = new QToolButton(caption);
    x->setObjectName("panelSettingsButton");
    x->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    x->setAutoRaise(true);
    x->setToolTip("Close");
    connect(x, &QToolButton::clicked, this, [this] { closeSettings(); });
    cl->addWidget(x);
    l->addWidget(caption);

    settingsPages_ = new QTabWidget(settingsPanel_);
    settingsPages_->setObjectName("pcSettings");
    for (const SettingsPageInfo& p : kSettingsPages) {
        auto* w = new QWidget(settingsPages_);
        w->setObjectName(p.name);
        auto* pl = new QVBoxLayout(w);
        pl->setContentsMargins(8, 8, 8, 8);
        settingsPages_->addTab(w, p.caption);
        settingsPageWidgets_.insert(p.id, w);
    }
    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(8, 6, 8, 0);
    inner->addWidget(settingsPages_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton("Close", settingsPanel_);
    close->setObjectName("bCloseSettings");
    connect(close, &QPushButton::clicked, this, [this] { closeSettings(); });
    buttons->addWidget(close);
    inner->addLayout(buttons);
    l->addLayout(inner, 1);
    settingsPanel_->hide();
}

void MainWindow::updateMenuVisibility() {
    for (QMenu* m : menus_) {
        bool any = false;
        // Separators do not count, so a menu holding only separators and hidden actions is hidden
        // too.
        for (QAction* a : m->actions())
            if (!a->isSeparator() && a->isVisible()) any = true;
        m->menuAction()->setVisible(any);
    }
}

// ---- pages, commands ----------------------------------------------------------------------

QWidget* MainWindow::page(PageId id) const {
    return pageWidgets_.value(id);
}

void MainWindow::setPageContent(PageId id, QWidget* content) {
    QWidget* p = page(id);
    if (!p || !content) return;
    // Only a placeholder that is a direct child is removed. A second call therefore just adds more
    // content below the first. An unknown id or a null widget does nothing.
    if (auto* placeholder = p->findChild<QLabel*>(kPlaceholder, Qt::FindDirectChildrenOnly))
        delete placeholder;
    content->setParent(p);
    p->layout()->addWidget(content);
}

void MainWindow::setPlayerArea(QWidget* area) {
    if (!area) return;
    area->setParent(centralWidget());
    // The area is added with no stretch beside pages_, which has stretch 1. The pages therefore
    // take any extra width.
    pagesRow_->addWidget(area);
}

void MainWindow::showPage(PageId id) {
    QWidget* p = page(id);
    if (!p) return;
    pages_->setCurrentWidget(p);
    // The navigation bar shows which of its pages is up; none for the other pages.
    const char* button = id == PageId::Search      ? "bViewLibrary"
                         : id == PageId::SlideShow ? "bSlideShow"
                         : id == PageId::FramesAll ? "bShowAllFrames"
                         : id == PageId::FramesV   ? "btnShowFramesV"
                                                   : nullptr;
    if (QToolButton* b = button ? navButton(QString::fromLatin1(button)) : nullptr) {
        b->setChecked(true);
    } else if (QAbstractButton* checked = navGroup_->checkedButton()) {
        navGroup_->setExclusive(false);
        checked->setChecked(false);
        navGroup_->setExclusive(true);
    }
}

PageId MainWindow::currentPage() const {
    for (auto it = pageWidgets_.begin(); it != pageWidgets_.end(); ++it)
        if (it.value() == pages_->currentWidget()) return it.key();
    return PageId::Search;
}

QAction* MainWindow::action(const QString& objectName) const {
    return findChild<QAction*>(objectName);
}

void MainWindow::enableAction(const QString& objectName, std::function<void()> handler) {
    QAction* a = action(objectName);
    if (!a) return;
    a->setVisible(true);
    a->setEnabled(true);
    // Each call adds one more connection. Enabling the same name twice makes one trigger run both
    // handlers.
    connect(a, &QAction::triggered, this, [handler] { handler(); });
    updateMenuVisibility();
}

QToolButton* MainWindow::navButton(const QString& objectName) const {
    return navBar_->findChild<QToolButton*>(objectName);
}

void MainWindow::setNavAction(const QString& objectName, std::function<void()> handler) {
    QToolButton* b = navButton(objectName);
    if (!b) return;
    b->show();
    connect(b, &QToolButton::clicked, this, [handler] { handler(); });
}

void MainWindow::setNavigationEnabled(bool enabled) {
    // Affects every tool button, including hidden ones, and the engine label is untouched.
    // FinishStartup turns them off while its asynchronous phase runs.
    for (QToolButton* b : navBar_->findChildren<QToolButton*>())
        b->setEnabled(enabled);
}

void MainWindow::setEngineLabel(const QString& label) {
    engineLabel_->setText(label);
}

QString MainWindow::engineLabel() const {
    return engineLabel_->text();
}

// ---- settings panel -------------------------------------------------------------------------

void MainWindow::buildGeneralPage() {
    QWidget* host = settingsPage(SettingsPageId::General);
    auto* box = new QWidget(host);
    box->setObjectName("panelGeneralFolders");
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 8);

    auto* framesLabel = new QLabel("Frames folder:", box);
    edFramesPath_ = new QLineEdit(box);
    edFramesPath_->setObjectName("edFramesPath");
    edFramesPath_->setToolTip(
        "The folder that holds the frame folders; a change applies from the next start");
    framesLabel->setBuddy(edFramesPath_);
    auto* open = new QPushButton("Open", box);
    open->setObjectName("bOpenFramesFolder");
    connect(open, &QPushButton::clicked, this, [this] {
        const QString folder = edFramesPath_->text().trimmed();
        if (!folder.isEmpty()) FileManager::OpenInFileManager(folder);
    });
    grid->addWidget(framesLabel, 0, 0);
    grid->addWidget(edFramesPath_, 0, 1);
    grid->addWidget(open, 0, 2);

    auto* extensionsLabel = new QLabel("Default video extensions (e.g. *.avi; *.mpg)", box);
    edVideoExtensions_ = new QLineEdit(LibraryPaths::DefaultVideoExtensions(), box);
    edVideoExtensions_->setObjectName("edVideoExtensions");
    edVideoExtensions_->setToolTip("The include masks given to a new library path");
    // Moves the cursor to the start, so the beginning of a long mask list is what shows.
    edVideoExtensions_->setCursorPosition(0);
    extensionsLabel->setBuddy(edVideoExtensions_);
    grid->addWidget(extensionsLabel, 1, 0, 1, 3);
    grid->addWidget(edVideoExtensions_, 2, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    host->layout()->addWidget(box);
}

QString MainWindow::defaultVideoExtensions() const {
    const QString text = edVideoExtensions_ ? edVideoExtensions_->text() : QString();
    // Blank or whitespace-only text falls back to the default masks. Other text is returned
    // untrimmed.
    return Strings::TrimText(text).isEmpty() ? LibraryPaths::DefaultVideoExtensions() : text;
}

// The stored slideshow delay. The slideshow page keeps a delay box of its own; this one is
// only kept in the settings, as it always was.
void MainWindow::buildSlideshowSettingsPage() {
    QWidget* host = settingsPage(SettingsPageId::Slideshow);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel("Slideshow delay per frame (seconds)", host);
    auto* delay = new QDoubleSpinBox(host);
    delay->setObjectName("edSlideshowDelay");
    delay->setRange(0.1, 15);
    delay->setDecimals(1);
    delay->setSingleStep(0.5);
    delay->setValue(1.0);
    label->setBuddy(delay);
    row->addWidget(label);
    row->addWidget(delay);
    row->addStretch(1);
    // The delay row is put above anything else on the page. The host layout is the QVBoxLayout
    // made in buildSettingsPanel.
    if (auto* l = qobject_cast<QBoxLayout*>(host->layout())) l->insertLayout(0, row);
}

void MainWindow::buildLibraryPathsPage() {
    QWidget* host = settingsPage(SettingsPageId::LibraryPaths);
    auto* page = new LibraryPathsPage(host);
    libraryPathsPage_ = page;
    host->layout()->addWidget(page);
    page->setDefaultExtensionsProvider([this] { return defaultVideoExtensions(); });
    // MonitorPaths is saved and loaded by the page itself rather than by a single widget value.
    binding_->bindCustom(
        SettingsKeys::MonitorPaths, [page](SettingsStore& store, const QString&) { page->saveTo(store); },
        [page](const SettingsStore& store, const QString&) { page->loadFrom(store); });
}

QWidget* MainWindow::settingsPage(SettingsPageId id) const {
    return settingsPageWidgets_.value(id);
}

void MainWindow::placeSettingsPanel() {
    // The panel is at most 680x460, shrunk to leave 10 px per side horizontally and 30 px
    // vertically. A 600x400 window gives 580x340 at (10, 30).
    const QSize s(std::min(680, width() - 20), std::min(460, height() - 60));
    settingsPanel_->resize(s);
    settingsPanel_->move((width() - s.width()) / 2, (height() - s.height()) / 2);
}

void MainWindow::openSettings(SettingsPageId id) {
    placeSettingsPanel();
    settingsPages_->setCurrentWidget(settingsPage(id));
    settingsPanel_->show();
    settingsPanel_->raise();
}

void MainWindow::addLibraryFolder() {
    openSettings(SettingsPageId::LibraryPaths);
    // The editor centres itself over the page, so the panel is shown first.
    if (libraryPathsPage_) libraryPathsPage_->bLibraryPaths_AddClick();
}

bool MainWindow::settingsOpen() const {
    return !settingsPanel_->isHidden();
}

void MainWindow::addSettingsCloseCheck(std::function<bool()> check) {
    settingsCloseChecks_.push_back(std::move(check));
}

bool MainWindow::closeSettings() {
    // Checks run in the order they were added, and the first false keeps the panel open and skips
    // saving.
    for (const auto& check : settingsCloseChecks_)
        if (!check()) return false;
    settingsPanel_->hide();
    SaveSettingsX();
    return true;
}

bool MainWindow::SaveSettingsX() {
    // collect copies widget values into the store before it is written. A save error is shown and
    // reported as false.
    binding_->collect();
    QString error;
    if (!settings_->save(&error)) {
        Messages::ShowError(error);
        return false;
    }
    return true;
}

// ---- status ---------------------------------------------------------------------------------

void MainWindow::SetStatus0(const QString& text) {
    status_->SetStatus0(text);
}
void MainWindow::SetStatus1(const QString& text) {
    status_->SetStatus1(text);
}
void MainWindow::SetStatus2(const QString& text) {
    status_->SetStatus2(text);
}
void MainWindow::SetStatusPanel(const QString& text) {
    status_->SetStatusPanel(text);
}
void MainWindow::ShowLoadError(const QString& text) {
    status_->ShowLoadError(text);
}

void MainWindow::bringToFront() {
    // A minimised window is restored first, because raise and activate alone would leave it
    // minimised.
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
    qCInfo(lcWindow) << "raise request: window brought to the front";
}

// ---- start-up and shut-down ---------------------------------------------------------------

void MainWindow::loadSettings() {
    QString error;
    if (!settings_->load(&error)) Messages::ShowError(error);
    // Fields are applied even when loading failed, so the widgets take whatever the store holds.
    // settingsLoaded is emitted either way.
    binding_->apply();
    emit settingsLoaded();
}

void MainWindow::placeFrame() {
    // The stored position is the frame's (title bar included). The native window is placed by
    // its client area before the desktop frames it, so the client goes there first and
    // fitFrame() moves it once the frame is known (setGeometry() alone left the title bar
    // above the screen's top).
    const WindowPlacement p = settings_->loadWindowPlacement();
    const QRect work = workAreaOf(this);
    // With no stored placement, or a maximised one, the window covers the work area and is
    // maximised, and fitFrame is not armed.
    if (p.empty || p.maximized) {
        // The first start fills the work area, as a maximised window does (the desktop keeps
        // the title bar on the screen).
        resize(work.size());
        move(work.topLeft());
        setWindowState(windowState() | Qt::WindowMaximized);
        return;
    }
    QRect r = p.rect;
    // A non-positive stored width or height falls back to the current size before
    // WindowFrame::Place fits the rectangle to the screens.
    if (r.width() <= 0) r.setWidth(width());
    if (r.height() <= 0) r.setHeight(height());
    QList<QRect> available;
    for (const QScreen* s : QGuiApplication::screens())
        available << s->availableGeometry();
    r = WindowFrame::Place(r, available, work);
    resize(r.size());
    move(r.topLeft());
    wantedFrameTopLeft_ = r.topLeft();
}

void MainWindow::fitFrame() {
    // Runs at most once, only for a window in the normal state with a native handle. The wanted
    // corner is cleared first.
    if (!wantedFrameTopLeft_ || windowState() != Qt::WindowNoState || !windowHandle()) return;
    const QPoint wanted = *wantedFrameTopLeft_;
    wantedFrameTopLeft_.reset();
    const QRect frame = frameGeometry();
    if (frame.topLeft() == wanted) return;
    // The position set is the client's, so the frame-to-client offset is added. With the frame at
    // (100, 50), the client at (108, 81) and (100, 80) wanted, the client goes to (108, 111).
    windowHandle()->setPosition(wanted + (geometry().topLeft() - frame.topLeft()));
}

void MainWindow::savePlacement() {
    QString error;
    // The frame's top-left corner (pos() of a window) with the client size, as move() and
    // resize() take them at the next start.
    QRect placement = normalGeometry();
    // A maximised or minimised window stores its restored rectangle. A normal one stores pos() and
    // size(), which are what move() and resize() take.
    if (windowState() == Qt::WindowNoState) placement = QRect(pos(), size());
    if (!settings_->saveWindowPlacement(placement, isMaximized(), workAreaOf(this), &error))
        qCWarning(lcWindow).noquote() << error;
}

void MainWindow::setVisible(bool visible) {
    // Placement happens only before the first show; later shows keep wherever the window is.
    if (visible && !placed_) {
        placed_ = true;
        placeFrame();
    }
    QMainWindow::setVisible(visible);
    // The desktop has framed the window by its first exposure: then the frame goes where it
    // was stored.
    if (visible && wantedFrameTopLeft_ && windowHandle()) windowHandle()->installEventFilter(this);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Showing the window again, for example after a restore, does not repeat start-up.
    if (formInitialized_) return;
    formInitialized_ = true;
    loadSettings();

    // Window shown: database check and upgrade, engine choice, path rows, column layout
    // (registered in app/StartupSteps.cpp). A failure there ends the program.
    QString error;
    if (!sequence_.run(StartupSequence::Phase::WindowShown, &error)) {
        Messages::ShowError(error);
        context_.appTerminating = true;
        // Exit is deferred through a zero-delay call, so showEvent returns first. appTerminating
        // is set beforehand.
        TLateExecute::Run(0, qApp, [] { QCoreApplication::exit(1); });
        return;
    }
    // The areas built by those steps (the generation panel's fields, say) get their stored
    // values now; otherwise the next save would write them back empty.
    binding_->applyPending();
    // The 500 ms delay lets the window appear before the finishing phase starts.
    TLateExecute::Run(500, this, [this] { FinishStartup(); });
}

void MainWindow::FinishStartup() {
    const QRect area = screen() ? screen()->geometry() : QRect();
    // Either dimension below 1024x768 brings up the notice. An invalid screen geometry skips it.
    if (area.isValid() && (area.width() < 1024 || area.height() < 768))
        Messages::ShowInfo(
            "Your current display settings may not be suitable for working with this program.\r\r"
            "Please remember that this program is in BETA mode and has only been tested in "
            "1024x768 screen resolution and higher.");
    setNavigationEnabled(false);
    sequence_.runAsync(
        StartupSequence::Phase::FinishStartup,
        [](const QString& name, const QString& error) {
            qCWarning(lcWindow).noquote() << name << "failed:" << error;
            if (!error.isEmpty()) Messages::ShowError(error);
        },
        [this] {
            setNavigationEnabled(true);
            fixFrameFolders();
            // The "Frames" page, once it has content; until then the library, so that the
            // first thing shown is not an empty page.
            const QWidget* frames = page(PageId::FramesAll);
            // The Frames page counts as built once its placeholder is gone, that is, once
            // setPageContent has given it content.
            const bool framesBuilt =
                frames && !frames->findChild<QLabel*>(kPlaceholder, Qt::FindDirectChildrenOnly);
            showPage(framesBuilt ? PageId::FramesAll : PageId::Search);
            SetStatus0("Ready");
            context_.startupDone = true;
            finished_ = true;
            emit startupDone();
        });
}

void MainWindow::fixFrameFolders() {
    // The frames root is the frames-path setting; when empty or gone, the settings folder.
    QString root = settings_->value(SettingsKeys::FramesPath);
    // A blank setting, or one that is not a directory, falls back to the settings folder. The
    // fallback is written back to the store and the field.
    if (root.trimmed().isEmpty() || !QFileInfo(root).isDir()) {
        root = context_.settingsFolder;
        settings_->setValue(SettingsKeys::FramesPath, root);
        if (edFramesPath_) edFramesPath_->setText(root);
    }
    root = Paths::IncludeSlash(root);
    context_.framesPath = root + "zr_frames/";
    context_.snapshotsPath = root + "zr_snapshots/";
    context_.videomarksPath = root + "zr_videomarks/";
    for (const QString& f : {context_.framesPath, context_.snapshotsPath, context_.videomarksPath})
        if (!QDir().mkpath(f)) Messages::ShowError("Could not create folder " + f);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The Closing phase is given no error string, so failures there are not reported.
    sequence_.run(StartupSequence::Phase::Closing, nullptr, false);
    savePlacement();
    // Saved here too, so a change made while the settings panel is open is not lost.
    if (formInitialized_) SaveSettingsX();
    context_.appTerminating = true;
    event->accept();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        windowHandle()->removeEventFilter(this);
        fitFrame();
    }
    if (watched == engineLabel_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        emit engineLabelClicked();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Keeps an open panel fitted and centred as the window changes size.
    if (settingsPanel_ && settingsPanel_->isVisible()) placeSettingsPanel();
}
