#pragma once

class AppContext;
class LibraryPage;
class MainWindow;
class PlayerController;

// The user frames on the window: the store of AppContext::userFrames, the frame menu's
// "Add to favorites", "Edit/Add comment" and "Delete frame" with their panels, the "Loaded
// Video" strip (the open video's user frames, then its generated frames) and the thumbnails'
// indicators after every change.
void InstallUserFrames(MainWindow& window, AppContext& context, LibraryPage& page, PlayerController& player);
