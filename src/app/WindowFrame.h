#pragma once

#include <QList>
#include <QRect>

// Where the main window goes at start. The stored position is the window frame's top-left
// corner (title bar included) and the size is the client area's. A position restored as it was
// stored could leave the title bar off every screen (a screen removed, a panel moved): the frame
// is moved so that its top edge lies on an available screen area and enough of it to grab shows.
namespace WindowFrame {

// The smallest part of the frame that stays visible across and the title bar's grip height.
constexpr int kMinVisibleWidth = 100;
constexpr int kMinVisibleHeight = 50;

// stored: frame top-left and client size. available: each screen's available area (work area);
// primary: the area used when the frame meets none of them. Returns the frame top-left with the
// client size (never larger than the area it ends up on).
QRect Place(const QRect& stored, const QList<QRect>& available, const QRect& primary);

} // namespace WindowFrame
