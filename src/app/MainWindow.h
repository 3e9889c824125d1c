#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QHash>
#include <QMainWindow>
#include <QPoint>

#include "util/ui/WindowHost.h"

class AppContext;
class LibraryPathsPage;
class QAction;
class QButtonGroup;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class SettingsBinding;
class SettingsStore;
class StartupSequence;
class StatusSurfaces;

// The one main window: a navigation bar over pages with hidden tabs, a floating settings
// panel, the status surfaces, and the start-up and shut-down points of the program. Areas put
// their widgets into the pages (page(), setPageContent(), settingsPage()) and switch on their
// commands (enableAction(), setNavAction()); what is not built stays hidden. Areas see it only
// as their WindowHost; the start-up steps (app/Wire*.cpp) connect their signals to it.
class MainWindow : public QMainWindow, public WindowHost {
    Q_OBJECT
public:
    MainWindow(AppContext& context, StartupSequence& sequence, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Pages.
    QWidget* page(PageId id) const override;
    // Replaces the page's placeholder with content (the page takes ownership).
    void setPageContent(PageId id, QWidget* content) override;
    void showPage(PageId id) override;
    PageId currentPage() const;
    QStackedWidget* pageControl() const { return pages_; }
    // Puts the player area to the right of the page control (the window takes ownership).
    void setPlayerArea(QWidget* area) override;

    // Settings panel (miSettings_Generic_Click, bCloseSettingsClick).
    QWidget* settingsPage(SettingsPageId id) const override;
    void openSettings(SettingsPageId id);
    // " Add folder" and "Add folder to library": the settings on "Library Paths" with the
    // editor open for a new row.
    void addLibraryFolder();
    // The "Default video extensions" box of the page "General"; the built-in list when blank.
    QString defaultVideoExtensions() const;
    // The settings page "Library Paths" (its rows and its "Refresh"/"Rescan" buttons).
    LibraryPathsPage* libraryPathsPage() const { return libraryPathsPage_; }
    // Runs the close checks; when they pass hides the panel and saves the settings.
    bool closeSettings();
    bool settingsOpen() const;
    // A check run before the settings panel closes; returning false keeps it open.
    void addSettingsCloseCheck(std::function<bool()> check);

    // Commands: menu items and key actions by object name (hidden until enabled), and the
    // navigation bar's buttons by object name.
    QAction* action(const QString& objectName) const override;
    void enableAction(const QString& objectName, std::function<void()> handler) override;
    QToolButton* navButton(const QString& objectName) const;
    void setNavAction(const QString& objectName, std::function<void()> handler) override;
    void setNavigationEnabled(bool enabled);

    // The engine label panel: "FF" for FFmpeg, "VLC" for VLC.
    void setEngineLabel(const QString& label);
    QString engineLabel() const;

    // Status surfaces.
    StatusSurfaces& status() const { return *status_; }
    void SetStatus0(const QString& text);
    void SetStatus1(const QString& text);
    void SetStatus2(const QString& text);
    void SetStatusPanel(const QString& text);
    void ShowLoadError(const QString& text);

    // Settings: the store, its binding to the widgets, and the save (collects, writes,
    // reports a failure in an error box). Returns whether it was written.
    SettingsStore& settings() const { return *settings_; }
    SettingsBinding& settingsBinding() const { return *binding_; }
    bool SaveSettingsX();

    // Brings the window to the front (a second start asked for it).
    void bringToFront();
    bool startupFinished() const { return finished_; }

signals:
    // After every settings load (ApplicationSettingsProjectLoad).
    void settingsLoaded();
    // FinishStartup has ended (startupDone is set).
    void startupDone();
    // The engine label was clicked (Panel14Click).
    void engineLabelClicked();

protected:
    void showEvent(QShowEvent* event) override;
    void setVisible(bool visible) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildNavigationBar(QWidget* parent);
    void buildPages();
    void buildGeneralPage();
    void buildLibraryPathsPage();
    void buildSlideshowSettingsPage();
    void buildSettingsPanel();
    QAction* addAction(QMenu* menu, const QString& name, const QString& text, bool visible);
    void updateMenuVisibility();
    void loadSettings();
    // The stored window position, before the first show (WindowFrame::Place).
    void placeFrame();
    // Moves the window so that its frame's top-left corner is where placeFrame() wanted it.
    void fitFrame();
    void savePlacement();
    void FinishStartup();
    void fixFrameFolders();
    void placeSettingsPanel();

    AppContext& context_;
    StartupSequence& sequence_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<SettingsBinding> binding_;
    StatusSurfaces* status_ = nullptr;

    QStackedWidget* pages_ = nullptr;
    QHBoxLayout* pagesRow_ = nullptr;
    QHash<PageId, QWidget*> pageWidgets_;
    QFrame* navBar_ = nullptr;
    QButtonGroup* navGroup_ = nullptr;
    QLabel* engineLabel_ = nullptr;
    QFrame* settingsPanel_ = nullptr;
    QTabWidget* settingsPages_ = nullptr;
    QHash<SettingsPageId, QWidget*> settingsPageWidgets_;
    LibraryPathsPage* libraryPathsPage_ = nullptr;
    QLineEdit* edFramesPath_ = nullptr;
    QLineEdit* edVideoExtensions_ = nullptr;
    QList<QMenu*> menus_;
    std::vector<std::function<bool()>> settingsCloseChecks_;

    bool formInitialized_ = false;
    bool placed_ = false;
    std::optional<QPoint> wantedFrameTopLeft_;
    bool finished_ = false;
};
