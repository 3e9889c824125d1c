/*
 * Routes message boxes, questions, notifications and key-state queries to an installable sink, and
 * falls back to a log-only sink while none is set. Alongside this it keeps the pending-alerts path
 * under its own mutex and a process-wide table of fading-notification slots under another.
 * PostAlert ties these together: it consults the sink's full-screen check before choosing between
 * a popup and an appended line in the alerts file.
 */
#include "util/Messages.h"

#include <atomic>
#include <mutex>

#include <QDateTime>
#include <QLoggingCategory>

#include "util/Formats.h"
#include "util/TextFiles.h"

// With QtInfoMsg as the default threshold, qCDebug output such as ScreenTrace is hidden unless the
// category is enabled.
Q_LOGGING_CATEGORY(lcMessages, "lumivault.messages", QtInfoMsg)

namespace {

// Without a window: texts to the log, no consent, alerts kept in the alerts file.
class LogMessageSink : public MessageSink {
public:
    void showInfo(const QString& text, bool) override { qCInfo(lcMessages).noquote() << text; }
    void showError(const QString& text) override { qCWarning(lcMessages).noquote() << text; }
    // The window-less sink declines every question, so nothing proceeds that needs consent.
    bool askOkCancel(const QString& text) override {
        qCWarning(lcMessages).noquote() << text << "(answered Cancel)";
        return false;
    }
    MessageAnswer askYesNoCancel(const QString& text) override {
        qCWarning(lcMessages).noquote() << text << "(answered Cancel)";
        return MessageAnswer::Cancel;
    }
    void showFadingPopup(const QString& text, int, int) override { qCInfo(lcMessages).noquote() << text; }
    // Reporting a full-screen window in front makes PostAlert write to the alerts file instead of
    // showing a popup.
    bool isFullScreenForeground() override { return true; }
};

LogMessageSink& logSink() {
    // The function-local static is built on first use, and its construction is thread-safe.
    static LogMessageSink sink;
    return sink;
}

// The pointer is atomic, so SetSink and the Sink calls made from worker threads do not race on it.
std::atomic<MessageSink*> currentSink{nullptr};

std::mutex slotMutex;
// Entry i records whether slot i + 1 is taken.
bool slotTaken[FadingPopupSlots::kCount] = {};

} // namespace

namespace Messages {

void SetSink(MessageSink* sink) {
    currentSink = sink;
}

MessageSink& Sink() {
    MessageSink* s = currentSink.load();
    return s ? *s : logSink();
}

void ShowInfo(const QString& text) {
    Sink().showInfo(text, false);
}
void ShowInfoOnTop(const QString& text) {
    Sink().showInfo(text, true);
}
void ShowError(const QString& text) {
    Sink().showError(text);
}
bool AskOkCancel(const QString& text) {
    return Sink().askOkCancel(text);
}
MessageAnswer AskYesNoCancel(const QString& text) {
    return Sink().askYesNoCancel(text);
}
MessageAnswer AskYesNoCancelDefaultNo(const QString& text) {
    return Sink().askYesNoCancelDefaultNo(text);
}

void ShowFadingPopup(const QString& text, int delayMs, int position) {
    Sink().showFadingPopup(text, delayMs, position);
}

namespace {
std::mutex alertsMutex;
QString alertsPath;
} // namespace

void SetPendingAlertsPath(const QString& path) {
    std::lock_guard lock(alertsMutex);
    alertsPath = path;
}

QString PendingAlertsPath() {
    std::lock_guard lock(alertsMutex);
    return alertsPath;
}

void PostAlert(const QString& text) {
    // When no full-screen window is in front, the alert becomes a three-second popup and the file
    // is never touched.
    if (!Sink().isFullScreenForeground()) {
        ShowFadingPopup(text, 3000, -1);
        return;
    }
    const QString line = Formats::FormatTimestamp(QDateTime::currentDateTime()) + QStringLiteral(": ") + text;
    if (PendingAlertsPath().isEmpty()) {
        qCWarning(lcMessages).noquote() << text;
        return;
    }
    try {
        // Lines end in CRLF. A write failure is logged together with the alert text, so the alert
        // still appears somewhere.
        TextFiles::AppendToFile_5x(PendingAlertsPath(), line + QStringLiteral("\r\n"));
    } catch (const TextFiles::FileError& e) {
        qCWarning(lcMessages).noquote() << e.message() << "-" << text;
    }
}

void ScreenTrace(const QString& text, int line) {
    qCDebug(lcMessages).noquote() << "trace" << line << ":" << text << "--"
                                  << Formats::FormatTimestamp(QDateTime::currentDateTime());
}

bool IsShiftDown() {
    return Sink().isShiftDown();
}
bool IsCtrlDown() {
    return Sink().isCtrlDown();
}
bool IsAltDown() {
    return Sink().isAltDown();
}

} // namespace Messages

namespace FadingPopupSlots {

int Take() {
    std::lock_guard lock(slotMutex);
    // This returns the lowest free slot. When all ten are taken, slot 1 is returned without being
    // marked.
    for (int i = 0; i < kCount; ++i) {
        if (!slotTaken[i]) {
            slotTaken[i] = true;
            return i + 1;
        }
    }
    return 1;
}

void Release(int slot) {
    std::lock_guard lock(slotMutex);
    // Numbers outside 1..10, such as 0 or 11, are ignored.
    if (slot >= 1 && slot <= kCount) slotTaken[slot - 1] = false;
}

} // namespace FadingPopupSlots
