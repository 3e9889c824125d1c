#pragma once

#include <functional>

#include <QPointer>
#include <QWidget>

#include "frames/engines/VideoEngine.h"

// The player's picture: paints the active engine's surface (FFmpeg or VLC) scaled to fit,
// and toggles play and pause on a click (a double click pauses).
class PlayerSurfaceWidget : public QWidget {
    Q_OBJECT
public:
    explicit PlayerSurfaceWidget(QWidget* parent = nullptr);

    // The engine whose pictures are shown; null shows nothing.
    void SetEngine(VideoEngine* engine);
    VideoEngine* Engine() const { return engine_; }

    QSize sizeHint() const override { return {320, 240}; }

    // Paints over the picture (the open video's star, say) after each picture; picture is the
    // rectangle the picture fills. Empty: nothing.
    using Overlay = std::function<void(QPainter& painter, const QRect& picture)>;
    void SetOverlay(Overlay overlay) {
        overlay_ = std::move(overlay);
        update();
    }

signals:
    void playPauseToggled(bool playing);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QPointer<VideoEngine> engine_;
    QMetaObject::Connection connection_;
    Overlay overlay_;
};
