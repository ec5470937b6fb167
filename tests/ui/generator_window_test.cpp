// The generator window: contents, places, defaults, normalisation of the
// fields that are left, and the tone parameters it yields.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "generator_fixture.h"
#include "signal/error.h"
#include "signal/gain.h"
#include "tests/support/error_message.h"
#include "ui/spin_button.h"

namespace sonavel::test {
namespace {

using GeneratorWindowTest = GeneratorTest;

TEST_F(GeneratorWindowTest, OpensWithItsDefaults) {
  TGenerator& w = Window();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Sonavel"));
  // As designed, with a row more for the channel list.
  EXPECT_EQ(w.centralWidget()->size(), QSize(283, 208));
  EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "the window is of fixed size";
  EXPECT_FALSE(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(w.windowFlags() & Qt::WindowCloseButtonHint);
  const QPoint offCentre = w.frameGeometry().center() - w.screen()->availableGeometry().center();
  EXPECT_LE(offCentre.manhattanLength(), 2) << "the window opens centred on the screen";

  EXPECT_EQ(w.SignalType->currentWidget(), w.Constant);
  EXPECT_EQ(w.Constant->objectName(), QStringLiteral("Constant"));
  EXPECT_EQ(w.Sweep->objectName(), QStringLiteral("Sweep"));
  EXPECT_EQ(w.SignalType->tabText(0), QStringLiteral("Constant Tone"));
  EXPECT_EQ(w.SignalType->tabText(1), QStringLiteral("Sweep"));

  EXPECT_EQ(w.fEdit->text(), QStringLiteral("1000"));
  EXPECT_EQ(w.Amplitude->text(), QStringLiteral("0"));
  EXPECT_EQ(w.fInit->text(), QStringLiteral("100"));
  EXPECT_EQ(w.fFinal->text(), QStringLiteral("10000"));
  EXPECT_EQ(w.Duration->text(), QStringLiteral("3"));
  EXPECT_TRUE(w.Loop->isChecked());
  EXPECT_EQ(w.Loop->text(), QStringLiteral("Loop"));
  EXPECT_FALSE(w.Logarithmic->isChecked());
  EXPECT_EQ(w.Logarithmic->text(), QStringLiteral("Logarithmic"));

  const struct {
    QComboBox* list;
    QStringList entries;
  } lists[] = {
      {w.WaveForm, {"Sine", "Square", "Triangular", "White Noise", "Pink Noise"}},
      {w.Channel, {"Both", "Left", "Right"}},
  };
  for (const auto& l : lists) {
    SCOPED_TRACE(l.list->objectName().toStdString());
    QStringList entries;
    for (int i = 0; i < l.list->count(); ++i) entries << l.list->itemText(i);
    EXPECT_EQ(entries, l.entries);
    EXPECT_EQ(l.list->currentIndex(), 0);
    EXPECT_FALSE(l.list->isEditable());
  }
  for (QWidget* field : std::initializer_list<QWidget*>{w.fEdit, w.UpDown2, w.fInit, w.UpDown3,
                                                        w.fFinal, w.UpDown4, w.Logarithmic})
    EXPECT_TRUE(field->isEnabled()) << field->objectName().toStdString();

  ASSERT_EQ(w.WaveDevice->count(), 2);
  // The default output first, then the others in the server's order.
  EXPECT_EQ(w.WaveDevice->itemText(0), QString::fromStdString(sound_.DefaultSink().description));
  EXPECT_EQ(w.WaveDevice->itemText(1), QString::fromStdString(sound_.Sinks()[0].description));
  EXPECT_EQ(w.WaveDevice->currentIndex(), 0);
  EXPECT_TRUE(w.WaveDevice->isEnabled());

  EXPECT_EQ(w.OnButton->text(), QStringLiteral("On"));
  EXPECT_TRUE(w.OnButton->isEnabled());
  EXPECT_EQ(QApplication::focusWidget(), w.OnButton);
  EXPECT_EQ(w.OnButton->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_FALSE(w.Playing());

  const struct {
    SpinButton* spin;
    QLineEdit* field;
    int min, max, increment, position;
  } spins[] = {
      {w.UpDown1, w.Amplitude, -100, 0, 1, 0},   {w.UpDown2, w.fEdit, 10, 20000, 100, 1000},
      {w.UpDown3, w.fInit, 10, 22050, 100, 100}, {w.UpDown4, w.fFinal, 10, 22050, 100, 10000},
      {w.UpDown5, w.Duration, 1, 5, 1, 3},
  };
  for (const auto& s : spins) {
    SCOPED_TRACE(s.spin->objectName().toStdString());
    EXPECT_EQ(s.spin->Associate(), s.field);
    EXPECT_EQ(s.spin->Min(), s.min);
    EXPECT_EQ(s.spin->Max(), s.max);
    EXPECT_EQ(s.spin->Increment(), s.increment);
    EXPECT_EQ(s.spin->Position(), s.position);
    EXPECT_EQ(s.spin->focusPolicy(), Qt::NoFocus);
  }
}

TEST_F(GeneratorWindowTest, HasTheFileAndAboutMenus) {
  TGenerator& w = Window();
  const QList<QAction*> bar = w.menuBar()->actions();
  ASSERT_EQ(bar.size(), 2);
  EXPECT_EQ(bar[0]->text(), QStringLiteral("&File"));
  EXPECT_EQ(bar[0]->menu(), w.File1);
  EXPECT_EQ(bar[1], w.About1);
  EXPECT_EQ(w.About1->text(), QStringLiteral("&About"));
  EXPECT_EQ(w.About1->menu(), nullptr) << "About is a command, not a drop-down";

  const QList<QAction*> file = w.File1->actions();
  ASSERT_EQ(file.size(), 3);
  EXPECT_EQ(file[0], w.SaveWaveFile1);
  EXPECT_EQ(w.SaveWaveFile1->text(), QStringLiteral("Save &As..."));
  EXPECT_TRUE(file[1]->isSeparator());
  EXPECT_EQ(file[2], w.Exit1);
  EXPECT_EQ(w.Exit1->text(), QStringLiteral("&Exit"));
}

// Places in the client area, the pages' contents counted from where the page
// frame starts.
TEST_F(GeneratorWindowTest, ControlsSitAtTheirPlaces) {
  TGenerator& w = Window();
  const QPoint page(4, 28);
  const struct {
    QWidget* control;
    QRect place;
    bool onPage;
  } places[] = {
      {w.OnButton, {212, 136, 61, 21}, false},
      {w.Amplitude, {16, 136, 49, 21}, false},
      // The waveform list is 81 wide, or wider where the style needs it for
      // its entries (style_layout_test.cpp).
      {w.UpDown1, {65, 136, 15, 21}, false},
      {w.WaveForm, {112, 136, std::max(81, w.WaveForm->width()), 21}, false},
      {w.WaveDevice, {16, 96, 177, 21}, false},
      {w.fEdit, {12, 24, 49, 21}, true},
      {w.UpDown2, {61, 24, 15, 21}, true},
      {w.fInit, {12, 24, 49, 21}, true},
      {w.UpDown3, {61, 24, 15, 21}, true},
      {w.fFinal, {104, 24, 49, 21}, true},
      {w.UpDown4, {153, 24, 15, 21}, true},
      {w.Duration, {196, 24, 37, 21}, true},
      {w.UpDown5, {233, 24, 15, 21}, true},
      {w.Loop, {200, 52, 49, 17}, true},
      {w.Channel, {16, 176, 81, 21}, false},
      {w.Logarithmic, {108, 150, 85, 17}, true},
  };
  for (int tab : {0, 1}) {
    ShowPage(tab);
    QTest::qWait(0);
    for (const auto& p : places) {
      if (!p.control->isVisible()) continue;
      SCOPED_TRACE(p.control->objectName().toStdString());
      const QRect expected = p.onPage ? p.place.translated(page) : p.place;
      EXPECT_EQ(QRect(p.control->mapTo(w.centralWidget(), QPoint(0, 0)), p.control->size()),
                expected);
    }
  }
  const struct {
    QLabel* label;
    QPoint place;
    const char* text;
  } labels[] = {
      {w.Label3, {12, 8}, "Frequency:"},
      {w.Label4, {80, 28}, "Hz"},
      {w.Label11, {12, 56}, "Wave Device:"},
      {w.Label2, {12, 96}, "Amplitude:"},
      {w.Label12, {80, 116}, "dB"},
      {w.Label5, {12, 8}, "Initial Frequency:"},
      {w.Label6, {80, 28}, "Hz"},
      {w.Label7, {104, 8}, "Final Frequency:"},
      {w.Label8, {172, 28}, "Hz"},
      {w.Label10, {196, 8}, "Duration:"},
      {w.Label9, {252, 28}, "s"},
      {w.Label1, {12, 56}, "Wave Device:"},
      {w.Label13, {12, 96}, "Amplitude:"},
      {w.Label14, {80, 116}, "dB"},
      {w.Label15, {108, 96}, "Wave Form:"},
      {w.Label16, {12, 136}, "Channel:"},
      {w.Label17, {12, 136}, "Channel:"},
  };
  ShowPage(0);
  for (const auto& l : labels) {
    SCOPED_TRACE(l.text);
    EXPECT_EQ(l.label->text(), QString::fromLatin1(l.text));
    EXPECT_EQ(l.label->pos(), l.place);
  }
}

// Whatever face the platform substitutes, every label shows its whole text,
// inside the window and clear of the controls beside it.
TEST_F(GeneratorWindowTest, NoLabelRunsIntoAnotherControl) {
  TGenerator& w = Window();
  const auto beside = [](const QRect& a, const QRect& b) {
    return (a.center().y() >= b.top() && a.center().y() <= b.bottom()) ||
           (b.center().y() >= a.top() && b.center().y() <= a.bottom());
  };
  for (int tab : {0, 1}) {
    ShowPage(tab);
    QTest::qWait(0);
    std::vector<QWidget*> shown;
    for (QWidget* control : w.centralWidget()->findChildren<QWidget*>()) {
      if (!control->isVisible() || control == w.SignalType) continue;
      if (qobject_cast<QLabel*>(control) || qobject_cast<QLineEdit*>(control) ||
          qobject_cast<QPushButton*>(control) || qobject_cast<QComboBox*>(control) ||
          qobject_cast<QCheckBox*>(control) || qobject_cast<SpinButton*>(control))
        shown.push_back(control);
    }
    const auto place = [&](QWidget* c) {
      return QRect(c->mapTo(w.centralWidget(), QPoint(0, 0)), c->size());
    };
    for (QWidget* control : shown) {
      auto* label = qobject_cast<QLabel*>(control);
      if (label == nullptr) continue;
      SCOPED_TRACE(label->text().toStdString());
      const QRect text = place(label);
      EXPECT_GE(text.width(), label->fontMetrics().horizontalAdvance(label->text()));
      EXPECT_TRUE(QRect(QPoint(0, 0), w.centralWidget()->size()).contains(text));
      for (QWidget* other : shown) {
        if (other == control || other->isAncestorOf(control)) continue;
        const QRect near = place(other);
        if (beside(text, near)) {
          EXPECT_FALSE(text.intersects(near)) << "runs into " << other->objectName().toStdString();
        }
      }
    }
  }
}

TEST_F(GeneratorWindowTest, TabOrderSkipsTheSpinButtons) {
  TGenerator& w = Window();
  const auto chain = [&](int page) {
    ShowPage(page);
    std::vector<QWidget*> order;
    for (int i = 0; i < 14; ++i) {
      order.push_back(QApplication::focusWidget());
      PressTab(QApplication::focusWidget());
    }
    return order;
  };
  const std::vector<QWidget*> constant = chain(0);
  const std::vector<QWidget*> expectedConstant = {w.OnButton,
                                                  w.Amplitude,
                                                  w.WaveForm,
                                                  w.WaveDevice,
                                                  w.Channel,
                                                  w.SignalType->tabBar(),
                                                  w.fEdit,
                                                  w.OnButton,
                                                  w.Amplitude,
                                                  w.WaveForm,
                                                  w.WaveDevice,
                                                  w.Channel,
                                                  w.SignalType->tabBar(),
                                                  w.fEdit};
  EXPECT_EQ(constant, expectedConstant);
  const std::vector<QWidget*> sweep = chain(1);
  const std::vector<QWidget*> expectedSweep = {
      w.OnButton,  w.Amplitude, w.WaveForm, w.WaveDevice, w.Channel,     w.SignalType->tabBar(),
      w.fInit,     w.fFinal,    w.Duration, w.Loop,       w.Logarithmic, w.OnButton,
      w.Amplitude, w.WaveForm};
  EXPECT_EQ(sweep, expectedSweep);
}

struct Normalisation {
  const char* typed;
  const char* shown;
};

TEST_F(GeneratorWindowTest, LeavingAmplitudeKeepsItWithinMinus100To0) {
  const Normalisation cases[] = {
      {"5", "0"},         {"-250", "-100"},    {"-37", "-37"},   {"-100", "-100"},
      {"abc", "0"},       {"", "0"},           {"-3.5", "-4"},   {"$FFFFFFFA", "-6"},
      {" -7", "-7"},      {"2147483648", "0"}, {"-13.3", "-14"}, {"-20dB", "-20"},
      {"-100.9", "-100"}, {"1e1", "0"},        {"-1e1", "-10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    TypeInto(Window().Amplitude, QString::fromLatin1(c.typed));
    ASSERT_EQ(Window().Amplitude->text(), QString::fromLatin1(c.typed));
    PressTab(Window().Amplitude);
    EXPECT_EQ(Window().Amplitude->text(), QString::fromLatin1(c.shown));
  }
}

TEST_F(GeneratorWindowTest, LeavingAFrequencyFieldKeepsFEditWithin10To22000) {
  const Normalisation cases[] = {
      {"5", "10"}, {"30000", "22000"}, {"21000", "21000"}, {"abc", "10"},
      {"", "10"},  {"-500", "10"},     {"$3E8", "1000"},   {"2147483648", "10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    TypeInto(Window().fEdit, QString::fromLatin1(c.typed));
    PressTab(Window().fEdit);
    EXPECT_EQ(Window().fEdit->text(), QString::fromLatin1(c.shown));
  }
}

TEST_F(GeneratorWindowTest, LeavingFInitOrFFinalNormalisesFEditInstead) {
  TGenerator& w = Window();
  w.fEdit->setText(QStringLiteral("30000"));
  ShowPage(1);
  TypeInto(w.fInit, QStringLiteral("5"));
  PressTab(w.fInit);
  EXPECT_EQ(w.fInit->text(), QStringLiteral("5"));
  EXPECT_EQ(w.fEdit->text(), QStringLiteral("22000"));

  w.fEdit->setText(QStringLiteral("abc"));
  TypeInto(w.fFinal, QStringLiteral("99999"));
  Click(w.Duration);
  EXPECT_EQ(w.fFinal->text(), QStringLiteral("99999"));
  EXPECT_EQ(w.fEdit->text(), QStringLiteral("10"));
}

// Only a move of the focus to another control of the window leaves a field.
TEST_F(GeneratorWindowTest, ActivatingAnotherWindowOrTheMenuIsNoLeave) {
  TGenerator& w = Window();
  TypeInto(w.Amplitude, QStringLiteral("7"));
  TypeInto(w.fEdit, QStringLiteral("5"));  // leaves Amplitude: 7 becomes 0
  ASSERT_EQ(w.Amplitude->text(), QStringLiteral("0"));
  w.Amplitude->setText(QStringLiteral("7"));

  QWidget other;
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  EXPECT_EQ(QApplication::focusWidget(), w.fEdit);
  EXPECT_EQ(w.fEdit->text(), QStringLiteral("5"));

  // The menu bar takes the keyboard for a while and gives it back.
  w.menuBar()->setFocus(Qt::MenuBarFocusReason);
  w.fEdit->setFocus(Qt::MenuBarFocusReason);
  EXPECT_EQ(w.fEdit->text(), QStringLiteral("5"));

  // A click on a control of an inactive window still leaves the field.
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  Click(w.WaveDevice);
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  EXPECT_EQ(QApplication::focusWidget(), w.WaveDevice);
  EXPECT_EQ(w.fEdit->text(), QStringLiteral("10"));
  EXPECT_EQ(w.Amplitude->text(), QStringLiteral("7")) << "Amplitude was not the field left";
}

TEST_F(GeneratorWindowTest, ReadsAConstantToneFromFEdit) {
  TGenerator& w = Window();
  w.Amplitude->setText(QStringLiteral("-20"));
  w.WaveForm->setCurrentIndex(2);
  w.fInit->setText(QStringLiteral("abc"));  // not read on this page
  w.fFinal->setText(QStringLiteral("abc"));
  w.Duration->setText(QStringLiteral("abc"));
  const SignalDefinition p = w.ReadSignalDefinition();
  EXPECT_EQ(std::get<ToneSource>(p.Source).StartFrequency, 1000);
  EXPECT_EQ(std::get<ToneSource>(p.Source).FinalFrequency, 1000);
  EXPECT_EQ(p.SampleCount, 44100);
  EXPECT_EQ(WaveformOf(p), Waveform::kTriangular);
  EXPECT_EQ(p.Gain, GainOf(-20));
}

// The rules themselves are the tone texts' (tests/texts); the window only
// hands over the texts of the page shown.
TEST_F(GeneratorWindowTest, ReadsASweepFromTheSweepPage) {
  TGenerator& w = Window();
  ShowPage(1);
  w.fEdit->setText(QStringLiteral("abc"));  // not read on this page
  w.fInit->setText(QStringLiteral("$64"));
  w.fFinal->setText(QStringLiteral(" 20000"));
  w.Duration->setText(QStringLiteral("9"));      // beyond the spin button's 5
  w.Amplitude->setText(QStringLiteral("-6.5"));  // not left: read as leaving it would
  const SignalDefinition p = w.ReadSignalDefinition();
  EXPECT_EQ(p.SampleCount, 9 * 44100);
  EXPECT_EQ(std::get<ToneSource>(p.Source).StartFrequency, 100);
  EXPECT_EQ(std::get<ToneSource>(p.Source).FinalFrequency, 20000);
  EXPECT_EQ(WaveformOf(p), Waveform::kSine);
  EXPECT_EQ(p.Gain, GainOf(-7));
}

// A noise has no frequency and no sweep law: their controls are disabled
// while one is chosen, and enabled again with a tone.
TEST_F(GeneratorWindowTest, ANoiseDisablesTheFrequencyFields) {
  TGenerator& w = Window();
  const std::initializer_list<QWidget*> frequencies = {w.fEdit,  w.UpDown2, w.fInit,      w.UpDown3,
                                                       w.fFinal, w.UpDown4, w.Logarithmic};
  const std::initializer_list<QWidget*> others = {w.Amplitude, w.UpDown1, w.Duration,  w.UpDown5,
                                                  w.Loop,      w.Channel, w.WaveDevice};
  const struct {
    int index;
    bool noise;
  } choices[] = {{3, true}, {1, false}, {4, true}, {3, true}, {2, false}, {4, true}, {0, false}};
  for (const auto& c : choices) {
    SCOPED_TRACE(w.WaveForm->itemText(c.index).toStdString());
    w.WaveForm->setCurrentIndex(c.index);
    for (QWidget* field : frequencies)
      EXPECT_EQ(field->isEnabled(), !c.noise) << field->objectName().toStdString();
    for (QWidget* field : others)
      EXPECT_TRUE(field->isEnabled()) << field->objectName().toStdString();
  }
}

// The new inputs reach the parameters through the text rules: the channel
// (and with it the format), the sweep's law, a noise.
TEST_F(GeneratorWindowTest, ReadsTheChannelTheLawAndANoise) {
  TGenerator& w = Window();
  const struct {
    int channel;
    ChannelMap expected;
    int channels;
  } channels[] = {
      {0, ChannelMap::Mono(), 1}, {1, ChannelMap::Left(), 2}, {2, ChannelMap::Right(), 2}};
  for (const auto& c : channels) {
    SCOPED_TRACE(c.channel);
    w.Channel->setCurrentIndex(c.channel);
    EXPECT_EQ(w.ReadSignalDefinition().Channels, c.expected);
    EXPECT_EQ(w.ChosenFormat(), (SignalFormat{44100, c.channels, SampleEncoding::kInteger16}));
  }

  // The law is the sweep's: ticked, it applies on the Sweep page only.
  w.Logarithmic->setChecked(true);
  EXPECT_EQ(std::get<ToneSource>(w.ReadSignalDefinition().Source).Law, SweepLaw::kLinear);
  ShowPage(1);
  SignalDefinition p = w.ReadSignalDefinition();
  EXPECT_EQ(std::get<ToneSource>(p.Source).Law, SweepLaw::kLogarithmic);
  EXPECT_EQ(std::get<ToneSource>(p.Source).StartFrequency, 100);
  EXPECT_EQ(std::get<ToneSource>(p.Source).FinalFrequency, 10000);
  w.Logarithmic->setChecked(false);
  EXPECT_EQ(std::get<ToneSource>(w.ReadSignalDefinition().Source).Law, SweepLaw::kLinear);

  // A noise lasts the page's duration, at the level asked for.
  w.WaveForm->setCurrentIndex(4);
  w.Amplitude->setText(QStringLiteral("-20"));
  p = w.ReadSignalDefinition();
  EXPECT_EQ(WaveformOf(p), Waveform::kPinkNoise);
  EXPECT_EQ(p.SampleCount, 3 * 44100);
  EXPECT_EQ(p.Channels, ChannelMap::Right());
  ShowPage(0);
  w.WaveForm->setCurrentIndex(3);
  p = w.ReadSignalDefinition();
  EXPECT_EQ(WaveformOf(p), Waveform::kWhiteNoise);
  EXPECT_EQ(p.SampleCount, 44100);
}

TEST_F(GeneratorWindowTest, AFieldThatIsNoWholeNumberFailsNamingItsText) {
  TGenerator& w = Window();
  ShowPage(1);
  const struct {
    QLineEdit* field;
    const char* text;
  } cases[] = {{w.fInit, "abc"}, {w.fFinal, "12 Hz"}, {w.Duration, "2.5"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const QString before = c.field->text();
    c.field->setText(QString::fromLatin1(c.text));
    EXPECT_EQ(test::ErrorMessageOf([&] { w.ReadSignalDefinition(); }),
              "'" + std::string(c.text) + "' is not a valid integer value");
    c.field->setText(before);
  }
}

}  // namespace
}  // namespace sonavel::test
