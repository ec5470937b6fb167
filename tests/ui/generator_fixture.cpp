#include "generator_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <utility>

#include "signal/generate_signal.h"
#include "tests/support/samples.h"
#include "ui/spin_button.h"

namespace sonavel::test {

void GeneratorTest::SetUp() {
  window_ = std::make_unique<TGenerator>();
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get())) << "the window did not become active";
}

void GeneratorTest::TearDown() {
  // Closing stops whatever still plays.
  window_->close();
  window_.reset();
}

void GeneratorTest::Click(QWidget* widget) {
  QTest::mouseClick(widget, Qt::LeftButton);
}

void GeneratorTest::ClickAt(QWidget* widget, QPoint at) {
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
}

void GeneratorTest::ClickTab(int index) {
  QTabBar* tabs = Window().SignalType->tabBar();
  ClickAt(tabs, tabs->tabRect(index).center());
}

void GeneratorTest::ClickArrow(SpinButton* spin, Qt::ArrowType arrow) {
  for (QToolButton* button : spin->findChildren<QToolButton*>()) {
    if (button->arrowType() == arrow) {
      Click(button);
      return;
    }
  }
  ADD_FAILURE() << "no such arrow";
}

void GeneratorTest::TypeInto(QLineEdit* field, const QString& text) {
  Click(field);
  field->selectAll();
  if (text.isEmpty())
    QTest::keyClick(field, Qt::Key_Delete);
  else
    QTest::keyClicks(field, text);
}

void GeneratorTest::PressTab(QWidget* widget) {
  QTest::keyClick(widget, Qt::Key_Tab);
}

void GeneratorTest::ShowPage(int index) {
  Window().OnButton->setFocus();
  Window().SignalType->setCurrentIndex(index);
}

void GeneratorTest::StartLooped() {
  ASSERT_TRUE(Window().Loop->isChecked());
  Click(Window().OnButton);
  ASSERT_TRUE(Window().Playing());
  ASSERT_EQ(Window().OnButton->text(), QStringLiteral("Off"));
}

void GeneratorTest::ExpectIdle(TGenerator& window) {
  EXPECT_FALSE(window.Playing());
  EXPECT_EQ(window.OnButton->text(), QStringLiteral("On"));
  EXPECT_TRUE(window.OnButton->isEnabled());
  EXPECT_TRUE(window.WaveDevice->isEnabled());
}

std::vector<std::int16_t> GeneratorTest::ToneOf(const SignalDefinition& parameters) {
  SignalBuffer buffer;
  GenerateSignal(parameters, buffer);
  return SamplesOf(buffer.Data(), buffer.Size());
}

void GeneratorTest::After(int ms, std::function<void()> action) {
  QTimer::singleShot(ms, std::move(action));
}

}  // namespace sonavel::test
