/*
 * Lays out child widgets left to right and wraps to a new row when the next one would pass the
 * right margin. It then sets the panel's minimum height to the height of all the rows, so a scroll
 * area can scroll it. Items are held as QPointer, so any that were deleted are skipped. relayout
 * runs after each add, clear and margin or spacing change, and whenever the width changes.
 */
#include "browse/ui/FlowPanel.h"

#include <QResizeEvent>

FlowPanel::FlowPanel(QWidget* parent) : QWidget(parent) {}

void FlowPanel::addItem(QWidget* item) {
    item->setParent(this);
    items_ << item;
    item->show();
    relayout();
}

void FlowPanel::clear() {
    setUpdatesEnabled(false);
    // items_ is emptied before the deletes, so nothing run during them sees entries that are being
    // freed.
    const auto items = std::exchange(items_, {});
    for (const QPointer<QWidget>& w : items)
        delete w.data();
    setUpdatesEnabled(true);
    relayout();
}

QList<QWidget*> FlowPanel::items() const {
    QList<QWidget*> out;
    for (const QPointer<QWidget>& w : items_)
        if (w) out << w.data();
    return out;
}

void FlowPanel::setMargins(int left, int top, int right, int bottom) {
    margins_ = QMargins(left, top, right, bottom);
    relayout();
}

void FlowPanel::setSpacing(int spacing) {
    spacing_ = spacing;
    relayout();
}

void FlowPanel::relayout() {
    // The placing_ guard stops a relayout from starting again while one is already placing items.
    if (placing_) return;
    placing_ = true;
    const int right = std::max(width(), 50) - margins_.right();
    int x = margins_.left();
    int y = margins_.top();
    int rowHeight = 0;
    for (const QPointer<QWidget>& p : std::as_const(items_)) {
        QWidget* w = p.data();
        if (!w) continue;
        const QSize s = w->size();
        // The x > left test keeps an item wider than the row on its own row instead of leaving an
        // empty row first. For example, with right 200, a 300-wide item at x 3 stays at x 3.
        if (x > margins_.left() && x + s.width() > right) {
            x = margins_.left();
            y += rowHeight + spacing_;
            rowHeight = 0;
        }
        w->move(x, y);
        x += s.width() + spacing_;
        rowHeight = std::max(rowHeight, s.height());
    }
    setMinimumHeight(y + rowHeight + margins_.bottom());
    placing_ = false;
}

void FlowPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only width changes re-place the items, so a new minimum height does not cause another
    // relayout.
    if (event->size().width() != event->oldSize().width()) relayout();
}

QScrollArea* FlowPanel::InScrollArea(FlowPanel* panel, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    // With widgetResizable set, the panel's width follows the viewport, so the rows wrap at the
    // visible width.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(panel);
    return area;
}
