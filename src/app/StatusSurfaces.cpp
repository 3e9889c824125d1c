/*
 * Builds and drives three status surfaces on a main window: a three-panel status bar, a wait panel
 * centred over the window with a label and progress bar, and an error strip just above the status
 * bar. The constructor creates every widget as a child of the window and installs this object as
 * the window's event filter, so a resize moves whichever floating surface is visible.
 * SetStatusPanel opens or closes the wait panel. UpdateStatusPanel acts only while the panel is
 * shown and turns a trailing "i of n" into a percentage through CountPercent. ShowLoadError shows
 * the strip and restarts the timer whose timeout hides it.
 */
#include "app/StatusSurfaces.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

StatusSurfaces::StatusSurfaces(QMainWindow* window) : QObject(window), window_(window) {
    statusBar_ = new QStatusBar(window);
    statusBar_->setObjectName("StatusBar1");
    statusBar_->setSizeGripEnabled(true);
    // The third panel has no minimum width and gets stretch 1, so it takes whatever the first two
    // (at least 140 and 320 pixels) leave.
    const int widths[3] = {140, 320, 0};
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new QLabel(statusBar_);
        panels_[i]->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
        panels_[i]->setTextFormat(Qt::PlainText);
        panels_[i]->setFrameShape(QFrame::StyledPanel);
        panels_[i]->setFrameShadow(QFrame::Sunken);
        panels_[i]->setContentsMargins(4, 0, 4, 0);
        if (widths[i] > 0) panels_[i]->setMinimumWidth(widths[i]);
        statusBar_->addWidget(panels_[i], i == 2 ? 1 : 0);
    }
    window->setStatusBar(statusBar_);

    // Wait panel: a caption strip "Please wait...", the operation's text and its progress.
    waitPanel_ = new QFrame(window);
    waitPanel_->setObjectName("panelLoadingLibrary");
    waitPanel_->setFrameShape(QFrame::Box);
    waitPanel_->setAutoFillBackground(true);
    // The fixed size is what placeWaitPanel centres by, so the panel never grows with long text.
    waitPanel_->setFixedSize(420, 110);
    auto* wl = new QVBoxLayout(waitPanel_);
    wl->setContentsMargins(0, 0, 0, 12);
    auto* caption = new QLabel(QStringLiteral("Please wait..."), waitPanel_);
    caption->setObjectName("panelLoadingLibraryCaption");
    caption->setStyleSheet("background: #3A6EA5; color: white; font-weight: bold; padding: 4px 8px;");
    wl->addWidget(caption);
    waitLabel_ = new QLabel(QStringLiteral("Load library..."), waitPanel_);
    waitLabel_->setObjectName("Label1x");
    waitLabel_->setTextFormat(Qt::PlainText);
    waitLabel_->setContentsMargins(12, 6, 12, 0);
    wl->addWidget(waitLabel_);
    progressBar_ = new QProgressBar(waitPanel_);
    progressBar_->setObjectName("ProgressBar1x");
    progressBar_->setTextVisible(false);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 0, 12, 0); // the bar spans the panel less twice its margin
    bar->addWidget(progressBar_);
    wl->addLayout(bar);
    // It stays hidden until SetStatusPanel gets a non-empty text, and UpdateStatusPanel ignores it
    // while hidden.
    waitPanel_->hide();

    // Error strip: yellow text on salmon with a small icon, hidden at start.
    errorStrip_ = new QFrame(window);
    errorStrip_->setObjectName("panelError");
    errorStrip_->setAutoFillBackground(true);
    errorStrip_->setStyleSheet("#panelError { background: #E37879; } #panelError QLabel { color: yellow; }");
    auto* el = new QHBoxLayout(errorStrip_);
    el->setContentsMargins(6, 2, 6, 2);
    auto* icon = new QLabel(errorStrip_);
    icon->setPixmap(window->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    el->addWidget(icon);
    errorText_ = new QLabel(errorStrip_);
    errorText_->setObjectName("panelErrorText");
    errorText_->setTextFormat(Qt::PlainText);
    el->addWidget(errorText_, 1);
    errorStrip_->hide();

    // The timer repeats, but TimerHideLastErrorTimer stops it on its first timeout, so it fires
    // once per ShowLoadError.
    errorTimer_ = new QTimer(this);
    errorTimer_->setObjectName("TimerHideLastError");
    errorTimer_->setInterval(3000);
    errorTimer_->setSingleShot(false);
    connect(errorTimer_, &QTimer::timeout, this, &StatusSurfaces::TimerHideLastErrorTimer);

    // The wait panel and the error strip are placed by hand rather than by a layout, so without
    // this filter a resize would leave them at their old coordinates.
    window->installEventFilter(this);
}

void StatusSurfaces::SetStatus0(const QString& text) {
    panels_[0]->setText(text);
    // repaint() paints at once rather than on the next event loop turn, so the text shows even
    // while a long operation holds the loop.
    statusBar_->repaint();
}

void StatusSurfaces::SetStatus1(const QString& text) {
    panels_[1]->setText(text);
    statusBar_->repaint();
}

void StatusSurfaces::SetStatus2(const QString& text) {
    panels_[2]->setText(text);
    statusBar_->repaint();
}

QString StatusSurfaces::status(int panel) const {
    // An index outside 0..2 yields an empty string instead of reading past the array.
    return panel >= 0 && panel < 3 ? panels_[panel]->text() : QString();
}

void StatusSurfaces::placeWaitPanel() {
    // Integer centring: a 1000×700 window gives x = (1000-420)/2 = 290 and y = (700-110)/2 = 295.
    // A window smaller than the panel gives negative coordinates.
    waitPanel_->move((window_->width() - waitPanel_->width()) / 2,
                     (window_->height() - waitPanel_->height()) / 2);
}

void StatusSurfaces::placeErrorStrip() {
    // The strip is 24 high and starts 26 above the status bar's top, which leaves a 2-pixel gap.
    // With a 700-high window and the bar at y 676, top is 650. With the bar hidden, it measures
    // from the window's bottom instead.
    const int top = statusBar_->isVisible() ? statusBar_->y() - 26 : window_->height() - 26;
    errorStrip_->setGeometry(0, top, window_->width(), 24);
}

void StatusSurfaces::SetStatusPanel(const QString& text) {
    if (text.isEmpty()) {
        waitPanel_->hide();
        // The whole window is repainted so that the area the panel covered is redrawn at once.
        window_->repaint();
        return;
    }
    placeWaitPanel();
    // This resets a busy bar (range 0..0) left by an earlier UpdateStatusPanel to an empty
    // determinate bar.
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    waitPanel_->show();
    waitPanel_->raise();
    waitLabel_->setText(text);
    waitPanel_->repaint();
}

void StatusSurfaces::UpdateStatusPanel(const QString& step, const QString& detail) {
    // Progress for a closed panel is dropped, so a late update cannot bring the panel back after
    // SetStatusPanel("").
    if (waitPanel_->isHidden()) return;
    QString text = step;
    if (!detail.isEmpty()) {
        const QFontMetrics metrics = waitLabel_->fontMetrics();
        // room is the label's width minus the step and its ": ". It is floored at 40 pixels, so
        // even a very long step keeps some of the detail.
        const int room =
            waitLabel_->contentsRect().width() - metrics.horizontalAdvance(step + QStringLiteral(": "));
        text += QStringLiteral(": ") + metrics.elidedText(detail, Qt::ElideMiddle, qMax(40, room));
    }
    waitLabel_->setText(text);
    const int percent = CountPercent(step);
    if (percent < 0) {
        // A 0..0 range makes QProgressBar show its indeterminate busy animation.
        progressBar_->setRange(0, 0);
    } else {
        progressBar_->setRange(0, 100);
        progressBar_->setValue(percent);
    }
    waitPanel_->repaint();
}

int StatusSurfaces::CountPercent(const QString& step) {
    // The pattern is anchored at the end of the step and accepts commas as thousands separators in
    // both numbers.
    static const QRegularExpression count(QStringLiteral("(\\d[\\d,]*) of (\\d[\\d,]*)$"));
    const QRegularExpressionMatch m = count.match(step);
    if (!m.hasMatch()) return -1;
    const qint64 i = m.captured(1).remove(u',').toLongLong();
    const qint64 n = m.captured(2).remove(u',').toLongLong();
    // For "Processing file 30 of 1,200": i = 30 and n = 1200, so 100*30/1200 = 2 by integer
    // division. "5 of 0" gives -1 rather than dividing by zero, and "12 of 10" clamps to 100.
    return n > 0 ? int(std::clamp<qint64>(100 * i / n, 0, 100)) : -1;
}

void StatusSurfaces::ShowLoadError(const QString& text) {
    placeErrorStrip();
    errorText_->setText(QStringLiteral("       ") + text);
    errorStrip_->show();
    errorStrip_->raise();
    errorStrip_->repaint();
    // Stopping before starting gives a second error inside the 3 seconds its own full display
    // time.
    errorTimer_->stop();
    errorTimer_->start();
}

void StatusSurfaces::TimerHideLastErrorTimer() {
    // Stopping here makes the repeating timer behave as a one-shot.
    errorTimer_->stop();
    errorStrip_->hide();
}

bool StatusSurfaces::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize) {
        if (waitPanel_->isVisible()) placeWaitPanel();
        if (errorStrip_->isVisible()) placeErrorStrip();
    }
    // Every event is passed on, so the window still handles its own resize.
    return QObject::eventFilter(watched, event);
}
