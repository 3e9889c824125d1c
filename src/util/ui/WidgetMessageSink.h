#pragma once

#include "util/Messages.h"

// Message boxes and notifications as widgets; calls from worker threads are carried to the
// window thread and wait for the answer.
class WidgetMessageSink : public MessageSink {
public:
    void showInfo(const QString& text, bool onTop) override;
    void showError(const QString& text) override;
    bool askOkCancel(const QString& text) override;
    MessageAnswer askYesNoCancel(const QString& text) override;
    void showFadingPopup(const QString& text, int delayMs, int position) override;
    // Only the program's own windows can be seen here: a full-screen window of ours in front.
    bool isFullScreenForeground() override;
    bool isShiftDown() override;
    bool isCtrlDown() override;
    bool isAltDown() override;
};
