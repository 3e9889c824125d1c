#pragma once

#include <functional>
#include <vector>

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

class FrameStrips;
class MainWindow;
class QScrollArea;
class QScrollBar;
class QWidget;

// The window's mouse wheel routing, decided by where the mouse is rather than by which control
// has the focus. The rules are tried in order and the first whose place holds the mouse takes
// the wheel; when none does, the wheel goes to the control under the mouse as usual.
//
//   place                                   while               scrolls
//   "Frames" page's scroll box               that page shows     vertically by the wheel's delta
//   "Videos" page's scroll box               that page shows     vertically by the wheel's delta
//   the frame strips (tabs and strips)       always              the visible strip sideways
//   anything else (the library list, ...)    -                   the control under the mouse
//
// "By the wheel's delta" is in pixels: a notch (120) moves the box 120 pixels, down for a
// downward turn. A wheel turned sideways is left to the control under the mouse.
class WheelRouting : public QObject {
    Q_OBJECT
public:
    struct Rule {
        QString name;
        QPointer<QWidget> place;
        // Whether the rule applies now (its page shows); empty: always.
        std::function<bool()> applies;
        // The scroll bar moved by the wheel; null leaves the wheel to the control.
        std::function<QScrollBar*()> bar;
    };

    // Watches the wheel events of the window's widgets (an application event filter, since a
    // wheel event goes to the widget under the mouse first).
    explicit WheelRouting(QWidget& window, QObject* parent = nullptr);
    ~WheelRouting() override;

    void addRule(Rule rule);
    // The rule that takes a wheel at this global position; null when the control under the
    // mouse gets it.
    const Rule* ruleAt(const QPoint& globalPos) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    std::vector<Rule> rules_;
};

// The window's table: the "Frames" and "Videos" pages' scroll boxes and the frame strips.
WheelRouting* InstallWheelRouting(MainWindow& window, QScrollArea* framesBox, QScrollArea* videosBox,
                                  FrameStrips* strips);
