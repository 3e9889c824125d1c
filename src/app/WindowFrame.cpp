#include "app/WindowFrame.h"

#include <algorithm>

namespace WindowFrame {

QRect Place(const QRect& stored, const QList<QRect>& available, const QRect& primary) {
    // The area the frame's top edge belongs to: the one holding most of the frame, else primary.
    QRect area;
    qint64 best = 0;
    for (const QRect& a : available) {
        const QRect common = a.intersected(stored);
        const qint64 size = qint64(common.width()) * common.height();
        if (size > best) {
            best = size;
            area = a;
        }
    }
    if (!area.isValid()) {
        QRect r(primary.topLeft(), stored.size().boundedTo(primary.size()));
        return r;
    }
    QRect r(stored.topLeft(), stored.size().boundedTo(area.size()));
    // The top edge (the title bar) on the area; at least a grip's width across and a grip's
    // height of the window inside it.
    const int minX = area.left() - r.width() + kMinVisibleWidth;
    const int maxX = area.right() + 1 - kMinVisibleWidth;
    const int maxY = area.bottom() + 1 - kMinVisibleHeight;
    r.moveLeft(std::clamp(r.left(), std::min(minX, maxX), std::max(minX, maxX)));
    r.moveTop(std::clamp(r.top(), area.top(), std::max(area.top(), maxY)));
    return r;
}

} // namespace WindowFrame
