#include "frames/ui/PlayerArea.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "frames/ui/PlayerSurfaceWidget.h"

PlayerArea::PlayerArea(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Panel2"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(4);

    surface = new PlayerSurfaceWidget(this);
    surface->setObjectName(QStringLiteral("playerSurface"));
    surface->setMinimumSize(320, 240);
    surface->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    column->addWidget(surface);

    // The please-wait note covers the top of the picture while a file opens.
    panelPleaseWait = new QLabel(QStringLiteral("Opening..."), surface);
    panelPleaseWait->setObjectName(QStringLiteral("panelPleaseWait"));
    panelPleaseWait->setAlignment(Qt::AlignCenter);
    panelPleaseWait->setStyleSheet(QStringLiteral(
        "QLabel { background: palette(window); color: palette(window-text); border: 1px solid palette(mid);"
        " padding: 6px 14px; font-weight: bold; }"));
    panelPleaseWait->adjustSize();
    panelPleaseWait->move(8, 8);
    panelPleaseWait->hide();

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    auto button = [this, buttons](const char* name, QStyle::StandardPixmap icon, const QString& hint) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setIcon(style()->standardIcon(icon));
        b->setToolTip(hint);
        b->setAutoRaise(true);
        buttons->addWidget(b);
        return b;
    };
    bPlayVideo = button("bPlayVideo", QStyle::SP_MediaPlay, QStringLiteral("Play"));
    bPauseVideo = button("bPauseVideo", QStyle::SP_MediaPause, QStringLiteral("Pause"));
    labelCurrentVideoHhmmss = new QLabel(this);
    labelCurrentVideoHhmmss->setObjectName(QStringLiteral("labelCurrentVideoHhmmss"));
    labelCurrentVideoHhmmss->setTextFormat(Qt::PlainText);
    buttons->addWidget(labelCurrentVideoHhmmss);
    buttons->addStretch(1);
    auto* volume = new QLabel(this);
    volume->setPixmap(style()->standardIcon(QStyle::SP_MediaVolume).pixmap(16, 16));
    buttons->addWidget(volume);
    Tracker1 = new QSlider(Qt::Horizontal, this);
    Tracker1->setObjectName(QStringLiteral("Tracker1"));
    Tracker1->setRange(0, 100);
    Tracker1->setValue(50);
    Tracker1->setToolTip(QStringLiteral("Volume"));
    Tracker1->setFixedWidth(90);
    buttons->addWidget(Tracker1);
    bCloseLoadedVideo = new QToolButton(this);
    bCloseLoadedVideo->setObjectName(QStringLiteral("bCloseLoadedVideo"));
    bCloseLoadedVideo->setText(QStringLiteral("x"));
    bCloseLoadedVideo->setToolTip(QStringLiteral("Close video"));
    bCloseLoadedVideo->setAutoRaise(true);
    buttons->addWidget(bCloseLoadedVideo);
    column->addLayout(buttons);

    MemoVideoDetails = new QPlainTextEdit(this);
    MemoVideoDetails->setObjectName(QStringLiteral("MemoVideoDetails"));
    MemoVideoDetails->setReadOnly(true);
    MemoVideoDetails->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    MemoVideoDetails->setMaximumHeight(90);
    column->addWidget(MemoVideoDetails);
    column->addStretch(1);

    setFixedWidth(420);
    EnablePlayerButtons(false);
}

void PlayerArea::EnablePlayerButtons(bool on) {
    for (QToolButton* b : {bPlayVideo, bPauseVideo, bCloseLoadedVideo})
        b->setEnabled(on);
    labelCurrentVideoHhmmss->setVisible(on);
    update();
}
