#include "ui/screen_reader_events.h"

#include <QAccessible>
#include <QComboBox>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include "ui/accessible_paths.h"

namespace sonavel {
namespace {

const QString kObjectEvents = QStringLiteral("org.a11y.atspi.Event.Object");

// Sends one event of `source`, as the bridge sends its own (the application
// last).
bool Send(QAccessibleInterface* source, const QString& signal, const QString& kind, int detail1,
          const QVariant& data) {
  QDBusConnection bus = AccessibilityBus();
  if (!bus.isConnected()) return false;
  QDBusMessage message = QDBusMessage::createSignal(PathOf(source), kObjectEvents, signal);
  message << kind << detail1 << 0 << QVariant::fromValue(QDBusVariant(data))
          << Reference(bus, QStringLiteral("/org/a11y/atspi/accessible/root"));
  return bus.send(message);
}

// The entry a list shows, among the children of its drop-down.
QAccessibleInterface* EntryShown(QAccessibleInterface* list, int* index) {
  auto* combo = qobject_cast<QComboBox*>(list->object());
  if (combo == nullptr || combo->currentIndex() < 0 || list->childCount() < 1) return nullptr;
  QAccessibleInterface* dropDown = list->child(0);
  if (dropDown == nullptr) return nullptr;
  for (int i = 0; i < dropDown->childCount(); ++i) {
    QAccessibleInterface* entry = dropDown->child(i);
    QAccessibleTableCellInterface* cell = entry != nullptr ? entry->tableCellInterface() : nullptr;
    if (cell != nullptr && cell->rowIndex() == combo->currentIndex()) {
      *index = i;
      return entry;
    }
  }
  return nullptr;
}

QAccessible::UpdateHandler previousHandler = nullptr;
void Handle(QAccessibleEvent* event);

// What the bridge (or the handler before this one) does with `event`.
void PassOn(QAccessibleEvent* event) {
  QAccessible::installUpdateHandler(previousHandler);
  QAccessible::updateAccessibility(event);
  QAccessible::installUpdateHandler(&Handle);
}

void Handle(QAccessibleEvent* event) {
  QAccessibleInterface* source = event->accessibleInterface();
  if (source == nullptr || !source->isValid()) return PassOn(event);
  switch (event->type()) {
    case QAccessible::NameChanged:
      if (!Send(source, QStringLiteral("PropertyChange"), QStringLiteral("accessible-name"), 0,
                source->text(QAccessible::Name)))
        PassOn(event);
      return;
    case QAccessible::DescriptionChanged:
      if (!Send(source, QStringLiteral("PropertyChange"), QStringLiteral("accessible-description"),
                0, source->text(QAccessible::Description)))
        PassOn(event);
      return;
    case QAccessible::ValueChanged:
      PassOn(event);
      if (source->role() == QAccessible::ComboBox) {
        int index = 0;
        if (QAccessibleInterface* entry = EntryShown(source, &index)) {
          QDBusConnection bus = AccessibilityBus();
          Send(source, QStringLiteral("ActiveDescendantChanged"), QString(), index,
               Reference(bus, PathOf(entry)));
        }
      }
      return;
    default:
      return PassOn(event);
  }
}

}  // namespace

void InstallScreenReaderEvents() {
  static const bool installed = [] {
    previousHandler = QAccessible::installUpdateHandler(&Handle);
    return true;
  }();
  (void)installed;
}

}  // namespace sonavel
