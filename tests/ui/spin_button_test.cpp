/*
 * Tests a spin button bound to a line edit, without the generator window around it. Each test
 * builds its own BoundSpin, works it through Step, the arrows or the keyboard, and then reads the
 * field's text and the button's position. A step first emits changing, whose handler may forbid
 * it; only then is the new number written to the field, which reports it as an ordinary text
 * change. Tests that look at the focus need the parent shown and active first.
 */
#include "ui/spin_button.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWidget>
#include <string>
#include <vector>

namespace sonavel {
namespace {

// A field with its spin button, as the window places them.
struct BoundSpin {
  // The field and the spin button are children of this widget and are deleted with it, so the two
  // pointers below are valid only while the BoundSpin lives.
  QWidget parent;
  QLineEdit* field;
  SpinButton* spin;

  BoundSpin(int min, int max, int increment, int position, const QString& text) {
    field = new QLineEdit(text, &parent);
    field->setGeometry(12, 24, 49, 21);
    spin = new SpinButton(&parent, field, min, max, increment, position);
    spin->setGeometry(61, 24, 15, 21);
  }

  QToolButton* Arrow(Qt::ArrowType type) {
    // Finds an arrow by its type among the spin button's children; the result is null if there is
    // none, so callers that need a clear failure assert on it.
    for (QToolButton* button : spin->findChildren<QToolButton*>())
      if (button->arrowType() == type) return button;
    return nullptr;
  }
};

TEST(SpinButton, StepsFromTheTypedNumberOrItsOwnPositionAndStopsAtTheLimits) {
  const struct {
    const char* name;
    int min, max, increment, position;
    const char* text;
    int direction;
    const char* result;
  } cases[] = {
      {"frequency up", 10, 20000, 100, 1000, "1000", +1, "1100"},
      {"a typed number counts", 10, 20000, 100, 1000, "1234", +1, "1334"},
      {"typed with blanks", 10, 20000, 100, 1000, " 1234 ", -1, "1134"},
      {"typed beyond the limit", 10, 20000, 100, 1000, "21000", +1, "1100"},
      {"letters", 10, 20000, 100, 1000, "abc", -1, "900"},
      {"empty", 10, 20000, 100, 1000, "", +1, "1100"},
      {"hexadecimal is no number here", 10, 20000, 100, 1000, "$10", +1, "1100"},
      {"stops at the maximum", 10, 20000, 100, 1000, "19950", +1, "20000"},
      {"stays at the maximum", 10, 20000, 100, 1000, "20000", +1, "20000"},
      {"stops at the minimum", 10, 20000, 100, 1000, "50", -1, "10"},
      {"stays at the minimum", 10, 20000, 100, 1000, "10", -1, "10"},
      {"amplitude up at 0", -100, 0, 1, 0, "0", +1, "0"},
      {"amplitude down", -100, 0, 1, 0, "-5", -1, "-6"},
      {"amplitude with plus", -100, 0, 1, -50, "+0", -1, "-1"},
      {"amplitude at the bottom", -100, 0, 1, 0, "-100", -1, "-100"},
      {"duration typed 9", 1, 5, 1, 3, "9", +1, "4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BoundSpin bound(c.min, c.max, c.increment, c.position, QString::fromLatin1(c.text));
    bound.spin->Step(c.direction);
    EXPECT_EQ(bound.field->text(), QString::fromLatin1(c.result));
    // The position must follow the number written, since it is the starting point when the next
    // text cannot be used.
    EXPECT_EQ(bound.spin->Position(), bound.field->text().toInt());
  }
}

TEST(SpinButton, ArrowsAndArrowKeysStepOnceEach) {
  BoundSpin bound(10, 20000, 100, 1000, QStringLiteral("1000"));
  QToolButton* up = bound.Arrow(Qt::UpArrow);
  QToolButton* down = bound.Arrow(Qt::DownArrow);
  ASSERT_NE(up, nullptr);
  ASSERT_NE(down, nullptr);
  EXPECT_TRUE(up->autoRepeat());

  QTest::mouseClick(up, Qt::LeftButton);
  EXPECT_EQ(bound.field->text(), QStringLiteral("1100"));
  QTest::mouseClick(down, Qt::LeftButton);
  QTest::mouseClick(down, Qt::LeftButton);
  EXPECT_EQ(bound.field->text(), QStringLiteral("900"));
  // The key goes to the field, which has to pass the up and down keys on to its spin button.
  QTest::keyClick(bound.field, Qt::Key_Up);
  EXPECT_EQ(bound.field->text(), QStringLiteral("1000"));
  QTest::keyClick(bound.field, Qt::Key_Down);
  EXPECT_EQ(bound.field->text(), QStringLiteral("900"));
  // Other keys still reach the field.
  QTest::keyClick(bound.field, Qt::Key_5);
  EXPECT_EQ(bound.field->text(), QStringLiteral("9005"));
}

TEST(SpinButton, ChangingComesFirstAndTheWriteIsATextChange) {
  BoundSpin bound(10, 20000, 100, 1000, QStringLiteral("1000"));
  std::vector<std::string> events;
  QObject::connect(bound.spin, &SpinButton::changing, [&](bool* allowChange) {
    EXPECT_TRUE(*allowChange);
    // The handler records the field's text at the moment of the signal, so "changing with 1000"
    // shows that nothing has been written yet.
    events.push_back("changing with " + bound.field->text().toStdString());
  });
  QObject::connect(bound.field, &QLineEdit::textChanged,
                   [&](const QString& text) { events.push_back("text " + text.toStdString()); });
  bound.spin->Step(+1);
  EXPECT_EQ(events, (std::vector<std::string>{"changing with 1000", "text 1100"}));

  // Even at a limit the handler runs first.
  events.clear();
  bound.field->setText(QStringLiteral("20000"));
  // Setting the text has itself recorded a text event, which would otherwise stand at the front in
  // place of the one from changing.
  events.clear();
  bound.spin->Step(+1);
  EXPECT_EQ(events.front(), "changing with 20000");
}

TEST(SpinButton, AHandlerCanForbidTheStep) {
  BoundSpin bound(10, 20000, 100, 1000, QStringLiteral("1000"));
  QObject::connect(bound.spin, &SpinButton::changing,
                   [](bool* allowChange) { *allowChange = false; });
  QSignalSpy changes(bound.field, &QLineEdit::textChanged);
  bound.spin->Step(+1);
  EXPECT_EQ(bound.field->text(), QStringLiteral("1000"));
  EXPECT_EQ(changes.count(), 0);
  // A forbidden step must leave the position alone too, or a later step from unreadable text would
  // start from the wrong number.
  EXPECT_EQ(bound.spin->Position(), 1000);
}

TEST(SpinButton, NeverTakesTheFocus) {
  // Stepping by mouse is no leave of the field, and the arrows are not on the
  // tab chain.
  BoundSpin bound(10, 20000, 100, 1000, QStringLiteral("1000"));
  // Gives Tab a place to go: if an arrow were on the tab chain, the focus would stop there before
  // reaching this field.
  auto* next = new QLineEdit(&bound.parent);
  next->setGeometry(12, 60, 49, 21);
  bound.parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&bound.parent));
  bound.field->setFocus();
  QTest::mouseClick(bound.Arrow(Qt::UpArrow), Qt::LeftButton);
  EXPECT_EQ(bound.field->text(), QStringLiteral("1100"));
  EXPECT_EQ(QApplication::focusWidget(), bound.field);
  QTest::keyClick(bound.field, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), next);
  EXPECT_EQ(bound.spin->cursor().shape(), Qt::PointingHandCursor);
}

}  // namespace
}  // namespace sonavel
