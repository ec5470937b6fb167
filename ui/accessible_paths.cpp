#include "ui/accessible_paths.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusObjectPath>

namespace sonavel {
namespace {

const QString kRoot = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString kNull = QStringLiteral("/org/a11y/atspi/null");

}  // namespace

const QString kAccessiblePaths = QStringLiteral("/org/a11y/atspi/accessible");

QDBusConnection AccessibilityBus() {
  return QDBusConnection(QStringLiteral("a11y"));
}

QString PathOf(QAccessibleInterface* node) {
  if (node == nullptr) return kNull;
  if (node->role() == QAccessible::Application) return kRoot;
  return kAccessiblePaths + QLatin1Char('/') + QString::number(QAccessible::uniqueId(node));
}

QVariant Reference(const QDBusConnection& bus, const QString& path) {
  QDBusArgument reference;
  reference.beginStructure();
  reference << bus.baseService() << QDBusObjectPath(path);
  reference.endStructure();
  return QVariant::fromValue(reference);
}

QAccessibleInterface* InterfaceAt(const QString& path) {
  if (path == kRoot) return QAccessible::queryAccessibleInterface(qApp);
  const QString prefix = kAccessiblePaths + QLatin1Char('/');
  if (!path.startsWith(prefix)) return nullptr;
  bool number = false;
  const uint id = path.mid(prefix.size()).toUInt(&number);
  return number ? QAccessible::accessibleInterface(id) : nullptr;
}

}  // namespace sonavel
