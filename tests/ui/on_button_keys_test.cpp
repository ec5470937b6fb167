// The keys that press the focused On/Off button: Space, and Enter as a
// desktop user expects of a focused button.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>

#include "generator_fixture.h"
#include "ui/unit1.h"

namespace sonavel::test {
namespace {

using OnButtonKeysTest = GeneratorTest;

TEST_F(OnButtonKeysTest, EnterOnTheFocusedButtonPressesIt) {
  TGenerator& w = Window();
  ASSERT_EQ(QApplication::focusWidget(), w.OnButton);
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "keypad Enter");
    const Qt::KeyboardModifiers modifiers =
        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(w.OnButton, key, modifiers);
    EXPECT_TRUE(w.Playing());
    EXPECT_EQ(w.OnButton->text(), QStringLiteral("Off"));
    // A held key repeats: the button is not pressed again for each repeat.
    QKeyEvent repeat(QEvent::KeyPress, key, modifiers, QString(), true);
    QApplication::sendEvent(w.OnButton, &repeat);
    EXPECT_TRUE(w.Playing());
    // Nor for a repeat the toolkit left unflagged: a release and a press of
    // one time stamp, as the X server repeats a key.
    for (const QEvent::Type type : {QEvent::KeyRelease, QEvent::KeyPress}) {
      QKeyEvent unflagged(type, key, modifiers);
      unflagged.setTimestamp(5000);
      QApplication::sendEvent(w.OnButton, &unflagged);
    }
    EXPECT_TRUE(w.Playing()) << "an unflagged repeat pressed the button again";
    QTest::keyClick(w.OnButton, key, modifiers);
    ExpectIdle();
  }
  // With Ctrl it is no press of the button.
  QTest::keyClick(w.OnButton, Qt::Key_Return, Qt::ControlModifier);
  ExpectIdle();
  // Space as before.
  QTest::keyClick(w.OnButton, Qt::Key_Space);
  EXPECT_TRUE(w.Playing());
  QTest::keyClick(w.OnButton, Qt::Key_Space);
  ExpectIdle();
}

}  // namespace
}  // namespace sonavel::test
