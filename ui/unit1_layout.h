#pragma once

// The generator window's layout, as drawn for the face and the style it was
// made for.

#include <QPoint>

namespace sonavel {

inline constexpr int kClientWidth = 283;
// The last row holds the channel list, 40 pixels below the row of the
// On/Off button.
inline constexpr int kClientHeight = 208;
// Where a page's contents start in the client area, so that the labels on the
// pages line up with the controls that lie on top of them.
inline constexpr QPoint kPageOrigin{4, 28};

}  // namespace sonavel
