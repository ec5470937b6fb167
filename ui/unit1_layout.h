#pragma once

// The generator window's layout, as drawn for the face and the style it was
// made for.

#include <QPoint>

namespace sonavel {

inline constexpr int kClientWidth = 283;
inline constexpr int kClientHeight = 168;
// Where a page's contents start in the client area, so that the labels on the
// pages line up with the controls that lie on top of them.
inline constexpr QPoint kPageOrigin{4, 28};

}  // namespace sonavel
