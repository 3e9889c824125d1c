#pragma once

class QWidget;

// Puts a top-level window (a progress or wait window) in the middle of the client area of
// owner's window when that is shown, else in the middle of the available area of the screen
// (owner's screen, or the primary one). The window is first fitted to its contents.
void CentreWindowOver(QWidget* window, const QWidget* owner);
