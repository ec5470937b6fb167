#pragma once

// How the toolkit's bridge names the window's objects on the desktop's
// accessibility bus: its connection, and a path for each object.

#include <QDBusConnection>
#include <QString>
#include <QVariant>

class QAccessibleInterface;

namespace sonavel {

// The bridge's connection to the accessibility bus, which it names so; a
// reader knows the program's objects by this connection's name.
QDBusConnection AccessibilityBus();

// The path under which the bridge serves every object.
extern const QString kAccessiblePaths;

// The path the bridge gives `node`: the application is the root, every other
// object is found by its unique id; null paths to nothing.
QString PathOf(QAccessibleInterface* node);
// An object as the bus names it to others: the connection's name and the path.
QVariant Reference(const QDBusConnection& bus, const QString& path);
// The object at `path`, or null.
QAccessibleInterface* InterfaceAt(const QString& path);

}  // namespace sonavel
