#pragma once

class AppContext;
class GenerationArea;
class LibraryActivity;
class LibraryView;
class MainWindow;
class PlayerController;
class RescanCommands;

// Makes the frame generation area (a child of the window) and connects it: the status text
// while a batch runs, "Edit settings", the rescan its folder commands run first and the files a
// rescan queues (rescan may be null), the player closed around a batch and moved to a log
// line's position, and the open video as the single file (player may be null).
GenerationArea* InstallGeneration(MainWindow& window, AppContext& context, LibraryActivity& activity,
                                  LibraryView* view, RescanCommands* rescan, PlayerController* player);
