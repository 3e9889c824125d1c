#pragma once

#include "util/Messages.h"

// Message boxes and notifications as widgets. Questions from worker threads are carried to
// the window thread and wait for the answer; infos and errors from worker threads do not wait:
// they are queued to the window thread and shown there as a box that blocks nothing, so a
// worker never hangs on a message while the window thread waits for it (at shut-down, say).
class WidgetMessageSink : public MessageSink {
public:
    void showInfo(const QString& text, bool onTop) override;
    void showError(const QString& text) override;
    bool askOkCancel(const QString& text) override;
    MessageAnswer askYesNoCancel(const QString& text) override;
    MessageAnswer askYesNoCancelDefaultNo(const QString& text) override;
    void showFadingPopup(const QString& text, int delayMs, int position) override;
    // Only the program's own windows can be seen here: a full-screen window of ours in front.
    bool isFullScreenForeground() override;
    bool isShiftDown() override;
    bool isCtrlDown() override;
    bool isAltDown() override;
};
