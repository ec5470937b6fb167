#pragma once

// A generator window shown and active on the headless platform, playing on a
// private sound server, with the moves a user makes on it.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "signal/signal_definition.h"
#include "tests/support/pulse_server.h"
#include "tests/support/wait.h"
#include "ui/unit1.h"

class QWidget;

namespace sonavel::test {

class GeneratorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  TGenerator& Window() { return *window_; }

 public:  // also for the lambdas of the tests' tables
  // A left click in the middle of `widget` (or at `at`).
  static void Click(QWidget* widget);
  static void ClickAt(QWidget* widget, QPoint at);
  // A click on a page tab: 0 "Constant Tone", 1 "Sweep".
  void ClickTab(int index);
  // A click on the up or down arrow of a spin button.
  static void ClickArrow(SpinButton* spin, Qt::ArrowType arrow);
  // Clicks into the field, selects its text and types `text` over it.
  static void TypeInto(QLineEdit* field, const QString& text);
  static void PressTab(QWidget* widget);
  // Shows the page (by its tab) with the focus on OnButton, so that no field
  // is left by the switch.
  void ShowPage(int index);

  // Starts a looped tone with a click on On; fails the test unless it runs.
  void StartLooped();

  // Expects the window at rest: not playing, "On" ready, the device free.
  static void ExpectIdle(TGenerator& window);
  void ExpectIdle() { ExpectIdle(Window()); }

  // The samples the window's current parameters give.
  static std::vector<std::int16_t> ToneOf(const SignalDefinition& parameters);
  // Runs `action` from the event loop after `ms` milliseconds.
  static void After(int ms, std::function<void()> action);

 protected:
  PulseServer sound_;
  std::unique_ptr<TGenerator> window_;
};

}  // namespace sonavel::test
