#include "ui/desktop_places.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "ui/accessible_paths.h"
#include "ui/desktop_pixels.h"

namespace sonavel {
namespace {

const QString kComponent = QStringLiteral("org.a11y.atspi.Component");
const QString kText = QStringLiteral("org.a11y.atspi.Text");

// How a place is counted: from the screen's corner, the window's, the parent's.
enum Origin : uint { kScreen = 0, kWindow = 1, kParent = 2 };

// The window `node` is in: the one of its parents (or itself) that the
// application holds. Null for the application.
QAccessibleInterface* WindowOf(QAccessibleInterface* node) {
  for (int depth = 0; node != nullptr && depth < 64; ++depth) {
    QAccessibleInterface* parent = node->parent();
    if (node->role() == QAccessible::Application) return nullptr;
    if (parent == nullptr || parent->role() == QAccessible::Application) return node;
    node = parent;
  }
  return nullptr;
}

// The corner places are counted from, in device pixels on the screen.
QPoint CornerOf(QAccessibleInterface* node, uint origin) {
  QAccessibleInterface* from = origin == kWindow   ? WindowOf(node)
                               : origin == kParent ? node->parent()
                                                   : nullptr;
  if (from == nullptr || from->role() == QAccessible::Application) return {};
  return DesktopScale::Of(from).ToDesktop(from->rect()).topLeft();
}

// A place the toolkit gives (on the screen, in its pixels) as the desktop
// counts it from `origin`. Nothing stays nothing.
QRect Told(QAccessibleInterface* node, const QRect& logical, uint origin) {
  if (logical.isNull()) return {};
  return DesktopScale::Of(node).ToDesktop(logical).translated(-CornerOf(node, origin));
}

// A point the desktop gives, counted from `origin`, in the toolkit's pixels
// on the screen.
QPoint Asked(QAccessibleInterface* node, int x, int y, uint origin) {
  return DesktopScale::Of(node).FromDesktop(QPoint(x, y) + CornerOf(node, origin));
}

// The child of `parent` shown at `at` (in the toolkit's pixels on the
// screen): the topmost, as the window draws them, the last child over the
// ones before (the On button over the pages, say).
QAccessibleInterface* ShownChildAt(QAccessibleInterface* parent, const QPoint& at) {
  for (int i = parent->childCount() - 1; i >= 0; --i) {
    QAccessibleInterface* child = parent->child(i);
    if (child == nullptr || child == parent || !child->isValid()) continue;
    const QAccessible::State state = child->state();
    if (state.invisible || state.offscreen) continue;
    if (child->rect().contains(at)) return child;
  }
  return nullptr;
}

// Whether `popup` opened from `node` (or from one of its children): by the
// widgets, as a list's drop-down, or by the objects, as a menu from its item
// in the menu bar.
bool OpenedFrom(QAccessibleInterface* node, QWidget* open, QAccessibleInterface* popup) {
  if (node->role() == QAccessible::Application) return true;
  if (auto* widget = qobject_cast<QWidget*>(node->object())) {
    for (QWidget* up = open; up != nullptr; up = up->parentWidget())
      if (up == widget) return true;
  }
  for (QAccessibleInterface* up = popup->parent(); up != nullptr; up = up->parent()) {
    if (up == node) return true;
    if (up->role() == QAccessible::Application) break;
  }
  return false;
}

// The menu or drop-down list open over `node` at `at`, if there is one: it
// shows over everything, though it hangs from its menu or list, which may
// lie elsewhere.
QAccessibleInterface* OpenPopupAt(QAccessibleInterface* node, const QPoint& at) {
  QWidget* open = QApplication::activePopupWidget();
  if (open == nullptr || !open->isVisible()) return nullptr;
  QAccessibleInterface* popup = QAccessible::queryAccessibleInterface(open);
  if (popup == nullptr || !popup->rect().contains(at)) return nullptr;
  return OpenedFrom(node, open, popup) ? popup : nullptr;
}

void Reply(const QDBusConnection& bus, const QDBusMessage& message, const QVariantList& values) {
  bus.send(message.createReply(values));
}
void ReplyBox(const QDBusConnection& bus, const QDBusMessage& message, const QRect& box) {
  Reply(bus, message, {box.x(), box.y(), box.width(), box.height()});
}

bool AnswerComponent(QAccessibleInterface* node, const QDBusMessage& message,
                     const QDBusConnection& bus) {
  const QVariantList in = message.arguments();
  const QString& member = message.member();
  if (member == QLatin1String("GetSize")) {
    const QRect box = Told(node, node->rect(), kScreen);
    Reply(bus, message, {box.width(), box.height()});
    return true;
  }
  if (member == QLatin1String("GetExtents") || member == QLatin1String("GetPosition")) {
    if (in.size() != 1) return false;
    const uint origin = in[0].toUInt();
    if (origin > kParent) return false;
    const QRect box = Told(node, node->rect(), origin);
    if (member == QLatin1String("GetPosition"))
      Reply(bus, message, {box.x(), box.y()});
    else
      Reply(bus, message, {QVariant::fromValue(box)});
    return true;
  }
  if (member == QLatin1String("Contains") || member == QLatin1String("GetAccessibleAtPoint")) {
    if (in.size() != 3) return false;
    const uint origin = in[2].toUInt();
    if (origin > kParent) return false;
    if (member == QLatin1String("Contains")) {
      const QRect box = Told(node, node->rect(), origin);
      Reply(bus, message, {box.contains(in[0].toInt(), in[1].toInt())});
      return true;
    }
    const QPoint at = Asked(node, in[0].toInt(), in[1].toInt(), origin);
    QAccessibleInterface* found = OpenPopupAt(node, at);
    QAccessibleInterface* child = ShownChildAt(found != nullptr ? found : node, at);
    for (int depth = 0; child != nullptr && depth < 64; ++depth) {
      found = child;
      child = ShownChildAt(found, at);
    }
    Reply(bus, message, {Reference(bus, PathOf(found))});
    return true;
  }
  return false;
}

bool AnswerText(QAccessibleInterface* node, const QDBusMessage& message,
                const QDBusConnection& bus) {
  QAccessibleTextInterface* text = node->textInterface();
  if (text == nullptr) return false;
  const QVariantList in = message.arguments();
  const QString& member = message.member();
  if (member == QLatin1String("GetCharacterExtents")) {
    if (in.size() != 2 || in[1].toUInt() > kParent) return false;
    ReplyBox(bus, message, Told(node, text->characterRect(in[0].toInt()), in[1].toUInt()));
    return true;
  }
  if (member == QLatin1String("GetRangeExtents")) {
    if (in.size() != 3 || in[2].toUInt() > kParent) return false;
    const int count = text->characterCount();
    int start = in[0].toInt();
    int end = in[1].toInt();
    if (end < 0 || end > count) end = count;
    if (start < 0) start = 0;
    QRect range;
    for (int offset = start; offset < end; ++offset) range |= text->characterRect(offset);
    ReplyBox(bus, message, Told(node, range, in[2].toUInt()));
    return true;
  }
  if (member == QLatin1String("GetOffsetAtPoint")) {
    if (in.size() != 3 || in[2].toUInt() > kParent) return false;
    Reply(bus, message,
          {text->offsetAtPoint(Asked(node, in[0].toInt(), in[1].toInt(), in[2].toUInt()))});
    return true;
  }
  return false;
}

// Stands at the bridge's paths: answers the questions of places, and hands
// every other message to the bridge.
class DesktopPlaces : public QDBusVirtualObject {
 public:
  explicit DesktopPlaces(QDBusVirtualObject* bridge)
      : QDBusVirtualObject(bridge), bridge_(bridge) {}

  QDBusVirtualObject* Bridge() const { return bridge_; }

  QString introspect(const QString& path) const override {
    return bridge_ != nullptr ? bridge_->introspect(path) : QString();
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
    if (bridge_ == nullptr) return false;
    if (message.type() == QDBusMessage::MethodCallMessage) {
      QAccessibleInterface* node = InterfaceAt(message.path());
      if (node != nullptr && node->isValid()) {
        if (message.interface() == kComponent && AnswerComponent(node, message, bus)) return true;
        if (message.interface() == kText && AnswerText(node, message, bus)) return true;
      }
    }
    return bridge_->handleMessage(message, bus);
  }

 private:
  QPointer<QDBusVirtualObject> bridge_;
};

// Takes the bridge's place at its paths, once it has registered there.
void TakeThePaths() {
  QDBusConnection bus = AccessibilityBus();
  if (!bus.isConnected()) return;
  auto* bridge = qobject_cast<QDBusVirtualObject*>(bus.objectRegisteredAt(kAccessiblePaths));
  if (bridge == nullptr || dynamic_cast<DesktopPlaces*>(bridge) != nullptr) return;
  bus.unregisterObject(kAccessiblePaths, QDBusConnection::UnregisterTree);
  auto* places = new DesktopPlaces(bridge);
  if (!bus.registerVirtualObject(kAccessiblePaths, places, QDBusConnection::SubPath)) {
    delete places;
    bus.registerVirtualObject(kAccessiblePaths, bridge, QDBusConnection::SubPath);
  }
}

// The bridge registers its paths right after it turns accessibility on, in
// the same turn of the event loop: the paths are taken in the next, before
// any reader can have asked. The watch lives as long as the application.
class BridgeWatch : public QObject, public QAccessible::ActivationObserver {
 public:
  explicit BridgeWatch(QObject* application) : QObject(application) {
    setObjectName(QString::fromLatin1(kName));
    QAccessible::installActivationObserver(this);
  }
  ~BridgeWatch() override { QAccessible::removeActivationObserver(this); }

  void accessibilityActiveChanged(bool active) override {
    if (active) QTimer::singleShot(0, qApp, &TakeThePaths);
  }

  static constexpr const char* kName = "sonavel-accessibility-bridge-watch";
};

}  // namespace

void InstallDesktopPlaces() {
  if (qApp->findChild<QObject*>(QString::fromLatin1(BridgeWatch::kName),
                                Qt::FindDirectChildrenOnly) == nullptr)
    new BridgeWatch(qApp);
  TakeThePaths();
}

}  // namespace sonavel
