#include "util/ui/WidgetMessageSink.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QWidget>

#include "util/ui/FadingPopup.h"

namespace {

const QString kCaption = QStringLiteral("Lumi Vault");

// Runs f on the window thread, waiting for it when called from elsewhere.
template <typename F> void onWindowThread(F f) {
    if (!qApp || QThread::currentThread() == qApp->thread()) {
        f();
        return;
    }
    QMetaObject::invokeMethod(qApp, f, Qt::BlockingQueuedConnection);
}

QWidget* owner() {
    return QApplication::activeWindow();
}

} // namespace

void WidgetMessageSink::showInfo(const QString& text, bool onTop) {
    onWindowThread([&] {
        QMessageBox box(QMessageBox::Information, kCaption, text, QMessageBox::Ok, owner());
        box.setTextFormat(Qt::PlainText);
        if (onTop) box.setWindowFlag(Qt::WindowStaysOnTopHint);
        box.exec();
    });
}

void WidgetMessageSink::showError(const QString& text) {
    onWindowThread([&] {
        QMessageBox box(QMessageBox::Critical, kCaption, text, QMessageBox::Ok, owner());
        box.setTextFormat(Qt::PlainText);
        box.exec();
    });
}

bool WidgetMessageSink::askOkCancel(const QString& text) {
    bool ok = false;
    onWindowThread([&] {
        QMessageBox box(QMessageBox::Question, kCaption, text, QMessageBox::Ok | QMessageBox::Cancel,
                        owner());
        box.setTextFormat(Qt::PlainText);
        ok = box.exec() == QMessageBox::Ok;
    });
    return ok;
}

MessageAnswer WidgetMessageSink::askYesNoCancel(const QString& text) {
    MessageAnswer answer = MessageAnswer::Cancel;
    onWindowThread([&] {
        QMessageBox box(QMessageBox::Question, kCaption, text,
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, owner());
        box.setTextFormat(Qt::PlainText);
        const int r = box.exec();
        answer = r == QMessageBox::Yes  ? MessageAnswer::Yes
                 : r == QMessageBox::No ? MessageAnswer::No
                                        : MessageAnswer::Cancel;
    });
    return answer;
}

void WidgetMessageSink::showFadingPopup(const QString& text, int delayMs, int position) {
    if (qApp && QThread::currentThread() != qApp->thread()) {
        QMetaObject::invokeMethod(
            qApp, [=] { FadingPopup::Show(text, delayMs, position); }, Qt::QueuedConnection);
        return;
    }
    FadingPopup::Show(text, delayMs, position);
}

bool WidgetMessageSink::isFullScreenForeground() {
    bool full = false;
    onWindowThread([&] {
        const QWidget* w = QApplication::activeWindow();
        full = w && w->isFullScreen();
    });
    return full;
}

bool WidgetMessageSink::isShiftDown() {
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}
bool WidgetMessageSink::isCtrlDown() {
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}
bool WidgetMessageSink::isAltDown() {
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
}
