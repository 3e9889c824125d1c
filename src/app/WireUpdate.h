#pragma once

class AppContext;
class MainWindow;
class QGroupBox;
class StartupSequence;

// The update check and the feedback window in the desktop program: the two service addresses
// on the settings page "General", "Check for Updates..." and "Feedback" in the Help menu, and
// the background check 5 s after the window is first shown. Returns the "Online services" group
// of those addresses, where other service addresses go.
QGroupBox* InstallUpdateAndFeedback(MainWindow& window, AppContext& context, StartupSequence& sequence);
