#include "ui/error_box.h"

#include <QMessageBox>
#include <exception>
#include <new>

#include "synthesis/error.h"
#include "ui/application_title.h"

namespace sonavel {

QString ErrorBoxText(const QString& message) {
  QString text = message;
  // A control character pasted into a field shows there as a blank; the box
  // shows it the same way rather than as a missing-glyph box.
  for (QChar& c : text) {
    if (c.unicode() < 0x20 && c != QLatin1Char('\t')) c = QLatin1Char(' ');
  }
  if (!text.isEmpty() && text.back() > QLatin1Char('.')) text += QLatin1Char('.');
  return text;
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
  } catch (const Error& error) {
    message =
        QString::fromUtf8(error.Message().data(), static_cast<qsizetype>(error.Message().size()));
  } catch (const std::exception& error) {
    message = QString::fromUtf8(error.what());
  } catch (...) {
    message = QStringLiteral("Unknown error");
  }
  ShowErrorBox(parent, message);
}

}  // namespace sonavel
