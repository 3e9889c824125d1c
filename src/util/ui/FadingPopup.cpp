/*
 * Shows a one-line tooltip window that never takes focus near the right edge of the primary
 * screen's work area, then fades it out and deletes it. With position -1 it is stacked upward from
 * the bottom in a slot taken from FadingPopupSlots, and the destructor gives that slot back. After
 * delayMs, a 10 ms timer lowers the opacity from 255 by 3 per tick until the window closes.
 */
#include "util/ui/FadingPopup.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include "util/Messages.h"

FadingPopup* FadingPopup::Show(const QString& text, int delayMs, int position) {
    auto* popup = new FadingPopup(text, delayMs, position);
    popup->show();
    return popup;
}

FadingPopup::FadingPopup(const QString& text, int delayMs, int position)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      label_(new QLabel(this)), fadeTimer_(new QTimer(this)) {
    setObjectName("FormFadingPopup");
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet("background: #FFFFE1; color: #202020; border: 1px solid #808080;");
    label_->setTextFormat(Qt::PlainText);
    label_->setText(text);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->addWidget(label_);

    // Without a primary screen a fixed 1024 by 768 area is assumed, so placement still yields
    // numbers.
    const QRect work = QGuiApplication::primaryScreen()
                           ? QGuiApplication::primaryScreen()->availableGeometry()
                           : QRect(0, 0, 1024, 768);
    int top = position;
    if (position == -1) {
        slot_ = FadingPopupSlots::Take();
        // Each slot is 30 pixels higher than the one before: with work.bottom() 767, slot 1 gives
        // 768 - 30 - 30 = 708 and slot 2 gives 678.
        top = work.bottom() + 1 - slot_ * 30 - 30;
    }
    const int width = std::max(110, label_->sizeHint().width() + 16 + 50);
    resize(width, 24);
    move(work.right() + 1 - width - 50, top);

    fadeTimer_->setInterval(10);
    connect(fadeTimer_, &QTimer::timeout, this, &FadingPopup::fadeStep);
    // A negative delay is clamped to 0, so fading starts at once.
    QTimer::singleShot(std::max(0, delayMs), fadeTimer_, qOverload<>(&QTimer::start));
}

FadingPopup::~FadingPopup() {
    // Only a popup that took a slot (position -1) gives one back.
    if (slot_ > 0) FadingPopupSlots::Release(slot_);
}

QString FadingPopup::text() const {
    return label_->text();
}

void FadingPopup::fadeStep() {
    // 255 / 3 is 85 ticks of 10 ms, so the fade lasts about 850 ms before close() deletes the
    // window.
    opacity_ -= 3;
    if (opacity_ <= 0) {
        fadeTimer_->stop();
        close();
        return;
    }
    setWindowOpacity(opacity_ / 255.0);
}
