#pragma once

class AppContext;
class GenerationPanel;
class LibraryActivity;
class LibraryView;
class MainWindow;
class PlayerController;

// The maintenance tools in the window: the "Maintenance" panel behind "Manage Locked Files"
// (its tests open in the player and generate through the generation panel) and the tools of
// the debug page ("Find Videos without frames" fills the generation panel's library page; a
// running tool shows in activity as maintenance).
void InstallMaintenance(MainWindow& window, AppContext& context, PlayerController* player,
                        GenerationPanel* generation, LibraryView* view, LibraryActivity* activity = nullptr);
