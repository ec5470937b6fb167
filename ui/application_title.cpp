/*
 * Holds one process-wide title, shared by the setter and the getter.
 */
#include "ui/application_title.h"

#include <QCoreApplication>

namespace sonavel {
namespace {

QString& StoredTitle() {
  static QString title;
  return title;
}

}  // namespace

QString ApplicationTitle() {
  const QString& title = StoredTitle();
  // Null, not empty, selects the fallback: a title set to "" stays blank.
  return title.isNull() ? QCoreApplication::applicationName() : title;
}

void SetApplicationTitle(const QString& title) {
  StoredTitle() = title;
}

}  // namespace sonavel
