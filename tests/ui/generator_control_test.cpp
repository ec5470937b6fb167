// The generator control: On/Off with the sound it makes, the one-shot wait and
// what may happen inside it, the stop rules, Save As, Exit and close, errors.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "audio/wave_output.h"
#include "dialog_driver.h"
#include "generator_fixture.h"
#include "signal/gain.h"
#include "signal/generate_signal.h"
#include "tests/support/alsa_devices.h"
#include "tests/support/error_message.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/samples.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/sound_checks.h"
#include "tests/support/wav_reader.h"
#include "texts/tone_texts.h"
#include "ui/spin_button.h"
#include "ui/unit2.h"

namespace sonavel::test {
namespace {

SignalDefinition Constant(int hertz, long double level, int waveform = 0) {
  return {SourceOf(WaveformAt(waveform), hertz, hertz), 44100, GainOf(level)};
}

// Notes the button's caption and state each time it is painted.
class PaintLog : public QObject {
 public:
  explicit PaintLog(QPushButton* button) : button_(button) { button->installEventFilter(this); }
  std::vector<std::string> entries;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == button_ && event->type() == QEvent::Paint)
      entries.push_back(button_->text().toStdString() + (button_->isEnabled() ? "" : " disabled"));
    return false;
  }

 private:
  QPushButton* button_;
};

using GeneratorControlTest = GeneratorTest;

TEST_F(GeneratorControlTest, OnPlaysTheToneOnTheChosenDeviceAndOffSilencesIt) {
  TGenerator& w = Window();
  MonitorRecorder recorder(sound_, sound_.DefaultSink().name);
  PaintLog paints(w.OnButton);

  Click(w.OnButton);
  // "Wait" was painted at once, while the button was disabled.
  EXPECT_NE(std::find(paints.entries.begin(), paints.entries.end(), "Wait disabled"),
            paints.entries.end());
  EXPECT_TRUE(w.Playing());
  EXPECT_EQ(w.OnButton->text(), QStringLiteral("Off"));
  EXPECT_TRUE(w.OnButton->isEnabled());
  EXPECT_FALSE(w.WaveDevice->isEnabled());
  EXPECT_EQ(QApplication::focusWidget(), w.OnButton) << "the button keeps the focus";

  // The looped constant tone arrives bit for bit, pass after pass.
  const std::vector<std::int16_t> tone = ToneOf(Constant(1000, 0));
  EXPECT_TRUE(Sounds(recorder, tone, 2 * tone.size() + 64));

  // Space on the focused button is the same click: Off.
  QTest::keyClick(w.OnButton, Qt::Key_Space);
  ExpectIdle();
  EXPECT_TRUE(SilentAfter(recorder, recorder.Count()));
}

TEST_F(GeneratorControlTest, TheSecondDevicePlaysWhenChosen) {
  TGenerator& w = Window();
  // The second entry is the output after the default one.
  MonitorRecorder second(sound_, sound_.Sinks()[0].name);
  w.WaveDevice->setCurrentIndex(1);
  w.WaveForm->setCurrentIndex(1);
  w.Amplitude->setText(QStringLiteral("-6"));
  StartLooped();
  EXPECT_TRUE(Sounds(second, ToneOf(Constant(1000, -6, 1)), 44100 + 64));
}

// Lets the event loop (and with it the window's timer) run until `done`
// holds, or a fault has plainly kept it from ever holding.
template <class Condition>
bool Eventually(Condition done) {
  return QTest::qWaitFor(done, static_cast<int>(kPatience.count() * 1000));
}

TEST_F(GeneratorControlTest, AOneShotToneEndsByItself) {
  TGenerator& w = Window();
  MonitorRecorder recorder(sound_, sound_.DefaultSink().name);
  w.Loop->setChecked(false);
  w.fEdit->setText(QStringLiteral("441"));
  Click(w.OnButton);
  EXPECT_TRUE(w.Playing());
  EXPECT_EQ(w.OnButton->text(), QStringLiteral("Off"));
  EXPECT_FALSE(w.WaveDevice->isEnabled());
  ASSERT_TRUE(Eventually([&] { return !w.Playing(); })) << "the one-shot never ended";
  ExpectIdle();
  EXPECT_TRUE(IsDone());

  // The tone played once, whole, then silence.
  const std::vector<std::int16_t> tone = ToneOf(Constant(441, 0));
  std::size_t end = 0;
  ASSERT_TRUE(Sounds(recorder, tone, tone.size(), 0, &end));
  EXPECT_TRUE(SilentAfter(recorder, recorder.Count()));
  const MonitorRecorder::Samples after = recorder.Recorded();
  EXPECT_EQ(CountSound(after, end, after.size()), 0u);
}

TEST_F(GeneratorControlTest, AnEmptySweepIsStillHandedToThePlayer) {
  TGenerator& w = Window();
  ShowPage(1);
  w.Duration->setText(QStringLiteral("0"));
  StartLooped();  // nothing to hear, but output runs until Off
  Click(w.OnButton);
  ExpectIdle();

  // Played once, the empty buffer is played too: it shows Off, and the
  // window's timer finds it done.
  w.Loop->setChecked(false);
  Click(w.OnButton);
  EXPECT_TRUE(w.Playing());
  EXPECT_EQ(w.OnButton->text(), QStringLiteral("Off"));
  ASSERT_TRUE(Eventually([&] { return !w.Playing(); })) << "the one-shot never ended";
  ExpectIdle();
}

// A running looped tone stops when a parameter changes; the button then shows
// "On" and the tone stays off.
TEST_F(GeneratorControlTest, ChangingAParameterStopsTheTone) {
  struct Rule {
    const char* name;
    int page;
    std::function<void(GeneratorControlTest&, TGenerator&)> act;
  };
  const Rule rules[] = {
      {"amplitude up", 0, [](auto& t, auto& w) { t.ClickArrow(w.UpDown1, Qt::UpArrow); }},
      {"amplitude down", 0, [](auto& t, auto& w) { t.ClickArrow(w.UpDown1, Qt::DownArrow); }},
      {"frequency up", 0, [](auto& t, auto& w) { t.ClickArrow(w.UpDown2, Qt::UpArrow); }},
      {"initial frequency", 1, [](auto& t, auto& w) { t.ClickArrow(w.UpDown3, Qt::DownArrow); }},
      {"final frequency", 1, [](auto& t, auto& w) { t.ClickArrow(w.UpDown4, Qt::UpArrow); }},
      {"duration", 1, [](auto& t, auto& w) { t.ClickArrow(w.UpDown5, Qt::UpArrow); }},
      {"arrow key in fEdit", 0,
       [](auto&, auto& w) {
         w.fEdit->setFocus();
         QTest::keyClick(w.fEdit, Qt::Key_Up);
       }},
      {"waveform", 0, [](auto&, auto& w) { w.WaveForm->setCurrentIndex(2); }},
      {"waveform by keyboard", 0,
       [](auto&, auto& w) {
         w.WaveForm->setFocus();
         QTest::keyClick(w.WaveForm, Qt::Key_Down);
       }},
      {"a noise", 0, [](auto&, auto& w) { w.WaveForm->setCurrentIndex(3); }},
      {"channel", 0, [](auto&, auto& w) { w.Channel->setCurrentIndex(1); }},
      {"channel by keyboard", 1,
       [](auto&, auto& w) {
         w.Channel->setFocus();
         QTest::keyClick(w.Channel, Qt::Key_Down);
       }},
      {"typing in fEdit", 0, [](auto& t, auto& w) { t.TypeInto(w.fEdit, QStringLiteral("2")); }},
      {"typing in fInit", 1, [](auto& t, auto& w) { t.TypeInto(w.fInit, QStringLiteral("2")); }},
      {"typing in fFinal", 1, [](auto& t, auto& w) { t.TypeInto(w.fFinal, QStringLiteral("2")); }},
  };
  TGenerator& w = Window();
  for (const Rule& rule : rules) {
    SCOPED_TRACE(rule.name);
    ShowPage(rule.page);
    StartLooped();
    rule.act(*this, w);
    ExpectIdle();
    EXPECT_TRUE(IsDone());
    ShowPage(0);
    w.WaveForm->setCurrentIndex(0);
    w.Channel->setCurrentIndex(0);
    w.fEdit->setText(QStringLiteral("1000"));
  }
}

TEST_F(GeneratorControlTest, OtherChangesLeaveTheToneAlone) {
  struct Change {
    const char* name;
    std::function<void(GeneratorControlTest&, TGenerator&)> act;
  };
  const Change changes[] = {
      {"typing in Amplitude", [](auto& t, auto& w) { t.TypeInto(w.Amplitude, "-37"); }},
      {"leaving Amplitude",
       [](auto& t, auto& w) {
         t.TypeInto(w.Amplitude, "-250");
         t.PressTab(w.Amplitude);
         EXPECT_EQ(w.Amplitude->text(), QStringLiteral("-100"));
       }},
      {"typing in Duration", [](auto& t, auto& w) { t.TypeInto(w.Duration, "4"); }},
      {"switching pages",
       [](auto& t, auto&) {
         t.ClickTab(1);
         t.ClickTab(0);
       }},
      {"ticking Loop",
       [](auto& t, auto& w) {
         t.ClickTab(1);
         t.Click(w.Loop);
         t.Click(w.Loop);
       }},
      {"ticking Logarithmic",
       [](auto& t, auto& w) {
         t.ClickTab(1);
         t.Click(w.Logarithmic);
         EXPECT_TRUE(w.Logarithmic->isChecked());
         t.Click(w.Logarithmic);
       }},
      {"trying to choose another device",
       [](auto&, auto& w) {
         QTest::keyClick(w.WaveDevice, Qt::Key_Down);
         EXPECT_EQ(w.WaveDevice->currentIndex(), 0);
       }},
  };
  TGenerator& w = Window();
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    ShowPage(0);
    StartLooped();
    change.act(*this, w);
    EXPECT_TRUE(w.Playing());
    EXPECT_EQ(w.OnButton->text(), QStringLiteral("Off"));
    EXPECT_FALSE(IsDone());
    Click(w.OnButton);
    ExpectIdle();
  }
}

// Leaving a frequency field while a tone runs stops it; the leave comes
// before the click that caused it.
TEST_F(GeneratorControlTest, LeavingAFrequencyFieldStopsTheTone) {
  struct Leave {
    const char* name;
    int page;
    std::function<void(GeneratorControlTest&, TGenerator&)> act;
  };
  const Leave leaves[] = {
      {"Tab", 0, [](auto& t, auto& w) { t.PressTab(w.fEdit); }},
      {"click on Amplitude", 0, [](auto& t, auto& w) { t.Click(w.Amplitude); }},
      {"opening the WaveForm list", 0,
       [](auto& t, auto& w) {
         t.Click(w.WaveForm);
         w.WaveForm->hidePopup();
       }},
      {"click on the Sweep tab", 0, [](auto& t, auto&) { t.ClickTab(1); }},
      {"ticking Loop", 1,
       [](auto& t, auto& w) {
         t.Click(w.Loop);
         EXPECT_FALSE(w.Loop->isChecked());
         w.Loop->setChecked(true);
       }},
      {"click on Duration", 1, [](auto& t, auto& w) { t.Click(w.Duration); }},
      {"ticking Logarithmic", 1,
       [](auto& t, auto& w) {
         t.Click(w.Logarithmic);
         EXPECT_TRUE(w.Logarithmic->isChecked());
         w.Logarithmic->setChecked(false);
       }},
  };
  TGenerator& w = Window();
  for (const Leave& leave : leaves) {
    SCOPED_TRACE(leave.name);
    ShowPage(leave.page);
    StartLooped();
    Click(leave.page == 0 ? w.fEdit : w.fInit);
    ASSERT_TRUE(w.Playing()) << "entering a field changes nothing";
    leave.act(*this, w);
    ExpectIdle();
  }
}

TEST_F(GeneratorControlTest, OffFromAFrequencyFieldRestartsWithTheCurrentValues) {
  TGenerator& w = Window();
  MonitorRecorder recorder(sound_, sound_.DefaultSink().name);
  StartLooped();
  ASSERT_TRUE(Sounds(recorder, ToneOf(Constant(1000, 0)), 64));
  TypeInto(w.Amplitude, QStringLiteral("-6"));  // counts from the next start
  Click(w.fEdit);                               // leaves Amplitude: no stop
  ASSERT_TRUE(w.Playing());

  // The press leaves fEdit, which stops the tone; the click then starts it.
  Click(w.OnButton);
  EXPECT_TRUE(w.Playing());
  EXPECT_EQ(w.OnButton->text(), QStringLiteral("Off"));
  EXPECT_TRUE(Sounds(recorder, ToneOf(Constant(1000, -6)), 44100 + 64));
}

TEST_F(GeneratorControlTest, AStartThatFailsShowsTheErrorAndStaysIdle) {
  TGenerator& w = Window();
  ShowPage(1);
  TypeInto(w.fInit, QStringLiteral("abc"));
  MessageBoxCatcher boxes;
  Click(w.OnButton);
  ASSERT_EQ(boxes.Seen().size(), 1u);
  const SeenBox& box = boxes.Seen()[0];
  EXPECT_EQ(box.title, QStringLiteral("Sonavel "));
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  EXPECT_EQ(box.text, QStringLiteral("'abc' is not a valid integer value."));
  ExpectIdle();
  EXPECT_EQ(w.focusWidget(), w.OnButton);

  // Once the field is mended, On works.
  w.fInit->setText(QStringLiteral("100"));
  StartLooped();
}

// A noise whose samples would clip at the level asked for is refused before
// anything plays, naming the highest level that does not clip.
TEST_F(GeneratorControlTest, ANoiseThatWouldClipIsRefused) {
  TGenerator& w = Window();
  w.WaveForm->setCurrentIndex(3);
  ToneTexts texts;
  texts.waveform = Waveform::kWhiteNoise;
  const std::string message = test::ErrorMessageOf([&] {
    SignalBuffer buffer;
    GenerateSignal(ReadToneTexts(texts), buffer);
  });
  // In whole decibels, the only levels the window's field takes.
  ASSERT_EQ(message.rfind(
                "The level 0 dB would clip this noise: the highest level that does not is -", 0),
            0u)
      << message;
  EXPECT_EQ(message.find('.'), std::string::npos) << message;
  MessageBoxCatcher boxes;
  Click(w.OnButton);
  ASSERT_EQ(boxes.Seen().size(), 1u);
  EXPECT_EQ(boxes.Seen()[0].text, QString::fromStdString(message) + QStringLiteral("."));
  ExpectIdle();
}

// A NUL pasted into a field reaches the box with the rest of the text behind
// it, shown as the field shows it.
TEST_F(GeneratorControlTest, AFieldHoldingANulIsNamedWhole) {
  TGenerator& w = Window();
  ShowPage(1);
  QApplication::clipboard()->setText(
      QString::fromUtf8("12\0"
                        "34",
                        5));
  TypeInto(w.fInit, QString());
  QTest::keyClick(w.fInit, Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(w.fInit->text().size(), 5);
  MessageBoxCatcher boxes;
  Click(w.OnButton);
  ASSERT_EQ(boxes.Seen().size(), 1u);
  EXPECT_EQ(boxes.Seen()[0].text, QStringLiteral("'12 34' is not a valid integer value."));
  ExpectIdle();
}

// Closing the window while a one-shot plays stops it in the close itself.
TEST_F(GeneratorControlTest, ClosingTheWindowDuringAOneShotStopsIt) {
  TGenerator& w = Window();
  MonitorRecorder recorder(sound_, sound_.DefaultSink().name);
  w.Loop->setChecked(false);
  Click(w.OnButton);
  ASSERT_TRUE(w.Playing());
  ASSERT_TRUE(Sounds(recorder, ToneOf(Constant(1000, 0)), 64));
  w.close();
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(w.Playing());
  EXPECT_TRUE(IsDone());
  EXPECT_TRUE(SilentAfter(recorder, recorder.Count()));
}

// As the program runs it: the window deletes itself when closed, here while
// a one-shot plays and the window's timer looks at it.
TEST_F(GeneratorControlTest, AWindowThatDeletesItselfGoesWhileAOneShotPlays) {
  window_->close();
  auto* w = new TGenerator;
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  const QPointer<TGenerator> alive(w);
  w->Loop->setChecked(false);
  QTest::mouseClick(w->OnButton, Qt::LeftButton);
  ASSERT_TRUE(w->Playing());
  w->close();
  EXPECT_TRUE(Eventually([&] { return alive.isNull(); })) << "never deleted";
  EXPECT_TRUE(IsDone());
  window_ = std::make_unique<TGenerator>();
}

TEST_F(GeneratorControlTest, EveryRouteOutOfAOneShotWorks) {
  TGenerator& w = Window();
  struct Route {
    const char* name;
    std::function<void(GeneratorControlTest&, TGenerator&)> act;
  };
  const Route routes[] = {
      {"Off", [](auto& t, auto& w) { t.Click(w.OnButton); }},
      {"a stop rule", [](auto& t, auto& w) { t.ClickArrow(w.UpDown2, Qt::DownArrow); }},
      {"Exit", [](auto&, auto& w) { w.Exit1->trigger(); }},
  };
  for (const Route& route : routes) {
    SCOPED_TRACE(route.name);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.Loop->setChecked(false);
    w.fEdit->setText(QStringLiteral("1000"));
    Click(w.OnButton);
    ASSERT_TRUE(w.Playing());
    route.act(*this, w);
    ExpectIdle();
    EXPECT_TRUE(IsDone());
  }
}

// A one-shot stopped and started again looped plays on past the one-shot's
// own end, until Off.
TEST_F(GeneratorControlTest, ALoopedStartAfterAOneShotPlaysUntilOff) {
  TGenerator& w = Window();
  MonitorRecorder recorder(sound_, sound_.DefaultSink().name);
  w.Loop->setChecked(false);
  Click(w.OnButton);  // once
  ASSERT_TRUE(w.Playing());
  Click(w.OnButton);  // Off
  w.Loop->setChecked(true);
  const std::size_t from = recorder.Count();
  Click(w.OnButton);  // On, looped
  ASSERT_TRUE(w.Playing());
  // Two seconds of sound reach the sink while the timer runs: past the end of
  // the one-second tone, it still plays.
  ASSERT_TRUE(Eventually([&] { return recorder.Count() >= from + 2 * 44100; }));
  EXPECT_TRUE(w.Playing());
  EXPECT_EQ(w.OnButton->text(), QStringLiteral("Off"));
  EXPECT_FALSE(IsDone());
  Click(w.OnButton);
  ExpectIdle();
  EXPECT_TRUE(SilentAfter(recorder, recorder.Count()));
}

class SaveAsTest : public GeneratorControlTest {
 protected:
  QByteArray Bytes(const SignalDefinition& parameters) {
    SignalBuffer buffer;
    GenerateSignal(parameters, buffer);
    return QByteArray(reinterpret_cast<const char*>(buffer.Data()),
                      static_cast<qsizetype>(buffer.Size()));
  }
  static QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
  }
  QTemporaryDir folder_;
};

TEST_F(SaveAsTest, WritesTheSignalByteForByteAndRemembersThePath) {
  TGenerator& w = Window();
  ASSERT_TRUE(folder_.isValid());
  ShowPage(1);
  w.WaveForm->setCurrentIndex(2);
  w.Duration->setText(QStringLiteral("2"));
  w.Amplitude->setText(QStringLiteral("-3"));
  const QString typed = folder_.filePath(QStringLiteral("sweep"));
  {
    SaveDialogAnswerer answer(typed);
    w.SaveWaveFile1->trigger();
    ASSERT_EQ(answer.Seen().size(), 1u);
    EXPECT_FALSE(answer.LeftOpen());
    const SeenSaveDialog& dialog = answer.Seen()[0];
    EXPECT_TRUE(dialog.saves);
    EXPECT_EQ(dialog.selectedFile, QDir::current().absoluteFilePath(QStringLiteral("signal.pcm")));
    EXPECT_EQ(dialog.defaultSuffix, QStringLiteral("pcm"));
    EXPECT_EQ(dialog.nameFilters, (QStringList{QStringLiteral("PCM-Data (*.pcm)"),
                                               QStringLiteral("WAV audio (*.wav)")}));
    EXPECT_EQ(dialog.selectedNameFilter, QStringLiteral("PCM-Data"));
    EXPECT_FALSE(dialog.confirmsOverwrite);
  }
  const QString saved = typed + QStringLiteral(".pcm");
  const QByteArray expected =
      Bytes({SourceOf(Waveform::kTriangular, 100, 10000), 2 * 44100, GainOf(-3)});
  ASSERT_EQ(expected.size(), 2 * 88200);
  EXPECT_EQ(Contents(saved), expected);
  ExpectIdle();

  // The next save starts from that path and replaces the file unasked.
  ShowPage(0);
  SaveDialogAnswerer again(saved);
  w.SaveWaveFile1->trigger();
  ASSERT_EQ(again.Seen().size(), 1u);
  EXPECT_EQ(again.Seen()[0].selectedFile, saved);
  EXPECT_EQ(Contents(saved), Bytes(Constant(1000, -3, 2)));
}

// The type chosen decides the format and the extension of a bare name, and
// the next save starts with it.
TEST_F(SaveAsTest, TheChosenFileTypeDecidesTheFormat) {
  TGenerator& w = Window();
  ASSERT_TRUE(folder_.isValid());
  ShowPage(1);
  w.WaveForm->setCurrentIndex(1);
  w.Amplitude->setText(QStringLiteral("-6"));
  const QByteArray sweep = Bytes({SourceOf(Waveform::kSquare, 100, 10000), 3 * 44100, GainOf(-6)});
  const QString wav = folder_.filePath(QStringLiteral("sweep.wav"));
  {
    SaveDialogAnswerer answer(folder_.filePath(QStringLiteral("sweep")),
                              QStringLiteral("WAV audio (*.wav)"));
    w.SaveWaveFile1->trigger();
    ASSERT_EQ(answer.Seen().size(), 1u);
  }
  EXPECT_EQ(w.SaveDialog1.FileType, SaveFileType::kWavAudio);
  EXPECT_EQ(w.SaveDialog1.FileName, wav);
  const test::WavReading read = test::ReadWithPythonWave(wav.toStdString());
  EXPECT_EQ(read.channels, 1);
  EXPECT_EQ(read.sampleWidth, 2);
  EXPECT_EQ(read.frameRate, 44100);
  EXPECT_EQ(read.frameCount, 3 * 44100);
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(read.frames.data()),
                       static_cast<qsizetype>(read.frames.size())),
            sweep);
  EXPECT_EQ(Contents(wav).size(), 44 + sweep.size());

  // Back to raw PCM: the dialog starts where the last save left it.
  {
    SaveDialogAnswerer answer(folder_.filePath(QStringLiteral("raw")),
                              QStringLiteral("PCM-Data (*.pcm)"));
    w.SaveWaveFile1->trigger();
    ASSERT_EQ(answer.Seen().size(), 1u);
    EXPECT_EQ(answer.Seen()[0].selectedFile, wav);
    EXPECT_EQ(answer.Seen()[0].selectedNameFilter, QStringLiteral("WAV audio"));
    EXPECT_EQ(answer.Seen()[0].defaultSuffix, QStringLiteral("wav"));
  }
  EXPECT_EQ(Contents(folder_.filePath(QStringLiteral("raw.pcm"))), sweep);
  ExpectIdle();
}

// A typed ".wav" or ".pcm" decides the format, whatever type the list shows;
// the list decides only for a name with neither.
TEST_F(SaveAsTest, ATypedExtensionDecidesTheFormat) {
  TGenerator& w = Window();
  ASSERT_TRUE(folder_.isValid());
  const QByteArray tone = Bytes(Constant(1000, 0));
  const struct {
    const char* typed;
    const char* shown;
    SaveFileType written;
  } cases[] = {
      {"x.wav", "PCM-Data (*.pcm)", SaveFileType::kWavAudio},
      {"y.pcm", "WAV audio (*.wav)", SaveFileType::kPcmData},
      {"Z.WAV", "PCM-Data (*.pcm)", SaveFileType::kWavAudio},
      {"t.raw", "WAV audio (*.wav)", SaveFileType::kWavAudio},
      {"u.txt", "PCM-Data (*.pcm)", SaveFileType::kPcmData},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const QString path = folder_.filePath(QString::fromLatin1(c.typed));
    {
      SaveDialogAnswerer answer(path, QString::fromLatin1(c.shown));
      w.SaveWaveFile1->trigger();
      ASSERT_EQ(answer.Seen().size(), 1u);
    }
    EXPECT_EQ(w.SaveDialog1.FileName, path);
    EXPECT_EQ(w.SaveDialog1.FileType, c.written);
    const QByteArray written = Contents(path);
    if (c.written == SaveFileType::kWavAudio) {
      EXPECT_EQ(written.left(4), QByteArray("RIFF"));
      EXPECT_EQ(written.mid(44), tone);
    } else {
      EXPECT_EQ(written, tone);
    }
  }
  ExpectIdle();
}

// Save As straight from typing in Amplitude reads the level as leaving the
// field would: "-20dB" is -20 dB, not +20 dB wrapped.
TEST_F(SaveAsTest, AnAmplitudeNotYetLeftIsReadAsLeavingItWould) {
  TGenerator& w = Window();
  ASSERT_TRUE(folder_.isValid());
  for (const auto& [typed, level] : {std::pair{"-20dB", -20}, {"-13.3", -14}, {"1e1", 0}}) {
    SCOPED_TRACE(typed);
    TypeInto(w.Amplitude, QString::fromLatin1(typed));
    ASSERT_EQ(w.Amplitude->text(), QString::fromLatin1(typed)) << "the field was left";
    const QString path = folder_.filePath(QStringLiteral("level.pcm"));
    SaveDialogAnswerer answer(path);
    w.SaveWaveFile1->trigger();
    ASSERT_EQ(answer.Seen().size(), 1u);
    EXPECT_EQ(Contents(path), Bytes(Constant(1000, level)));
  }
}

// Save As writes what is chosen in the default format: a channel alone in two
// channels (the other one zeros), a noise, a logarithmic sweep.
TEST_F(SaveAsTest, WritesTheChannelTheNoiseAndTheLawChosen) {
  TGenerator& w = Window();
  ASSERT_TRUE(folder_.isValid());
  const QByteArray tone = Bytes(Constant(1000, 0));
  // Left, then right: each frame is the tone's sample and a zero.
  for (const int live : {0, 1}) {
    SCOPED_TRACE(live == 0 ? "Left" : "Right");
    w.Channel->setCurrentIndex(1 + live);
    const QString wav = folder_.filePath(QStringLiteral("channel%1.wav").arg(live));
    SaveDialogAnswerer answer(wav, QStringLiteral("WAV audio (*.wav)"));
    w.SaveWaveFile1->trigger();
    ASSERT_EQ(answer.Seen().size(), 1u);
    const test::WavReading read = test::ReadWithPythonWave(wav.toStdString());
    EXPECT_EQ(read.channels, 2);
    EXPECT_EQ(read.sampleWidth, 2);
    EXPECT_EQ(read.frameRate, 44100);
    ASSERT_EQ(read.frameCount, 44100);
    QByteArray expected(2 * tone.size(), '\0');
    for (qsizetype i = 0; i < tone.size(); i += 2) {
      expected[2 * i + 2 * live] = tone[i];
      expected[2 * i + 2 * live + 1] = tone[i + 1];
    }
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(read.frames.data()),
                         static_cast<qsizetype>(read.frames.size())),
              expected);
    EXPECT_EQ(Contents(wav).size(), 44 + expected.size());
  }

  // Back to "Both": one channel, as always; pink noise and a logarithmic
  // sweep, raw.
  w.Channel->setCurrentIndex(0);
  w.SaveDialog1.FileType = SaveFileType::kPcmData;
  ToneTexts pink;
  pink.level = "-20";
  pink.waveform = Waveform::kPinkNoise;
  const struct {
    const char* name;
    int page;
    int waveform;
    bool logarithmic;
    SignalDefinition parameters;
  } cases[] = {
      {"pink", 0, 4, false, ReadToneTexts(pink)},
      {"log",
       1,
       0,
       true,
       {SourceOf(Waveform::kSine, 100, 10000, SweepLaw::kLogarithmic), 3 * 44100, GainOf(-20)}},
  };
  w.Amplitude->setText(QStringLiteral("-20"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShowPage(c.page);
    w.WaveForm->setCurrentIndex(c.waveform);
    w.Logarithmic->setChecked(c.logarithmic);
    const QString path = folder_.filePath(QString::fromLatin1(c.name) + QStringLiteral(".pcm"));
    SaveDialogAnswerer answer(path, QStringLiteral("PCM-Data (*.pcm)"));
    w.SaveWaveFile1->trigger();
    ASSERT_EQ(answer.Seen().size(), 1u);
    EXPECT_EQ(Contents(path), Bytes(c.parameters));
    EXPECT_EQ(Contents(path).size(), 2 * c.parameters.SampleCount);
  }
  ExpectIdle();
}

TEST_F(SaveAsTest, StopsARunningToneAndLeavesTheGeneratorIdle) {
  TGenerator& w = Window();
  MonitorRecorder recorder(sound_, sound_.DefaultSink().name);
  StartLooped();
  ASSERT_TRUE(Sounds(recorder, ToneOf(Constant(1000, 0)), 64));
  const QString path = folder_.filePath(QStringLiteral("tone.pcm"));
  bool stoppedBeforeTheDialog = false;
  SaveDialogAnswerer answer(path);
  After(0, [&] { stoppedBeforeTheDialog = !w.Playing(); });
  w.SaveWaveFile1->trigger();
  EXPECT_TRUE(stoppedBeforeTheDialog);
  EXPECT_EQ(Contents(path), Bytes(Constant(1000, 0)));
  ExpectIdle();
  EXPECT_TRUE(SilentAfter(recorder, recorder.Count()));
}

TEST_F(SaveAsTest, CancelWritesNothing) {
  TGenerator& w = Window();
  StartLooped();
  SaveDialogAnswerer cancel{QString()};
  w.SaveWaveFile1->trigger();
  ASSERT_EQ(cancel.Seen().size(), 1u);
  EXPECT_TRUE(QDir(folder_.path()).isEmpty());
  EXPECT_FALSE(QFile::exists(QStringLiteral("signal.pcm")));
  ExpectIdle();
  // The name the dialog starts with is unchanged.
  EXPECT_EQ(w.SaveDialog1.FileName, QStringLiteral("signal.pcm"));
}

TEST_F(SaveAsTest, FailuresAreShownAndNothingIsAsked) {
  TGenerator& w = Window();
  // A file that cannot be created.
  const QString nowhere = folder_.filePath(QStringLiteral("missing/signal.pcm"));
  {
    SaveDialogAnswerer answer(nowhere);
    MessageBoxCatcher boxes;
    w.SaveWaveFile1->trigger();
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0].text, QStringLiteral("Cannot create file ") + nowhere + ".");
    EXPECT_EQ(boxes.Seen()[0].title, QStringLiteral("Sonavel "));
  }
  ExpectIdle();

  // An amplitude that was typed but not left is read as leaving it would
  // (1e300 is 0 dB), then the other fields; the failure comes before the
  // dialog is shown.
  ShowPage(1);
  w.fInit->setText(QStringLiteral("abc"));
  TypeInto(w.Amplitude, QStringLiteral("1e300"));
  SaveDialogAnswerer answer(folder_.filePath(QStringLiteral("never.pcm")));
  MessageBoxCatcher boxes;
  w.SaveWaveFile1->trigger();
  EXPECT_TRUE(answer.Seen().empty());
  ASSERT_EQ(boxes.Seen().size(), 1u);
  EXPECT_EQ(boxes.Seen()[0].text, QStringLiteral("'abc' is not a valid integer value."));
  EXPECT_TRUE(QDir(folder_.path()).isEmpty());
  ExpectIdle();
}

// A save that cannot be written whole shows the window's message alone, and
// the file that was there stays as it was.
TEST_F(SaveAsTest, AFailedWriteKeepsTheOldFile) {
  TGenerator& w = Window();
  ASSERT_TRUE(folder_.isValid());
  const QString path = folder_.filePath(QStringLiteral("signal.wav"));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a good file");
  }
  w.SaveDialog1.FileType = SaveFileType::kWavAudio;
  SaveDialogAnswerer answer(path);
  MessageBoxCatcher boxes;
  {
    test::FileSizeLimit limit(50000);  // a second of tone is 88244 bytes
    w.SaveWaveFile1->trigger();
  }
  ASSERT_EQ(boxes.Seen().size(), 1u);
  EXPECT_EQ(boxes.Seen()[0].text, QStringLiteral("Stream write error."));
  EXPECT_EQ(Contents(path), QByteArray("a good file"));
  EXPECT_EQ(QDir(folder_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("signal.wav")});
  ExpectIdle();
}

// The name typed is the file name, double quotes and all: the dialog never
// reads it as a list and never picks another, existing file.
TEST_F(SaveAsTest, QuotesInATypedNameAreTheName) {
  TGenerator& w = Window();
  ASSERT_TRUE(folder_.isValid());
  const QStringList existing = {QStringLiteral("quoted.pcm"), QStringLiteral("a.pcm")};
  for (const QString& name : existing) {
    QFile file(folder_.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep");
  }
  const struct {
    const char* typed;
    const char* saved;
  } cases[] = {
      {"it's \"quoted\" name.pcm", "it's \"quoted\" name.pcm"},
      {"\"a\" \"quoted\"", "\"a\" \"quoted\".pcm"},  // no extension: one is added
      {"\"a.pcm\"", "\"a.pcm\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    w.SaveDialog1.FileName = folder_.filePath(QStringLiteral("signal.pcm"));
    SaveDialogAnswerer answer(QString::fromUtf8(c.typed));
    w.SaveWaveFile1->trigger();
    ASSERT_EQ(answer.Seen().size(), 1u);
    EXPECT_FALSE(answer.LeftOpen());
    const QString saved = folder_.filePath(QString::fromUtf8(c.saved));
    EXPECT_EQ(w.SaveDialog1.FileName, saved);
    EXPECT_EQ(Contents(saved), Bytes(Constant(1000, 0)));
    for (const QString& name : existing) EXPECT_EQ(Contents(folder_.filePath(name)), "keep");
  }
}

// A save leaves nothing of the dialog's on disk: the user's configuration
// folder stays as it was.
TEST_F(SaveAsTest, WritesNothingButTheFile) {
  TGenerator& w = Window();
  QTemporaryDir configuration;
  ASSERT_TRUE(configuration.isValid() && folder_.isValid());
  ScopedEnvironment environment;
  environment.Set("XDG_CONFIG_HOME", configuration.path().toStdString());
  w.SaveDialog1.FileName = folder_.filePath(QStringLiteral("signal.pcm"));
  SaveDialogAnswerer answer(QStringLiteral("kept.pcm"));
  w.SaveWaveFile1->trigger();
  ASSERT_EQ(answer.Seen().size(), 1u);
  EXPECT_EQ(Contents(folder_.filePath(QStringLiteral("kept.pcm"))), Bytes(Constant(1000, 0)));
  EXPECT_TRUE(QDir(configuration.path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                  .isEmpty());
}

// A name longer than the file system takes is refused with the system's
// message, not by a dialog that silently stays open.
TEST_F(SaveAsTest, ANameTooLongIsRefusedInTheErrorBox) {
  TGenerator& w = Window();
  ASSERT_TRUE(folder_.isValid());
  w.SaveDialog1.FileName = folder_.filePath(QStringLiteral("signal.pcm"));
  const QString name = QString(300, QLatin1Char('a')) + QStringLiteral(".pcm");
  SaveDialogAnswerer answer(name);
  MessageBoxCatcher boxes;
  w.SaveWaveFile1->trigger();
  ASSERT_EQ(answer.Seen().size(), 1u);
  EXPECT_FALSE(answer.LeftOpen());
  ASSERT_EQ(boxes.Seen().size(), 1u);
  EXPECT_EQ(boxes.Seen()[0].text,
            QStringLiteral("Cannot create file ") + folder_.filePath(name) + QStringLiteral("."));
  EXPECT_TRUE(QDir(folder_.path()).isEmpty());
  ExpectIdle();
}

TEST_F(GeneratorControlTest, ExitClosesTheWindowAndStopsTheTone) {
  TGenerator& w = Window();
  MonitorRecorder recorder(sound_, sound_.DefaultSink().name);
  StartLooped();
  w.Exit1->trigger();
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(w.Playing());
  EXPECT_TRUE(SilentAfter(recorder, recorder.Count()));
}

TEST_F(GeneratorControlTest, AboutAsksForTheAboutBox) {
  QSignalSpy requests(&Window(), &TGenerator::aboutRequested);
  Window().About1->trigger();
  EXPECT_EQ(requests.count(), 1);
}

// Coming back from the About box is no leave of the field that had the focus:
// the focus returns to it and the tone runs on, sample for sample, however the
// box is closed. (A window manager activates the main window as the box goes;
// the test does the same.)
TEST_F(GeneratorControlTest, ClosingTheAboutBoxKeepsTheFocusAndTheTone) {
  TGenerator& w = Window();
  TAboutBox about(&w, ProductFacts{});
  MonitorRecorder recorder(sound_, sound_.DefaultSink().name);
  StartLooped();
  Click(w.fEdit);
  ASSERT_EQ(QApplication::focusWidget(), w.fEdit);
  const struct {
    const char* how;
    std::function<void()> close;
  } closings[] = {
      {"OK", [&] { Click(about.OKButton); }},
      {"Enter", [&] { QTest::keyClick(about.OKButton, Qt::Key_Return); }},
      {"the close box", [&] { about.close(); }},
  };
  for (const auto& c : closings) {
    SCOPED_TRACE(c.how);
    about.ShowOverMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&about));
    c.close();
    ASSERT_FALSE(about.isVisible());
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_EQ(QApplication::focusWidget(), w.fEdit);
    EXPECT_TRUE(w.Playing());
    EXPECT_EQ(w.OnButton->text(), QStringLiteral("Off"));
  }
  EXPECT_EQ(w.fEdit->text(), QStringLiteral("1000"));
  EXPECT_TRUE(Sounds(recorder, ToneOf(Constant(1000, 0)), 3 * 44100));
}

// While the About box is shown, the main window's commands do nothing, even
// when triggered the way an assistive tool does; afterwards they work again.
TEST_F(GeneratorControlTest, MenuCommandsAreRefusedWhileTheAboutBoxIsShown) {
  TGenerator& w = Window();
  TAboutBox about(&w, ProductFacts{});
  QSignalSpy requests(&w, &TGenerator::aboutRequested);
  about.ShowOverMainWindow();
  {
    SaveDialogAnswerer answer{QString()};
    for (QAction* command : {w.SaveWaveFile1, w.Exit1, w.About1}) {
      SCOPED_TRACE(command->objectName().toStdString());
      EXPECT_FALSE(command->isEnabled());
      command->trigger();
    }
    EXPECT_TRUE(answer.Seen().empty()) << "Save As ran";
  }
  EXPECT_TRUE(w.isVisible()) << "Exit ran";
  EXPECT_EQ(requests.count(), 0) << "About ran";

  Click(about.OKButton);
  for (QAction* command : {w.SaveWaveFile1, w.Exit1, w.About1}) EXPECT_TRUE(command->isEnabled());
  w.About1->trigger();
  EXPECT_EQ(requests.count(), 1);
}

// Without a sound server the device list shows ALSA's outputs, `default`
// first, their names in the tooltips, and none of the plugins beside them; a
// start plays on the chosen one, every sample as Save As writes it.
TEST(GeneratorWithoutSound, ListsAlsasOutputsAndPlaysOnThem) {
  NoPulseServer nothing;
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const AlsaDevices alsa(folder.path().toStdString());
  // A `default` of the user's own, without a description: known by its name.
  alsa.Configure("pcm.!default sonavel_file\n");
  TGenerator w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  ASSERT_GE(w.WaveDevice->count(), 1);
  EXPECT_EQ(w.WaveDevice->itemData(0, kDeviceNameRole).toString(), QStringLiteral("default"));
  EXPECT_EQ(w.WaveDevice->itemText(0), QStringLiteral("Default ALSA output"));
  EXPECT_EQ(w.WaveDevice->itemData(0, Qt::ToolTipRole).toString(),
            QStringLiteral("Default ALSA output\ndefault"));
  EXPECT_EQ(w.WaveDevice->currentIndex(), 0);
  // The rest are the cards' devices, if the machine has any.
  for (int i = 1; i < w.WaveDevice->count(); ++i) {
    SCOPED_TRACE(w.WaveDevice->itemText(i).toStdString());
    EXPECT_TRUE(w.WaveDevice->itemData(i, kDeviceNameRole).toString().contains("CARD="));
  }

  w.Loop->setChecked(false);
  MessageBoxCatcher boxes;
  QTest::mouseClick(w.OnButton, Qt::LeftButton);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !w.Playing(); }, static_cast<int>(kPatience.count() * 1000)))
      << "the one-shot never ended";
  EXPECT_TRUE(boxes.Seen().empty());
  GeneratorTest::ExpectIdle(w);

  const QString saved = folder.filePath(QStringLiteral("tone.pcm"));
  SaveDialogAnswerer answer(saved);
  w.SaveWaveFile1->trigger();
  QFile expected(saved);
  ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
  const QByteArray samples = expected.readAll();
  EXPECT_EQ(samples.size(), 88200);
  QFile played(QString::fromStdString(alsa.FileOutput().string()));
  ASSERT_TRUE(played.open(QIODevice::ReadOnly));
  EXPECT_TRUE(played.readAll() == samples) << "the device did not get the signal's samples";
}

// With no sound server and nothing ALSA can play on, the window says that
// the server is not running, as it would without ALSA.
TEST(GeneratorWithoutSound, WithoutAnyOutputTheServerIsSaidNotToRun) {
  NoPulseServer nothing;
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // ALSA with plugins alone: no card, no `default`.
  const QString config = folder.filePath(QStringLiteral("asoundrc"));
  {
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "pcm.sonavel_rate { type rate slave.pcm \"null\"\n"
        "  hint { show on description \"Rate Converter Plugin\" } }\n");
  }
  ScopedEnvironment alsa;
  alsa.Set("ALSA_CONFIG_PATH", config.toStdString());
  TGenerator w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  EXPECT_EQ(w.WaveDevice->count(), 0);
  MessageBoxCatcher boxes;
  GeneratorTest::Click(w.OnButton);
  ASSERT_EQ(boxes.Seen().size(), 1u);
  EXPECT_EQ(boxes.Seen()[0].text,
            QStringLiteral("No sound output: the sound server is not running."));
  GeneratorTest::ExpectIdle(w);
}

}  // namespace
}  // namespace sonavel::test
