/*
 * Sends vertical mouse wheel turns inside one window to scroll bars chosen by where the mouse is.
 * It does this through an application-wide event filter, added on construction and removed on
 * destruction. Rules are kept in the order added, and ruleAt returns the first whose place is
 * visible, applies now and contains the point. eventFilter moves that rule's bar and consumes the
 * event; in every other case the event goes on to its widget. InstallWheelRouting adds the
 * window's rules, each only for a widget it was given.
 */
#include "app/WheelRouting.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include "app/MainWindow.h"
#include "browse/ui/FrameStrips.h"

WheelRouting::WheelRouting(QWidget& window, QObject* parent) : QObject(parent), window_(window) {
    // An application filter sees the wheel before the widget under the mouse does.
    qApp->installEventFilter(this);
}

WheelRouting::~WheelRouting() {
    qApp->removeEventFilter(this);
}

void WheelRouting::addRule(Rule rule) {
    rules_.push_back(std::move(rule));
}

const WheelRouting::Rule* WheelRouting::ruleAt(const QPoint& globalPos) const {
    for (const Rule& rule : rules_) {
        // A QPointer becomes null when its widget is destroyed, so a rule for a deleted place is
        // skipped.
        if (!rule.place || !rule.place->isVisible()) continue;
        if (rule.applies && !rule.applies()) continue;
        if (rule.place->rect().contains(rule.place->mapFromGlobal(globalPos))) return &rule;
    }
    return nullptr;
}

bool WheelRouting::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel || !watched->isWidgetType()) return false;
    auto* target = static_cast<QWidget*>(watched);
    // Wheels over other top-level windows, such as dialogs, are left alone.
    if (target->window() != &window_) return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    const QPoint delta = wheel->angleDelta();
    // A delta of (30, -120) counts as vertical; (200, -120) counts as sideways and falls through.
    if (delta.y() == 0 || std::abs(delta.x()) > std::abs(delta.y())) return false; // sideways
    const Rule* rule = ruleAt(wheel->globalPosition().toPoint());
    QScrollBar* bar = rule && rule->bar ? rule->bar() : nullptr;
    if (!bar) return false;
    // A downward notch has y = -120, so the value rises by 120 and the view scrolls down. The
    // scroll bar keeps the value within its range.
    bar->setValue(bar->value() - delta.y());
    wheel->accept();
    // Returning true stops delivery, so the control under the mouse does not scroll as well.
    return true;
}

WheelRouting* InstallWheelRouting(MainWindow& window, QScrollArea* framesBox, QScrollArea* videosBox,
                                  FrameStrips* strips) {
    // The routing is parented to the window, so it is destroyed with it and its destructor removes
    // the filter.
    auto* routing = new WheelRouting(window, &window);
    if (framesBox)
        routing->addRule({QStringLiteral("Frames page"), framesBox,
                          [&window] { return window.currentPage() == PageId::FramesAll; },
                          [framesBox] { return framesBox->verticalScrollBar(); }});
    if (videosBox)
        routing->addRule({QStringLiteral("Videos page"), videosBox,
                          [&window] { return window.currentPage() == PageId::FramesV; },
                          [videosBox] { return videosBox->verticalScrollBar(); }});
    if (strips)
        routing->addRule({QStringLiteral("frame strips"), strips, {}, [strips]() -> QScrollBar* {
                              auto* strip = qobject_cast<QScrollArea*>(strips->currentWidget());
                              return strip ? strip->horizontalScrollBar() : nullptr;
                          }});
    return routing;
}
