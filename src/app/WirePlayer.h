#pragma once

class AppContext;
class MainWindow;
class PlayerController;

// What follows the player elsewhere in the window: the generation panel's single file
// (`edGenerateFilename`) follows the opened video, and the debug page's "Video debug panel".
void InstallPlayerWiring(MainWindow& window, AppContext& context, PlayerController& player);
