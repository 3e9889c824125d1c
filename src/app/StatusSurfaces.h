#pragma once

#include <QObject>
#include <QString>

class QLabel;
class QMainWindow;
class QProgressBar;
class QStatusBar;
class QTimer;
class QFrame;

// The window's three status surfaces: the status bar panels, the wait panel that floats over
// the pages during long operations, and the error strip that shows the last failure for 3 s.
// Every update repaints at once.
class StatusSurfaces : public QObject {
    Q_OBJECT
public:
    explicit StatusSurfaces(QMainWindow* window);

    void SetStatus0(const QString& text);
    void SetStatus1(const QString& text);
    void SetStatus2(const QString& text);
    QString status(int panel) const;

    // Non-empty: centre the wait panel, progress to 0, show it in front with the text.
    // Empty: hide it.
    void SetStatusPanel(const QString& text);
    // A running operation's progress in the shown wait panel: its step, with the item it works
    // on after a ": " (a folder, elided in the middle to fit); the bar follows a count "i of n"
    // at the end of the step, and runs as a busy bar without one.
    void UpdateStatusPanel(const QString& step, const QString& detail);
    // The percentage of a trailing "i of n" ("Processing file 30 of 1,200"), or -1.
    static int CountPercent(const QString& step);
    QProgressBar* progressBar() const { return progressBar_; }
    QFrame* waitPanel() const { return waitPanel_; }
    QLabel* waitLabel() const { return waitLabel_; }

    // Shows "       " + text in the error strip and (re)starts the 3-second timer.
    void ShowLoadError(const QString& text);
    void TimerHideLastErrorTimer();
    QFrame* errorStrip() const { return errorStrip_; }
    QTimer* errorTimer() const { return errorTimer_; }

    // Keeps the floating surfaces placed when the window changes size.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeWaitPanel();
    void placeErrorStrip();

    QMainWindow* window_;
    QStatusBar* statusBar_;
    QLabel* panels_[3];
    QFrame* waitPanel_;
    QLabel* waitLabel_;
    QProgressBar* progressBar_;
    QFrame* errorStrip_;
    QLabel* errorText_;
    QTimer* errorTimer_;
};
