#pragma once

class AppContext;
class LibraryView;
class MainWindow;
class PlayerController;

// Puts the tags panel, the "Video Details" page, the star commands and "Export/Print" on the
// window and connects them to the library view (and the player's star overlay).
void InstallTagsAndDetails(MainWindow& window, AppContext& context, LibraryView& view, PlayerController* player);
