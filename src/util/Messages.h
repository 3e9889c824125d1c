#pragma once

#include <QString>

// The answer to a Yes/No/Cancel question; only Yes consents.
enum class MessageAnswer { Yes, No, Cancel };

// Where message boxes, notifications and keyboard-state questions go. The desktop program
// installs a widget implementation (app/WidgetMessageSink); without one (CLI, tests) texts go
// to the log, questions are answered Cancel, and alerts are kept in the pending alerts file.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void showInfo(const QString& text, bool onTop) = 0;
    virtual void showError(const QString& text) = 0;
    // True when OK was pressed.
    virtual bool askOkCancel(const QString& text) = 0;
    virtual MessageAnswer askYesNoCancel(const QString& text) = 0;
    // The same question about a step that cannot be taken back: "No" is the default button.
    virtual MessageAnswer askYesNoCancelDefaultNo(const QString& text) { return askYesNoCancel(text); }
    // A fading one-line notification that takes no focus.
    virtual void showFadingPopup(const QString& text, int delayMs, int position) = 0;
    // True when a full-screen window is in front, so an alert must not pop up.
    virtual bool isFullScreenForeground() = 0;
    virtual bool isShiftDown() { return false; }
    virtual bool isCtrlDown() { return false; }
    virtual bool isAltDown() { return false; }
};

// The program's message boxes and notifications, callable from core code.
namespace Messages {

// Installs the sink (not owned); nullptr restores the window-less default.
void SetSink(MessageSink* sink);
MessageSink& Sink();

// ShowInfo and ShowError may be called from a worker thread, where they do not wait (the
// desktop shows them as a notice later); the others belong to the window thread.
void ShowInfo(const QString& text);
void ShowInfoOnTop(const QString& text);
void ShowError(const QString& text);
// True when the user pressed OK.
bool AskOkCancel(const QString& text);
MessageAnswer AskYesNoCancel(const QString& text);
// For a step that cannot be taken back: "No" is the default button.
MessageAnswer AskYesNoCancelDefaultNo(const QString& text);
inline bool AskYes(const QString& text) {
    return AskYesNoCancel(text) == MessageAnswer::Yes;
}

void ShowFadingPopup(const QString& text, int delayMs = 3000, int position = -1);
// Shows the text as a fading notification, or, while a full-screen window is in front,
// appends "yyyy-mm-dd hh:nn:ss: " + text to the pending alerts file (only logged while none is
// set).
void PostAlert(const QString& text);
// The pending alerts file: "pending_alerts.log" in the settings folder, set by the program at
// start.
void SetPendingAlertsPath(const QString& path);
QString PendingAlertsPath();
// Debugging aid: the text with its time, to the debug log.
void ScreenTrace(const QString& text, int line);

bool IsShiftDown();
bool IsCtrlDown();
bool IsAltDown();

} // namespace Messages

// The ten vertical slots of fading notifications, shared by the whole process.
namespace FadingPopupSlots {
constexpr int kCount = 10;
// The first free slot 1..10, or 1 when all are taken.
int Take();
void Release(int slot);
} // namespace FadingPopupSlots
