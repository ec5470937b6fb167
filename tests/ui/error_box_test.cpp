#include "ui/error_box.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "dialog_driver.h"
#include "signal/error.h"

namespace sonavel {
namespace {

TEST(ErrorBoxText, AppendsAFullStopAfterACharacterSortingAfterIt) {
  // The last character decides by its code: '/' (0x2F) and '7' (0x37) lie above '.' (0x2E) and get
  // a stop, while ',' (0x2C), '-' (0x2D), ')' (0x29) and a blank (0x20) do not. An empty message
  // stays empty.
  const struct {
    const char* message;
    const char* shown;
  } cases[] = {
      {"'abc' is not a valid integer value", "'abc' is not a valid integer value."},
      {"Floating point overflow", "Floating point overflow."},
      {"Cannot create file /tmp/x/", "Cannot create file /tmp/x/."},  // '/' sorts after '.'
      {"Cannot create file 7", "Cannot create file 7."},
      {"Ends with a stop.", "Ends with a stop."},
      {"Ends with a comma,", "Ends with a comma,"},
      {"Ends with a bracket)", "Ends with a bracket)"},
      {"Ends with a blank ", "Ends with a blank "},
      {"Ends with a minus -", "Ends with a minus -"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(ErrorBoxText(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown));
  }
  // A letter outside ASCII, here U+00E4, also sorts after the stop and gets one.
  EXPECT_EQ(ErrorBoxText(QString::fromUtf8("Datei \xc3\xa4")),
            QString::fromUtf8("Datei \xc3\xa4."));
}

// A field shows a control character as a blank (a tab stays a tab); the box
// shows the text the same way, NUL included, and all of it.
TEST(ErrorBoxText, ShowsControlCharactersAsTheFieldDoes) {
  // The length is passed because the conversion would otherwise end at the NUL. The literal is
  // split so that the digit after \0 is not read as part of the octal escape.
  const QString typed = QString::fromUtf8(
      "1\0"
      "2\x01\r\n\x1f\t3",
      9);
  QLineEdit field(typed);
  ASSERT_EQ(field.text().size(), 9);
  const QString message =
      QStringLiteral("'") + typed + QStringLiteral("' is not a valid integer value");
  EXPECT_EQ(ErrorBoxText(message), QStringLiteral("'") + field.displayText() +
                                       QStringLiteral("' is not a valid integer value."));
  // The check above only says that box and field agree; this one pins the result. The NUL becomes
  // one blank, the four characters 0x01, CR, LF and 0x1F become four, and the tab stays, so the
  // length is still 9.
  EXPECT_EQ(field.displayText(), QStringLiteral("1 2    \t3"));
}

TEST(ShowErrorBox, ShowsTheTitleTheErrorIconOkAndTheMessage) {
  test::MessageBoxCatcher boxes;
  ShowErrorBox(nullptr, QStringLiteral("'abc' is not a valid integer value"));
  ASSERT_EQ(boxes.Seen().size(), 1u);
  const test::SeenBox& box = boxes.Seen()[0];
  EXPECT_EQ(box.title, QStringLiteral("Sonavel "));
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  EXPECT_EQ(box.text, QStringLiteral("'abc' is not a valid integer value."));
}

// A message with a long path wraps inside the box, which stays within the
// screen: every character of it shows.
TEST(ShowErrorBox, WrapsALongFileNameSoTheWholeMessageShows) {
  const QString message = QStringLiteral("Cannot create file /tmp/qt-AbCdEf/") +
                          QString(296, QLatin1Char('a')) + QStringLiteral(".pcm");
  bool inspected = false;
  test::DialogDriver driver([&](QWidget* dialog) {
    auto* box = qobject_cast<QMessageBox*>(dialog);
    ASSERT_NE(box, nullptr);
    inspected = true;
    EXPECT_EQ(QString(box->text()).remove(kWrapHere), message + QLatin1Char('.'));
    EXPECT_LE(box->width(), box->screen()->availableGeometry().width());
    const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(box->rect().contains(QRect(label->mapTo(box, QPoint(0, 0)), label->size())));
    // Laid out as the label lays it out, the text fits the label.
    const QRect text = label->fontMetrics().boundingRect(
        QRect(0, 0, label->width(), 100000), Qt::TextWordWrap | label->alignment(), label->text());
    EXPECT_LE(text.width(), label->width()) << "the text runs off the box";
    EXPECT_LE(text.height(), label->height()) << "lines of the text are hidden";
    EXPECT_GE(text.height(), 3 * label->fontMetrics().lineSpacing()) << "not wrapped";
    box->button(QMessageBox::Ok)->click();
  });
  ShowErrorBox(nullptr, message);
  EXPECT_TRUE(inspected);
}

// Work done inside the box's event loop (a tick of the rules, say) that hides
// it does not end it: it shows again, and only the user's answer ends it.
TEST(ShowErrorBox, StaysUntilTheUserAnswersWhateverHidesItMeanwhile) {
  const struct {
    const char* way;
    std::function<void(QMessageBox&)> hide;
  } ways[] = {
      {"hide", [](QMessageBox& box) { box.hide(); }},
      {"setVisible", [](QMessageBox& box) { box.setVisible(false); }},
      {"done", [](QMessageBox& box) { box.done(QMessageBox::Ok); }},
      {"reject", [](QMessageBox& box) { box.reject(); }},
      {"accept", [](QMessageBox& box) { box.accept(); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    int shown = 0;
    bool wasShown = false;
    bool answered = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      const bool showing = box != nullptr && box->isVisible();
      if (showing && !wasShown) ++shown;
      wasShown = showing;
      if (!showing) return;
      if (shown == 1) {
        way.hide(*box);
        wasShown = box->isVisible();
      } else if (!answered) {
        answered = true;
        box->button(QMessageBox::Ok)->click();
      }
    });
    poll.start();
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] {
      ADD_FAILURE() << "the box came back no more";
      if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    limit.start(30000);
    ShowErrorBox(nullptr, QStringLiteral("The sound stopped: the sound server went away."));
    EXPECT_EQ(shown, 2) << "the box ended without the user's answer";
    EXPECT_TRUE(answered);
  }
}

// The repeats of a key held since before the box (Enter that pressed On) do
// not answer it, whichever key and wherever in the box they land; the key
// pressed anew does.
TEST(ShowErrorBox, TakesNoAnswerFromAHeldKeysRepeats) {
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Escape}) {
    SCOPED_TRACE(key);
    bool stayed = false;
    test::DialogDriver driver([&](QWidget* dialog) {
      auto* box = qobject_cast<QMessageBox*>(dialog);
      ASSERT_NE(box, nullptr);
      quint64 time = 1000;
      for (QWidget* target : {static_cast<QWidget*>(box->button(QMessageBox::Ok)), dialog}) {
        // Flagged as repeats, and a release and press of one time stamp that
        // the toolkit read apart, unflagged.
        for (const bool flagged : {true, false}) {
          time += 40;
          for (const QEvent::Type type : {QEvent::KeyRelease, QEvent::KeyPress}) {
            QKeyEvent repeat(type, key, Qt::NoModifier, QString(), flagged);
            repeat.setTimestamp(time);
            QApplication::sendEvent(target, &repeat);
          }
        }
      }
      QApplication::processEvents();
      stayed = box->isVisible() && box->clickedButton() == nullptr;
      QTest::keyClick(box->button(QMessageBox::Ok), key);
    });
    ShowErrorBox(nullptr, QStringLiteral("No sound output: the sound server is not running"));
    EXPECT_TRUE(stayed) << "a repeat answered the box";
    EXPECT_FALSE(driver.LeftOpen()) << "the key pressed anew did not answer it";
  }
}

// Esc and the close box are the user's answers too.
TEST(ShowErrorBox, EndsByEscOrItsCloseBox) {
  for (const bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "Esc" : "close box");
    int handled = 0;
    test::DialogDriver driver([&](QWidget* dialog) {
      ++handled;
      if (escape)
        QTest::keyClick(dialog, Qt::Key_Escape);
      else
        dialog->close();
    });
    ShowErrorBox(nullptr, QStringLiteral("No sound output: the sound server is not running"));
    EXPECT_EQ(handled, 1);
    EXPECT_FALSE(driver.LeftOpen());
  }
}

// Only a word too wide gets the marks, and only between whole characters.
TEST(WrappableText, BreaksOnlyWordsTooWideBetweenCharacters) {
  // Braces are needed: with parentheses this line would declare a function.
  const QFontMetrics metrics{QFont()};
  // The first letter is two code units, e and a combining accent, which must stay together.
  const QString wide = QStringLiteral("e\u0301") + QString(99, QLatin1Char('x'));  // é decomposed
  const QString text = QStringLiteral("Cannot create file /a/") + wide + QStringLiteral(".");
  // At a quarter of its own width the long word has to be broken, while the short words before it
  // fit and stay unmarked.
  const QString wrappable = WrappableText(text, metrics, metrics.horizontalAdvance(wide) / 4);
  EXPECT_EQ(QString(wrappable).remove(kWrapHere), text);
  EXPECT_TRUE(wrappable.startsWith(QStringLiteral("Cannot create file ")));
  EXPECT_TRUE(wrappable.contains(QStringLiteral("e\u0301") + kWrapHere + QLatin1Char('x')))
      << "the accent is parted from its letter";
  // With room for the whole text no word is too wide, so it comes back without marks.
  EXPECT_EQ(WrappableText(text, metrics, metrics.horizontalAdvance(text)), text);
}

TEST(ShowCurrentException, ShowsTheMessageOfWhateverWasThrown) {
  // Each call has its own catcher, so only boxes of this one throw count. Anything but exactly one
  // box yields a placeholder text, which fails the comparison.
  const auto shown = [](auto&& thrower) {
    test::MessageBoxCatcher boxes;
    try {
      thrower();
    } catch (...) {
      // Takes no exception argument, so it has to be called while the handler is active.
      ShowCurrentException(nullptr);
    }
    return boxes.Seen().size() == 1 ? boxes.Seen()[0].text : QStringLiteral("<no single box>");
  };
  EXPECT_EQ(shown([] { throw Error(kStreamWriteError); }), QStringLiteral("Stream write error."));
  EXPECT_EQ(shown([] { throw std::runtime_error("Broken"); }), QStringLiteral("Broken."));
  EXPECT_EQ(shown([] { throw std::bad_alloc(); }), QStringLiteral("Out of memory."));
  // An int has no message to read, so a fixed text is shown.
  EXPECT_EQ(shown([] { throw 7; }), QStringLiteral("Unknown error."));
  // The whole message, past a NUL.
  static constexpr char kWithNul[] =
      "'12\0"
      "34' is not a valid integer value";
  // sizeof minus 1 drops only the terminating NUL; built from the bare pointer, the string would
  // end after '12.
  EXPECT_EQ(shown([] { throw Error(std::string(kWithNul, sizeof kWithNul - 1)); }),
            QStringLiteral("'12 34' is not a valid integer value."));
}

}  // namespace
}  // namespace sonavel
