#pragma once

#include <QWidget>

class QLabel;
class QTimer;

// A one-line notification at the bottom right of the screen that takes no focus and fades
// away; ten stacked slots are shared by the whole process.
class FadingPopup : public QWidget {
    Q_OBJECT
public:
    // position -1 takes the first free slot; delayMs is how long it stays before fading.
    static FadingPopup* Show(const QString& text, int delayMs, int position);
    ~FadingPopup() override;

    QString text() const;
    int slot() const { return slot_; }

private:
    FadingPopup(const QString& text, int delayMs, int position);
    void fadeStep();

    QLabel* label_;
    QTimer* fadeTimer_;
    int slot_ = 0;
    int opacity_ = 255;
};
