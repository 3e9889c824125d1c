#pragma once

class AppContext;
class LibraryPage;
class MainWindow;
class PlayerController;

// Frame browsing on the window: the "Frames", "Videos" and slideshow pages, the "Find Frames"
// and "Play history" tabs under the library list with the preview frame beside them, the way
// from a frame back to its video, and the navigation bar's buttons for those pages.
void InstallFrameBrowsing(MainWindow& window, AppContext& context, LibraryPage& libraryPage,
                          PlayerController* player);
