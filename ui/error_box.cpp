#include "ui/error_box.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <exception>
#include <new>

#include "signal/error.h"
#include "ui/application_title.h"
#include "ui/key_repeats.h"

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

QString WrappableText(const QString& text, const QFontMetrics& metrics, int width) {
  // The box wraps its text between words only, so a word too wide for it (a
  // long path) gets a place to break between each of its characters.
  QString wrappable;
  QTextBoundaryFinder words(QTextBoundaryFinder::Line, text);
  qsizetype start = 0;
  while (start < text.size()) {
    qsizetype end = words.toNextBoundary();
    if (end < 0) end = text.size();
    const QString word = text.mid(start, end - start);
    if (metrics.horizontalAdvance(word) <= width) {
      wrappable += word;
    } else {
      QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, word);
      qsizetype from = 0;
      for (qsizetype to = letters.toNextBoundary(); to > 0; to = letters.toNextBoundary()) {
        wrappable += word.mid(from, to - from);
        if (to < word.size()) wrappable += kWrapHere;
        from = to;
      }
    }
    start = end;
  }
  return wrappable;
}

namespace {

// A key held down since before the box (Enter pressing On, say) repeats into
// the box: those repeats are no answer to a message not yet read.
class HeldKeysIgnored : public QObject {
 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    return repeats_.IsRepeat(*static_cast<QKeyEvent*>(event));
  }

 private:
  KeyRepeats repeats_;
};

}  // namespace

void ShowErrorBox(QWidget* parent, const QString& message) {
  HeldKeysIgnored heldKeys;
  QMessageBox box(QMessageBox::Critical, ApplicationTitle(), QString(), QMessageBox::Ok, parent);
  // The box grows to half the screen's width, 500 pixels at most, for a long
  // message; a word up to half as wide still goes whole onto a line of its own.
  const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
  const int wide = std::min(screen != nullptr ? screen->availableGeometry().width() / 2 : 500, 500);
  box.setText(WrappableText(ErrorBoxText(message), QFontMetrics(box.font()), wide / 2));
  box.installEventFilter(&heldKeys);
  for (QWidget* control : box.findChildren<QWidget*>()) control->installEventFilter(&heldKeys);
  // The user's answer (OK, Esc or the close box) is what ends the box. Work
  // done inside its event loop (the rules' ticks, a refilled list, the
  // window's own changes) may hide it meanwhile: it shows again. A box still
  // shown when its loop ends was ended by the program's end, and lets it end.
  do {
    box.exec();
  } while (box.clickedButton() == nullptr && !box.isVisible());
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
