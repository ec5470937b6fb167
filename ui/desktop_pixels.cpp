#include "ui/desktop_pixels.h"

#include <xcb/xcb.h>

#include <QAccessible>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtMath>
#include <cstdlib>
#include <optional>

namespace sonavel {
namespace {

// The window `node` shows in.
QWindow* WindowOf(const QAccessibleInterface* node) {
  // A chain of parents is short; the bound only guards against a loop.
  for (int depth = 0; node != nullptr && depth < 64; ++depth, node = node->parent()) {
    if (auto* widget = qobject_cast<const QWidget*>(node->object())) {
      if (QWidget* window = widget->window(); window->windowHandle() != nullptr)
        return window->windowHandle();
    }
    if (QWindow* window = node->window()) return window;
  }
  return nullptr;
}

// Where the X server has the corner of `window` on the screen; nothing on
// another display server, or before the window is made.
std::optional<QPoint> CornerOnX(QWindow* window) {
#if QT_CONFIG(xcb)
  auto* x = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x == nullptr || window->handle() == nullptr) return std::nullopt;
  xcb_connection_t* connection = x->connection();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  xcb_translate_coordinates_reply_t* corner = xcb_translate_coordinates_reply(
      connection,
      xcb_translate_coordinates(connection, static_cast<xcb_window_t>(window->winId()), root, 0, 0),
      nullptr);
  if (corner == nullptr) return std::nullopt;
  const QPoint at(corner->dst_x, corner->dst_y);
  std::free(corner);
  return at;
#else
  (void)window;
  return std::nullopt;
#endif
}

}  // namespace

DesktopScale DesktopScale::Of(const QAccessibleInterface* node) {
  DesktopScale scale;
  QWindow* window = WindowOf(node);
  if (window == nullptr) {
    scale.ratio_ = qGuiApp->devicePixelRatio();
    return scale;
  }
  scale.ratio_ = window->devicePixelRatio();
  scale.logicalCorner_ = window->mapToGlobal(QPoint(0, 0));
  scale.deviceCorner_ =
      CornerOnX(window).value_or((QPointF(scale.logicalCorner_) * scale.ratio_).toPoint());
  return scale;
}

QRect DesktopScale::ToDesktop(const QRect& logical) const {
  const QPointF corner = QPointF(logical.topLeft() - logicalCorner_) * ratio_ + deviceCorner_;
  return QRectF(corner, QSizeF(logical.size()) * ratio_).toRect();
}

QPoint DesktopScale::FromDesktop(const QPoint& device) const {
  const QPoint inWindow = device - deviceCorner_;
  return logicalCorner_ + QPoint(qFloor(inWindow.x() / ratio_), qFloor(inWindow.y() / ratio_));
}

}  // namespace sonavel
