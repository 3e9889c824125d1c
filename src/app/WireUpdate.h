#pragma once

class AppContext;
class MainWindow;
class StartupSequence;

// The update check and the feedback window in the desktop program: the two service addresses
// on the settings page "General", "Check for Updates..." and "Feedback" in the Help menu, and
// the background check 5 s after the window is first shown.
void InstallUpdateAndFeedback(MainWindow& window, AppContext& context, StartupSequence& sequence);
