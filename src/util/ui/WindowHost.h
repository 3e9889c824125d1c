#pragma once

#include <functional>

#include <QString>

class QAction;
class QWidget;

// The pages of the main page control, whose tabs are hidden: pages change only by code.
enum class PageId { Search, FramesAll, FramesV, SlideShow, GenerateFrames, Debug, VideoDetails };
// The sub-pages of the floating settings panel.
enum class SettingsPageId { General, LibraryPaths, Frames, ExternalTools, Slideshow };

// What an area may ask of the window it lives in while it builds itself: places for its
// widgets (pages, the player's place, settings pages) and its commands (menu items, keys,
// navigation buttons, by object name). The main window implements it; tests hand an area a
// small fake. Everything an area has to tell later (errors, status texts, requests to show a
// page or the settings) it emits as signals, which the start-up steps connect (app/Wire*.cpp).
class WindowHost {
public:
    virtual ~WindowHost() = default;

    // ---- pages ----
    virtual QWidget* page(PageId id) const = 0;
    // Replaces the page's placeholder with content (the page takes ownership).
    virtual void setPageContent(PageId id, QWidget* content) = 0;
    virtual void showPage(PageId id) = 0;
    // Puts the player area to the right of the page control (the window takes ownership).
    virtual void setPlayerArea(QWidget* area) = 0;

    // ---- settings pages ----
    virtual QWidget* settingsPage(SettingsPageId id) const = 0;

    // ---- commands ----
    // A menu item or key action by object name (hidden until enabled), or null.
    virtual QAction* action(const QString& objectName) const = 0;
    // Shows and switches on the item; handler runs when it is triggered.
    virtual void enableAction(const QString& objectName, std::function<void()> handler) = 0;
    // The navigation bar's button of that object name runs handler.
    virtual void setNavAction(const QString& objectName, std::function<void()> handler) = 0;
};
