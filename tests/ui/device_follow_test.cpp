// The window following the sound server: outputs that come and go, a server
// that dies or starts late, output that fails while it plays, and names too
// wide for the list.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <string>

#include "dialog_driver.h"
#include "generator_fixture.h"
#include "tests/support/alsa_devices.h"
#include "ui/device_list.h"

namespace sonavel::test {
namespace {

QStringList Entries(const QComboBox* list) {
  QStringList entries;
  for (int i = 0; i < list->count(); ++i) entries << list->itemText(i);
  return entries;
}

// The output name of the list's first entry; empty for an empty list.
std::string FirstName(const QComboBox* list) {
  return list->itemData(0, kDeviceNameRole).toString().toStdString();
}

// Lets the event loop run until `done` holds.
template <class Condition>
bool Eventually(Condition done) {
  return QTest::qWaitFor(done, static_cast<int>(kPatience.count() * 1000));
}

// An ALSA of the test's own, whose `default` can play (on any machine, with
// a sound card or without): what stands in when no server runs.
class PlayableAlsa {
 public:
  PlayableAlsa() : devices_(folder_.path().toStdString()) {
    devices_.Configure("pcm.!default { type null }\n");
  }

 private:
  QTemporaryDir folder_;
  AlsaDevices devices_;
};

using DeviceFollowTest = GeneratorTest;

TEST_F(DeviceFollowTest,
       OutputsAddedAndRemovedWhileIdleAppearAndGoAndTheSelectionFollowsTheDevice) {
  QComboBox* list = Window().WaveDevice;
  ASSERT_EQ(Entries(list), (QStringList{"Sonavel Test Output B", "Sonavel Test Output A"}));

  sound_.AddSink({"headset", "USB Headset"});
  ASSERT_TRUE(Eventually([&] { return list->count() == 3; })) << "a new output never showed";
  EXPECT_EQ(Entries(list),
            (QStringList{"Sonavel Test Output B", "Sonavel Test Output A", "USB Headset"}));
  EXPECT_EQ(list->currentIndex(), 0) << "the selection moved by itself";

  // The selection stays with its device when the rows around it change.
  list->setCurrentIndex(2);
  sound_.RemoveSink("sonavel_test_a");
  ASSERT_TRUE(Eventually([&] { return list->count() == 2; })) << "a removed output stayed";
  EXPECT_EQ(Entries(list), (QStringList{"Sonavel Test Output B", "USB Headset"}));
  EXPECT_EQ(list->currentText(), QStringLiteral("USB Headset"));

  // The selected device gone: the default output is selected.
  sound_.RemoveSink("headset");
  ASSERT_TRUE(Eventually([&] { return list->count() == 1; }));
  EXPECT_EQ(list->currentIndex(), 0);
  EXPECT_EQ(list->currentText(), QStringLiteral("Sonavel Test Output B"));
  ExpectIdle();
}

TEST_F(DeviceFollowTest, AChangeWhilePlayingWaitsForTheStop) {
  QComboBox* list = Window().WaveDevice;
  StartLooped();
  const std::uint64_t before = DeviceChanges();
  sound_.AddSink({"headset", "USB Headset"});
  // Once the change is heard, the window's looks at the server take it up
  // only after the stop.
  ASSERT_TRUE(Eventually([&] { return DeviceChanges() != before; })) << "the change went unheard";
  for (int look = 0; look < 10; ++look) Window().Control().Tick();
  EXPECT_EQ(list->count(), 2) << "the list changed while a tone played";
  EXPECT_FALSE(list->isEnabled());
  Click(Window().OnButton);
  ASSERT_TRUE(Eventually([&] { return list->count() == 3; })) << "the update never came";
  EXPECT_EQ(list->currentIndex(), 0);
}

TEST_F(DeviceFollowTest, AServerThatDiesWhileLoopingIsReportedAndTheWindowIsIdle) {
  const PlayableAlsa alsa;
  StartLooped();
  MessageBoxCatcher boxes;
  sound_.Kill();
  ASSERT_TRUE(Eventually([&] { return !boxes.Seen().empty(); })) << "the failure went untold";
  EXPECT_EQ(boxes.Seen()[0].text, QStringLiteral("The sound stopped: the sound server went away."));
  ExpectIdle();
  // The server's outputs went with it: ALSA's stand in, `default` first.
  EXPECT_TRUE(Eventually([&] { return FirstName(Window().WaveDevice) == "default"; }));
  EXPECT_EQ(Window().WaveDevice->currentIndex(), 0);
}

TEST_F(DeviceFollowTest, AnOutputRemovedWhilePlayingOnceIsReported) {
  Window().WaveDevice->setCurrentIndex(1);  // Sonavel Test Output A
  Window().Loop->setChecked(false);
  // Longer than any wait for the failure below.
  Window().Duration->setText(QStringLiteral("60"));
  ShowPage(1);
  MessageBoxCatcher boxes;
  Click(Window().OnButton);
  ASSERT_TRUE(Window().Playing());
  sound_.RemoveSink("sonavel_test_a");
  ASSERT_TRUE(Eventually([&] { return !boxes.Seen().empty(); })) << "the failure went untold";
  ASSERT_EQ(boxes.Seen().size(), 1u);
  EXPECT_EQ(boxes.Seen()[0].text,
            QStringLiteral("The sound output 'Sonavel Test Output A' is no longer available."));
  ExpectIdle();
  ASSERT_TRUE(Eventually([&] { return Window().WaveDevice->count() == 1; }));
}

TEST(DeviceFollowLate, AServerStartedAfterTheWindowFillsTheList) {
  const PlayableAlsa alsa;
  std::optional<NoPulseServer> nothing(std::in_place);
  TGenerator w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  ASSERT_EQ(FirstName(w.WaveDevice), "default") << "ALSA's outputs do not stand in";
  nothing.reset();
  PulseServer sound;
  ASSERT_TRUE(Eventually([&] { return w.WaveDevice->count() == 2; })) << "the server went unseen";
  EXPECT_EQ(Entries(w.WaveDevice), (QStringList{"Sonavel Test Output B", "Sonavel Test Output A"}));
  EXPECT_EQ(w.WaveDevice->currentIndex(), 0);
}

TEST(DeviceNames, TooWideForTheClosedListTheyAreShownElidedInTheMiddleAndKeptWhole) {
  const std::string wide =
      "Ausgang Kopfh\xC3\xB6rer \xE2\x80\x93 Wohnzimmer links, hinter dem Sofa neben dem Fenster";
  PulseServer sound({{{"wide", wide}, {"short", "Short"}}, 0});
  TGenerator w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const QString whole = QString::fromStdString(wide);
  ASSERT_EQ(w.WaveDevice->count(), 2);
  // The entry, and so the list's text, is whole; only the painting is short.
  EXPECT_EQ(w.WaveDevice->itemText(0), whole);
  EXPECT_EQ(w.WaveDevice->currentText(), whole);
  const QString shown = w.WaveDevice->ShownText();
  EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("Ausg"))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("ster"))) << shown.toStdString();
  // The tooltips, the open list's and the closed list's, are whole.
  EXPECT_EQ(w.WaveDevice->itemData(0, Qt::ToolTipRole).toString(), whole);
  EXPECT_EQ(w.WaveDevice->toolTip(), whole);
  w.WaveDevice->setCurrentIndex(1);
  EXPECT_EQ(w.WaveDevice->ShownText(), QStringLiteral("Short")) << "a name that fits is whole";
  EXPECT_EQ(w.WaveDevice->toolTip(), QStringLiteral("Short"));
}

// An output that runs at another rate than the window's 44100 Hz signals
// says so in its tooltips, the open list's and the closed list's: the sound
// server resamples what plays there.
TEST(DeviceNames, AnOutputAtAnotherRateTellsThatTheSignalIsResampled) {
  NullSink fast{"fast", "Fast Output"};
  fast.rate = 48000;
  PulseServer sound({{{"usual", "Usual Output"}, fast}, 0});
  TGenerator w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  ASSERT_EQ(Entries(w.WaveDevice), (QStringList{"Usual Output", "Fast Output"}));
  const QString resampled =
      QStringLiteral("Fast Output\nThe output runs at 48000 Hz; the signal is resampled.");
  EXPECT_EQ(w.WaveDevice->itemData(0, Qt::ToolTipRole).toString(), QStringLiteral("Usual Output"));
  EXPECT_EQ(w.WaveDevice->itemData(1, Qt::ToolTipRole).toString(), resampled);
  EXPECT_EQ(w.WaveDevice->toolTip(), QStringLiteral("Usual Output"));
  w.WaveDevice->setCurrentIndex(1);
  EXPECT_EQ(w.WaveDevice->toolTip(), resampled);
  EXPECT_EQ(w.WaveDevice->currentText(), QStringLiteral("Fast Output")) << "the entry is the name";
}

// An entry that shows its name (ALSA's outputs) keeps the resampling note
// after it, each on a line of its own.
TEST(DeviceNames, ANamedEntryAtAnotherRateTellsBoth) {
  const OutputDevice card{"hw:CARD=Fast,DEV=0", "Fast Card", 48000};
  EXPECT_EQ(DeviceList::ToolTipOf(card, true),
            QStringLiteral("Fast Card\nhw:CARD=Fast,DEV=0\nThe output runs at 48000 Hz; the "
                           "signal is resampled."));
  EXPECT_EQ(DeviceList::ToolTipOf({"default", "Default ALSA Output", 0}, true),
            QStringLiteral("Default ALSA Output\ndefault"));
}

}  // namespace
}  // namespace sonavel::test
