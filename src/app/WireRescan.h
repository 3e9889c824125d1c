#pragma once

#include <functional>

class AppContext;
class LibraryActivity;
class LibraryView;
class MainWindow;
class RescanCommands;

// Makes the rescan commands (a child of the window) and connects them to the window: the
// settings page "Library Paths", the " Rescan library" button (off while a rescan runs), the
// status texts and the wait panel, and the library view (frozen while the worker changes the
// library, refreshed after). view gives the library view once it is built (null before).
RescanCommands* InstallRescan(MainWindow& window, AppContext& context, LibraryActivity& activity,
                              std::function<LibraryView*()> view);
