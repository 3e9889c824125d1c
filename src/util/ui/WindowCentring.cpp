/*
 * Centres a window over the middle of its owner's shown top-level window, otherwise over that
 * window's screen or the primary screen, and leaves it where it is when no screen exists.
 */
#include "util/ui/WindowCentring.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void CentreWindowOver(QWidget* window, const QWidget* owner) {
    if (!window) return;
    // Fitting the window first makes the width and height used below its final size.
    window->adjustSize();
    QPoint centre;
    const QWidget* top = owner ? owner->window() : nullptr;
    if (top && top->isVisible()) {
        centre = top->mapToGlobal(top->rect().center());
    } else {
        const QScreen* screen = top ? top->screen() : nullptr;
        if (!screen) screen = QGuiApplication::primaryScreen();
        if (!screen) return;
        centre = screen->availableGeometry().center();
    }
    window->move(centre.x() - window->width() / 2, centre.y() - window->height() / 2);
}
