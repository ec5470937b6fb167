#include "ui/error_box.h"

#include <QMessageBox>
#include <exception>
#include <new>

#include "synthesis/error.h"
#include "ui/application_title.h"

namespace sonavel {

QString ErrorBoxText(const QString& message) {
  if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
  return message;
}

void ShowErrorBox(QWidget* parent, const QString& message) {
  QMessageBox box(QMessageBox::Critical, ApplicationTitle(), ErrorBoxText(message), QMessageBox::Ok,
                  parent);
  box.exec();
}

void ShowCurrentException(QWidget* parent) {
  QString message;
  try {
    throw;
  } catch (const std::bad_alloc&) {
    message = QStringLiteral("Out of memory");
  } catch (const std::exception& error) {
    message = QString::fromUtf8(error.what());
  } catch (...) {
    message = QStringLiteral("Unknown error");
  }
  ShowErrorBox(parent, message);
}

}  // namespace sonavel
