#pragma once

#include "Twips.h"

#include <QPoint>
#include <QRect>
#include <QSize>

// The panel window's definition: its client area and every control's rectangle, in twips as the
// window was drawn, made into pixels from the client area's top-left corner. MainFrm places its
// controls from here, and so do the virtual board's placement, the end-to-end tests and the
// README's pictures (scripts/screenshot reads them from panel-geometry).
namespace PanelGeometry {

inline constexpr QSize ClientSize{twipsToPixels(8160), twipsToPixels(1152)};
inline constexpr QRect Label1 = twipsRect(6840, 0, 1212, 252);
inline constexpr QRect HScroll1 = twipsRect(120, 120, 5412, 252);
inline constexpr QRect HScroll2 = twipsRect(120, 480, 5412, 252);
inline constexpr QRect Text3 = twipsRect(5640, 120, 612, 288);
inline constexpr QRect Text4 = twipsRect(5640, 480, 612, 288);
inline constexpr QRect TextIn = twipsRect(6840, 240, 1212, 372);
inline constexpr QRect Command1 = twipsRect(6840, 720, 1212, 372);
constexpr QRect check1(int i) { return twipsRect(120 + 960 * i, 840, 732, 252); }

// Where a person clicks: the middle of a box or a button, a check box's tick box, a level bar's
// arrows, its thumb at the middle value, and its track right of the thumb.
constexpr QPoint centre(const QRect &r) { return r.center(); }
constexpr QPoint tickBox(int i) { return {check1(i).left() + 7, check1(i).center().y()}; }
constexpr QPoint leftArrow(const QRect &bar) { return {bar.left() + 6, bar.center().y()}; }
constexpr QPoint rightArrow(const QRect &bar) { return {bar.right() - 4, bar.center().y()}; }
constexpr QPoint thumb(const QRect &bar) { return {bar.left() + bar.width() / 2, bar.center().y()}; }
constexpr QPoint trackRight(const QRect &bar) { return {bar.left() + bar.width() * 8 / 9, bar.center().y()}; }

} // namespace PanelGeometry
