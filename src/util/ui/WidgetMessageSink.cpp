/*
 * Implements the message sink with QMessageBox and FadingPopup, choosing per call how to reach the
 * window thread. Questions use onWindowThread, which runs inline on the window thread and
 * otherwise through a blocking queued call, so the worker receives the answer. Infos and errors
 * from a worker are posted without waiting and shown as self-deleting non-modal notices, which
 * skip any text a visible notice already shows. On the window thread, infos and errors are modal
 * boxes run with exec. Modifier queries read the keyboard state directly.
 */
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
    // Without an application object, or on the window thread itself, f runs inline; a blocking
    // queued call to one's own thread would wait forever.
    if (!qApp || QThread::currentThread() == qApp->thread()) {
        f();
        return;
    }
    QMetaObject::invokeMethod(qApp, f, Qt::BlockingQueuedConnection);
}

QWidget* owner() {
    // Null when none of the program's windows is active, in which case boxes get no parent.
    return QApplication::activeWindow();
}

bool offWindowThread() {
    return qApp && QThread::currentThread() != qApp->thread();
}

// A box that blocks neither the caller nor the window: it deletes itself when closed. A text
// already shown in an open notice is not shown again, so a worker repeating itself does not
// pile up boxes.
void showNotice(QMessageBox::Icon icon, const QString& text, bool onTop) {
    // The open notice is recognised by the "noticeBox" object name, visibility and identical text,
    // so a repeat of the same text is dropped.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* open = qobject_cast<QMessageBox*>(w);
            open && open->objectName() == QLatin1String("noticeBox") && open->isVisible() && open->text() == text)
            return;
    // The box is a heap object with WA_DeleteOnClose, so it outlives this function and frees
    // itself when dismissed.
    auto* box = new QMessageBox(icon, kCaption, text, QMessageBox::Ok, owner());
    box->setObjectName(QStringLiteral("noticeBox"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    if (onTop) box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->show();
}

// From a worker: queued to the window thread, the worker goes on at once. A notice still
// queued when the program ends is dropped with the event loop.
void postNotice(QMessageBox::Icon icon, const QString& text, bool onTop) {
    // The lambda captures by value because it runs later on the window thread, after the caller
    // may have moved on.
    QMetaObject::invokeMethod(
        qApp, [=] { showNotice(icon, text, onTop); }, Qt::QueuedConnection);
}

MessageAnswer ask(const QString& text, QMessageBox::StandardButton preselected) {
    MessageAnswer answer = MessageAnswer::Cancel;
    onWindowThread([&] {
        QMessageBox box(QMessageBox::Question, kCaption, text,
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, owner());
        box.setTextFormat(Qt::PlainText);
        // preselected is the button that Enter presses: Yes for askYesNoCancel, No for the
        // DefaultNo variant.
        box.setDefaultButton(preselected);
        const int r = box.exec();
        // Any result other than Yes or No, such as Escape or the window's close button, counts as
        // Cancel.
        answer = r == QMessageBox::Yes  ? MessageAnswer::Yes
                 : r == QMessageBox::No ? MessageAnswer::No
                                        : MessageAnswer::Cancel;
    });
    return answer;
}

} // namespace

void WidgetMessageSink::showInfo(const QString& text, bool onTop) {
    // A worker never waits here: the notice is queued and this returns at once.
    if (offWindowThread()) return postNotice(QMessageBox::Information, text, onTop);
    QMessageBox box(QMessageBox::Information, kCaption, text, QMessageBox::Ok, owner());
    box.setTextFormat(Qt::PlainText);
    if (onTop) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

void WidgetMessageSink::showError(const QString& text) {
    if (offWindowThread()) return postNotice(QMessageBox::Critical, text, false);
    QMessageBox box(QMessageBox::Critical, kCaption, text, QMessageBox::Ok, owner());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool WidgetMessageSink::askOkCancel(const QString& text) {
    bool ok = false;
    onWindowThread([&] {
        QMessageBox box(QMessageBox::Question, kCaption, text, QMessageBox::Ok | QMessageBox::Cancel,
                        owner());
        box.setTextFormat(Qt::PlainText);
        // A box closed without pressing Ok gives false, like Cancel.
        ok = box.exec() == QMessageBox::Ok;
    });
    return ok;
}

MessageAnswer WidgetMessageSink::askYesNoCancel(const QString& text) {
    return ask(text, QMessageBox::Yes);
}

MessageAnswer WidgetMessageSink::askYesNoCancelDefaultNo(const QString& text) {
    return ask(text, QMessageBox::No);
}

void WidgetMessageSink::showFadingPopup(const QString& text, int delayMs, int position) {
    // Popups are widgets and must be created on the window thread, so a worker's request is queued
    // without waiting.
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
        // An inactive program, or none of its windows being active, gives false.
        full = w && w->isFullScreen();
    });
    return full;
}

bool WidgetMessageSink::isShiftDown() {
    // queryKeyboardModifiers asks the platform for the current state, not the state recorded with
    // the last event.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}
bool WidgetMessageSink::isCtrlDown() {
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}
bool WidgetMessageSink::isAltDown() {
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
}
