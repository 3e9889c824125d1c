#pragma once

class AppContext;
class MainWindow;
class PlayerController;

// Makes the player (a child of the window) and connects it to the window: its load errors to
// the error strip, its settings requests and engine label, the engine label's click, the
// settings load (the stored volume) and the settings panel's close check.
PlayerController* InstallPlayer(MainWindow& window, AppContext& context);

// What follows the player elsewhere in the window: the debug page's "Video debug panel". (The
// generation panel's single file follows the opened video through app/WireGeneration.cpp.)
void InstallPlayerWiring(MainWindow& window, AppContext& context, PlayerController& player);
