/*
 * Shows the active engine's picture. SetEngine replaces a queued connection from the engine
 * surface's pictureChanged to update, and paintEvent draws the latest picture on black, scaled to
 * fit with its aspect kept and centred, then the overlay. A left click toggles play and pause and
 * a double click pauses; both emit playPauseToggled with the resulting state, and PlayerController
 * reads it.
 */
#include "frames/ui/PlayerSurfaceWidget.h"

#include <QMouseEvent>
#include <QPainter>

#include "frames/engines/VideoEngine.h"

PlayerSurfaceWidget::PlayerSurfaceWidget(QWidget* parent) : QWidget(parent) {
    // Every paint fills the whole rectangle black first, so Qt need not clear the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::PointingHandCursor);
    setMinimumSize(160, 90);
}

void PlayerSurfaceWidget::SetEngine(VideoEngine* engine) {
    // Dropping the previous connection stops a replaced engine from triggering repaints.
    // Disconnecting an empty connection does nothing.
    disconnect(connection_);
    engine_ = engine;
    // Pictures arrive from the engines' threads: repaint on the window thread.
    if (engine_)
        connection_ = connect(engine_->Surface(), &VideoSurface::pictureChanged, this,
                              qOverload<>(&QWidget::update), Qt::QueuedConnection);
    update();
}

void PlayerSurfaceWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!engine_) return;
    const QImage picture = engine_->Surface()->Picture();
    if (picture.isNull()) return;
    // Example: a 1920×1080 picture in a 400×300 widget becomes 400×225, placed at y = (300 − 225)
    // / 2 = 37.
    QSize size = picture.size().scaled(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture);
    if (overlay_) overlay_(painter, target);
}

void PlayerSurfaceWidget::mouseReleaseEvent(QMouseEvent* event) {
    // Clicks are ignored when the length is zero.
    if (event->button() != Qt::LeftButton || !engine_ || engine_->LengthMs() == 0) return;
    if (engine_->IsPlaying())
        engine_->Pause();
    else
        engine_->Play();
    emit playPauseToggled(engine_->IsPlaying());
}

void PlayerSurfaceWidget::mouseDoubleClickEvent(QMouseEvent*) {
    if (engine_ && engine_->IsPlaying()) engine_->Pause();
    // The paused state is emitted even when the engine was already paused.
    if (engine_) emit playPauseToggled(false);
}
