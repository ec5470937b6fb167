#pragma once

// Places as the desktop counts them: in the screen's own (device) pixels,
// which at 2x scaling are twice the toolkit's. A window's corner is where
// the display server has it (the toolkit's own corner is that halved and
// rounded); each place in the window is the toolkit's, scaled, from there.

#include <QPoint>
#include <QRect>

class QAccessibleInterface;

namespace sonavel {

class DesktopScale {
 public:
  // The scale of the window `node` shows in: its own, or the nearest of its
  // parents'. Without a window (none shown yet), the application's ratio.
  static DesktopScale Of(const QAccessibleInterface* node);

  // A place on the screen, from the toolkit's pixels to the desktop's.
  QRect ToDesktop(const QRect& logical) const;
  // A point on the screen, from the desktop's pixels to the toolkit's pixel
  // that holds it.
  QPoint FromDesktop(const QPoint& device) const;

 private:
  qreal ratio_ = 1.0;
  QPoint logicalCorner_;  // the window's corner, in the toolkit's pixels
  QPoint deviceCorner_;   // the same corner, in the screen's
};

}  // namespace sonavel
