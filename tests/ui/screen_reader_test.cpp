// The generator window as a screen reader reads it, through the interface the
// desktop's accessibility bridge reads (QAccessible). What reaches the desktop
// is read over AT-SPI, from the real program, in tests/app.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <tuple>

#include "generator_fixture.h"
#include "ui/spin_button.h"

namespace sonavel::test {
namespace {

using ScreenReaderTest = GeneratorTest;

QAccessibleInterface* Read(QObject* object) {
  return QAccessible::queryAccessibleInterface(object);
}

std::string Name(QAccessibleInterface* node) {
  return node->text(QAccessible::Name).toStdString();
}

// The tree below `node`, one line a node, as a screen reader walks it:
// role, name, value and description, invisible nodes left out.
void List(QAccessibleInterface* node, int depth, std::string& out) {
  if (node->state().invisible) return;
  const char* role = QMetaEnum::fromType<QAccessible::Role>().valueToKey(node->role());
  out += std::string(2 * depth, ' ') + (role ? role : "?") + " \"" + Name(node) + "\"";
  if (const QString value = node->text(QAccessible::Value); !value.isEmpty())
    out += " value \"" + value.toStdString() + "\"";
  if (const QString description = node->text(QAccessible::Description); !description.isEmpty())
    out += " (" + description.toStdString() + ")";
  out += "\n";
  for (int i = 0; i < node->childCount(); ++i) List(node->child(i), depth + 1, out);
}

TEST_F(ScreenReaderTest, EveryFieldListSpinButtonAndButtonIsNamedAfterItsLabel) {
  TGenerator& w = Window();
  const struct {
    QWidget* control;
    QAccessible::Role role;
    const char* name;
  } controls[] = {
      {w.fEdit, QAccessible::EditableText, "Frequency"},
      {w.fInit, QAccessible::EditableText, "Initial Frequency"},
      {w.fFinal, QAccessible::EditableText, "Final Frequency"},
      {w.Duration, QAccessible::EditableText, "Duration"},
      {w.Amplitude, QAccessible::EditableText, "Amplitude"},
      {w.WaveForm, QAccessible::ComboBox, "Wave Form"},
      {w.WaveDevice, QAccessible::ComboBox, "Wave Device"},
      {w.Channel, QAccessible::ComboBox, "Channel"},
      {w.UpDown2, QAccessible::SpinBox, "Frequency"},
      {w.UpDown3, QAccessible::SpinBox, "Initial Frequency"},
      {w.UpDown4, QAccessible::SpinBox, "Final Frequency"},
      {w.UpDown5, QAccessible::SpinBox, "Duration"},
      {w.UpDown1, QAccessible::SpinBox, "Amplitude"},
      {w.Loop, QAccessible::CheckBox, "Loop"},
      {w.Logarithmic, QAccessible::CheckBox, "Logarithmic"},
      {w.OnButton, QAccessible::Button, "On"},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.control->objectName().toStdString());
    QAccessibleInterface* node = Read(c.control);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), c.role);
    EXPECT_EQ(Name(node), c.name);
  }
  // The lists' values are what they show.
  EXPECT_EQ(Read(w.WaveForm)->text(QAccessible::Value), QStringLiteral("Sine"));
  w.WaveForm->setCurrentIndex(2);
  EXPECT_EQ(Read(w.WaveForm)->text(QAccessible::Value), QStringLiteral("Triangular"));
  EXPECT_EQ(Name(Read(w.WaveForm)), "Wave Form");
  w.Channel->setCurrentIndex(2);
  EXPECT_EQ(Read(w.Channel)->text(QAccessible::Value), QStringLiteral("Right"));
  EXPECT_EQ(Name(Read(w.Channel)), "Channel");

  // The button is named by its caption as it changes.
  StartLooped();
  EXPECT_EQ(Name(Read(w.OnButton)), "Off");
}

// Each list tells the entry it shows as its text and as the one selected
// entry of its drop-down.
TEST_F(ScreenReaderTest, ListsTellTheEntryTheyShowAsTextAndSelectedEntry) {
  TGenerator& w = Window();
  // As with a screen reader on the bus: changes are announced, so the
  // toolkit keeps its interfaces of the entries up to date.
  QAccessible::setActive(true);
  const std::unique_ptr<void, void (*)(void*)> inactiveAfter(
      &w, [](void*) { QAccessible::setActive(false); });
  const auto told = [](QComboBox* list) {
    QAccessibleInterface* node = Read(list);
    QAccessibleTextInterface* text = node->textInterface();
    if (text == nullptr) return std::string("<no text>");
    QStringList selected;
    QAccessibleInterface* dropDown = node->child(0);
    for (int i = 0; i < dropDown->childCount(); ++i) {
      if (dropDown->child(i)->state().selected)
        selected << dropDown->child(i)->text(QAccessible::Name);
    }
    return (text->text(0, text->characterCount()) + QStringLiteral(" / ") + selected.join(','))
        .toStdString();
  };
  EXPECT_EQ(told(w.WaveForm), "Sine / Sine");
  w.WaveForm->setCurrentIndex(2);
  EXPECT_EQ(told(w.WaveForm), "Triangular / Triangular");
  EXPECT_EQ(told(w.WaveDevice), "Sonavel Test Output B / Sonavel Test Output B");
  w.WaveDevice->setCurrentIndex(1);
  EXPECT_EQ(told(w.WaveDevice), "Sonavel Test Output A / Sonavel Test Output A");
  EXPECT_EQ(told(w.Channel), "Both / Both");
  w.Channel->setCurrentIndex(1);
  EXPECT_EQ(told(w.Channel), "Left / Left");
}

TEST_F(ScreenReaderTest, EveryLabelLeadsToItsControl) {
  TGenerator& w = Window();
  int linked = 0;
  for (QLabel* label : w.findChildren<QLabel*>()) {
    if (!label->text().endsWith(QLatin1Char(':'))) continue;
    SCOPED_TRACE(label->text().toStdString());
    ASSERT_NE(label->buddy(), nullptr);
    EXPECT_EQ(label->buddy()->accessibleName() + QLatin1Char(':'), label->text());
    ++linked;
    // A control beside its label on the same page is labelled by it.
    if (label->buddy()->parentWidget() != label->parentWidget()) continue;
    bool labelledBy = false;
    for (const auto& [other, relation] : Read(label->buddy())->relations(QAccessible::Label))
      labelledBy = labelledBy || other->object() == label;
    EXPECT_TRUE(labelledBy);
  }
  EXPECT_EQ(linked, 12);  // 5 on "Constant Tone", 7 on "Sweep"
}

TEST_F(ScreenReaderTest, SpinButtonsTellTheirValueLimitsAndArrows) {
  TGenerator& w = Window();
  w.fEdit->setText(QStringLiteral("500"));      // a typed number counts
  w.Amplitude->setText(QStringLiteral("abc"));  // no number: the last position
  const struct {
    SpinButton* spin;
    int value, min, max, step;
  } spins[] = {
      {w.UpDown1, 0, -100, 0, 1},       {w.UpDown2, 500, 10, 20000, 100},
      {w.UpDown3, 100, 10, 22050, 100}, {w.UpDown4, 10000, 10, 22050, 100},
      {w.UpDown5, 3, 1, 5, 1},
  };
  for (const auto& s : spins) {
    SCOPED_TRACE(s.spin->objectName().toStdString());
    QAccessibleInterface* node = Read(s.spin);
    QAccessibleValueInterface* value = node->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toInt(), s.value);
    EXPECT_EQ(node->text(QAccessible::Value), QString::number(s.value));
    EXPECT_EQ(value->minimumValue().toInt(), s.min);
    EXPECT_EQ(value->maximumValue().toInt(), s.max);
    EXPECT_EQ(value->minimumStepSize().toInt(), s.step);
    ASSERT_EQ(node->childCount(), 2);
    EXPECT_EQ(Name(node->child(0)), "Increase");
    EXPECT_EQ(Name(node->child(1)), "Decrease");
    EXPECT_EQ(node->child(0)->role(), QAccessible::Button);
  }
  // The arrows and the value can be worked from the screen reader too.
  QAccessibleInterface* frequency = Read(w.UpDown2);
  frequency->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(w.fEdit->text(), QStringLiteral("600"));
  frequency->valueInterface()->setCurrentValue(30000);
  EXPECT_EQ(w.fEdit->text(), QStringLiteral("20000"));
}

// A field answers a screen reader by character, word, sentence and line at
// every offset, the end included, with one run of attributes over the whole
// text: a reader builds its line from those runs.
TEST_F(ScreenReaderTest, FieldsTellTheirTextByEveryUnitAtEveryOffset) {
  TGenerator& w = Window();
  using Span = std::tuple<std::string, int, int>;
  const auto at = [](QAccessibleTextInterface* text, int offset, QAccessible::TextBoundaryType type,
                     int which) {
    int start = -1;
    int end = -1;
    const QString got = which < 0   ? text->textBeforeOffset(offset, type, &start, &end)
                        : which > 0 ? text->textAfterOffset(offset, type, &start, &end)
                                    : text->textAtOffset(offset, type, &start, &end);
    return Span{got.toStdString(), start, end};
  };
  w.fEdit->setText(QStringLiteral("440"));
  QAccessibleTextInterface* frequency = Read(w.fEdit)->textInterface();
  ASSERT_NE(frequency, nullptr);
  EXPECT_EQ(Read(w.fEdit)->role(), QAccessible::EditableText);
  EXPECT_EQ(Read(w.fEdit)->text(QAccessible::Value), QStringLiteral("440"));
  for (const QAccessible::TextBoundaryType type :
       {QAccessible::WordBoundary, QAccessible::SentenceBoundary, QAccessible::LineBoundary,
        QAccessible::ParagraphBoundary, QAccessible::NoBoundary}) {
    SCOPED_TRACE(type);
    for (int offset = 0; offset <= 3; ++offset) {
      EXPECT_EQ(at(frequency, offset, type, 0), (Span{"440", 0, 3})) << offset;
      EXPECT_EQ(at(frequency, offset, type, -1), (Span{"", 0, 0})) << offset;
      EXPECT_EQ(at(frequency, offset, type, 1), (Span{"", 3, 3})) << offset;
    }
  }
  const Span characters[] = {{"4", 0, 1}, {"4", 1, 2}, {"0", 2, 3}, {"", 3, 3}};
  for (int offset = 0; offset <= 3; ++offset) {
    EXPECT_EQ(at(frequency, offset, QAccessible::CharBoundary, 0), characters[offset]) << offset;
    EXPECT_EQ(at(frequency, offset, QAccessible::CharBoundary, 1),
              characters[std::min(offset + 1, 3)])
        << offset;
  }
  EXPECT_EQ(at(frequency, 3, QAccessible::CharBoundary, -1), (Span{"0", 2, 3}));

  // Words run to the next one's start; sentences end after a full stop.
  w.fFinal->setText(QStringLiteral("-37 dB. Next"));
  QAccessibleTextInterface* text = Read(w.fFinal)->textInterface();
  const struct {
    int offset;
    QAccessible::TextBoundaryType type;
    Span at, before, after;
  } cases[] = {
      {0, QAccessible::WordBoundary, {"-37 ", 0, 4}, {"", 0, 0}, {"dB. ", 4, 8}},
      {5, QAccessible::WordBoundary, {"dB. ", 4, 8}, {"-37 ", 0, 4}, {"Next", 8, 12}},
      {12, QAccessible::WordBoundary, {"Next", 8, 12}, {"dB. ", 4, 8}, {"", 12, 12}},
      {3, QAccessible::SentenceBoundary, {"-37 dB. ", 0, 8}, {"", 0, 0}, {"Next", 8, 12}},
      {12, QAccessible::SentenceBoundary, {"Next", 8, 12}, {"-37 dB. ", 0, 8}, {"", 12, 12}},
      {12, QAccessible::LineBoundary, {"-37 dB. Next", 0, 12}, {"", 0, 0}, {"", 12, 12}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + " " + std::to_string(c.type));
    EXPECT_EQ(at(text, c.offset, c.type, 0), c.at);
    EXPECT_EQ(at(text, c.offset, c.type, -1), c.before);
    EXPECT_EQ(at(text, c.offset, c.type, 1), c.after);
  }
  for (int offset = 0; offset <= 12; ++offset) {
    int start = -1;
    int end = -1;
    EXPECT_EQ(text->attributes(offset, &start, &end), QString());
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 12) << offset;
  }
  // An empty field answers too.
  w.Duration->clear();
  EXPECT_EQ(at(Read(w.Duration)->textInterface(), 0, QAccessible::WordBoundary, 0),
            (Span{"", 0, 0}));
}

// No field, list or spin button anywhere in the tree is left without a name.
// (The listing goes to the test's output.)
TEST_F(ScreenReaderTest, TheTreeHasNoNamelessControl) {
  TGenerator& w = Window();
  for (int page : {0, 1}) {
    ShowPage(page);
    QTest::qWait(0);
    std::string tree;
    List(Read(&w), 0, tree);
    std::cout << tree << "\n";
    std::size_t at = 0;
    for (std::size_t end; (end = tree.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = tree.substr(at, end - at);
      for (const char* role : {"EditableText \"\"", "ComboBox \"\"", "SpinBox \"\"", "Button \"\""})
        EXPECT_EQ(line.find(role), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace sonavel::test
