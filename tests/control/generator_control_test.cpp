// The generator's rules on a fake window, a null output and a virtual clock:
// On/Off, the stop rules, the one-shot, the normalisation, Save As, errors,
// the watch over the output and a long synthesis.

#include "control/generator_control.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "signal/gain.h"
#include "signal/generate_signal.h"
#include "tests/control/fake_view.h"
#include "tests/control/null_output.h"
#include "tests/control/step_synthesis.h"
#include "tests/support/test_directory.h"
#include "tests/support/wav_reader.h"
#include "texts/tone_texts.h"

namespace sonavel::test {
namespace {

using State = GeneratorControl::State;

std::vector<std::uint8_t> BytesOf(const SignalDefinition& parameters,
                                  const SignalFormat& format = kDefaultSignalFormat) {
  SignalBuffer buffer(format);
  GenerateSignal(parameters, buffer);
  return {buffer.Data(), buffer.Data() + buffer.Size()};
}

SignalDefinition Constant(int hertz, long double level) {
  return {SourceOf(Waveform::kSine, hertz, hertz), 44100, GainOf(level)};
}

class GeneratorControlRules : public InTestDirectory {
 protected:
  GeneratorControlRules() { control_.FillDeviceList(); }

  // Ticks as the window's timer does, `count` times.
  void Tick(int count = 1) {
    for (int i = 0; i < count; ++i) {
      clock_.Advance(GeneratorControl::kTickPeriod);
      control_.Tick();
    }
  }
  void StartLooped() {
    view_.fields.loop = true;
    control_.OnButtonClick();
    ASSERT_EQ(control_.Now(), State::kRunningLooped);
  }
  void ExpectIdle() {
    EXPECT_EQ(control_.Now(), State::kIdle);
    EXPECT_FALSE(control_.Playing());
    EXPECT_EQ(view_.caption, "On");
    EXPECT_TRUE(view_.buttonEnabled);
    EXPECT_TRUE(view_.deviceListEnabled);
    EXPECT_FALSE(view_.inputHeld);
    EXPECT_FALSE(view_.progress.has_value());
    EXPECT_FALSE(output_.playing);
  }
  std::vector<std::uint8_t> Contents(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
  }

 public:  // also for the lambdas of the tests' tables
  FakeView view_;
  NullOutput output_;
  VirtualClock clock_;
  StepSynthesis synthesis_{clock_};
  GeneratorControl control_{view_, output_, synthesis_, clock_};
};

TEST_F(GeneratorControlRules, OnPlaysTheChosenSignalLoopedAndOffStopsIt) {
  view_.fields.device = 1;
  view_.fields.amplitude = "-6";
  view_.fields.waveform = 1;
  control_.OnButtonClick();
  EXPECT_EQ(view_.captions, (std::vector<std::string>{"Wait disabled", "Off"}));
  EXPECT_TRUE(control_.Playing());
  EXPECT_TRUE(view_.buttonEnabled);
  EXPECT_FALSE(view_.deviceListEnabled);
  ASSERT_EQ(output_.played.size(), 1u);
  EXPECT_EQ(output_.played[0].device, 1);
  EXPECT_TRUE(output_.played[0].loop);
  EXPECT_EQ(output_.played[0].bytes,
            BytesOf({SourceOf(Waveform::kSquare, 1000, 1000), 44100, GainOf(-6)}));
  EXPECT_FALSE(view_.inputHeld) << "a quick synthesis holds nothing";
  EXPECT_TRUE(view_.progressShown.empty());

  Tick(100);  // a looped tone never ends by itself
  EXPECT_EQ(control_.Now(), State::kRunningLooped);
  control_.OnButtonClick();
  EXPECT_EQ(output_.stops, 1);
  ExpectIdle();
}

// What a start reads: the page shown decides the mode; a noise reads no
// frequency, so letters there do not matter; Left and Right play two
// channels.
TEST_F(GeneratorControlRules, AStartReadsThePageTheWaveformAndTheChannel) {
  struct Case {
    const char* name;
    std::function<void(GeneratorFields&)> set;
    SignalDefinition parameters;
    SignalFormat format;
  };
  SignalFormat stereo = kDefaultSignalFormat;
  stereo.channels = 2;
  ToneTexts pink;
  pink.level = "-20";
  pink.waveform = Waveform::kPinkNoise;
  SignalDefinition left = Constant(1000, 0);
  left.Channels = ChannelMap::Left();
  const Case cases[] = {
      {"a 4 s sweep",
       [](auto& f) {
         f.constantPage = false;
         f.duration = "4";
         f.finalFrequency = "5000";
       },
       {SourceOf(Waveform::kSine, 100, 5000), 4 * 44100, GainOf(0)},
       kDefaultSignalFormat},
      {"letters in fFinal on the Constant page", [](auto& f) { f.finalFrequency = "abc"; },
       Constant(1000, 0), kDefaultSignalFormat},
      {"a logarithmic triangle sweep",
       [](auto& f) {
         f.constantPage = false;
         f.waveform = 2;
         f.logarithmic = true;
       },
       {SourceOf(Waveform::kTriangular, 100, 10000, SweepLaw::kLogarithmic), 3 * 44100, GainOf(0)},
       kDefaultSignalFormat},
      {"pink noise",
       [](auto& f) {
         f.amplitude = "-20";
         f.waveform = 4;
         f.frequency = "abc";
       },
       ReadToneTexts(pink), kDefaultSignalFormat},
      {"left", [](auto& f) { f.channel = 1; }, left, stereo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_.fields = GeneratorFields{};
    c.set(view_.fields);
    output_.played.clear();
    control_.OnButtonClick();
    EXPECT_TRUE(view_.errors.empty()) << view_.errors.back();
    ASSERT_EQ(output_.played.size(), 1u);
    EXPECT_EQ(output_.played[0].channels, c.format.channels);
    EXPECT_EQ(output_.played[0].bytes, BytesOf(c.parameters, c.format));
    control_.OnButtonClick();
    ExpectIdle();
  }
}

// Each change that stops a running tone does, leaving "On" for the user to
// press; the others leave it running.
TEST_F(GeneratorControlRules, TheStopRules) {
  const struct {
    const char* name;
    std::function<void(GeneratorControl&)> act;
    bool stops;
  } rules[] = {
      {"a frequency text, the waveform, the channel or a spin button",
       [](auto& c) { c.ParameterChanged(); }, true},
      {"leaving a frequency field", [](auto& c) { c.FrequencyFieldLeft(); }, true},
      {"the window closing", [](auto& c) { c.Closing(); }, true},
      {"leaving Amplitude", [](auto& c) { c.AmplitudeLeft(); }, false},
      {"choosing a noise alone", [](auto& c) { c.WaveformChosen(); }, false},
  };
  for (const auto& rule : rules) {
    SCOPED_TRACE(rule.name);
    for (const bool loop : {true, false}) {
      view_.fields.loop = loop;
      control_.OnButtonClick();
      ASSERT_EQ(control_.Now(), loop ? State::kRunningLooped : State::kRunningOnce);
      const int stops = output_.stops;
      rule.act(control_);
      if (rule.stops) {
        EXPECT_EQ(output_.stops, stops + 1);
        ExpectIdle();
        EXPECT_EQ(output_.played.size(), static_cast<std::size_t>(synthesis_.started))
            << "restarted";
      } else {
        EXPECT_TRUE(control_.Playing());
        EXPECT_EQ(view_.caption, "Off");
        control_.StopOutput();
      }
    }
  }
  // Idle, none of them starts anything.
  for (const auto& rule : rules) rule.act(control_);
  EXPECT_EQ(output_.played.size(), static_cast<std::size_t>(synthesis_.started));
  ExpectIdle();
}

TEST_F(GeneratorControlRules, AOneShotReturnsToOnOnTheFirstTickAfterItEnds) {
  view_.fields.loop = false;
  control_.OnButtonClick();
  EXPECT_EQ(control_.Now(), State::kRunningOnce);
  EXPECT_EQ(view_.caption, "Off");
  EXPECT_FALSE(output_.played[0].loop);
  output_.done = false;
  Tick(20);  // a second of tone playing
  EXPECT_EQ(control_.Now(), State::kRunningOnce);
  EXPECT_FALSE(view_.deviceListEnabled);
  output_.PlayOut();
  Tick();
  EXPECT_EQ(output_.stops, 1);
  ExpectIdle();

  // An empty sweep is still handed over, shows "Off", and ends on the next
  // tick.
  view_.fields.constantPage = false;
  view_.fields.duration = "0";
  control_.OnButtonClick();
  ASSERT_EQ(output_.played.size(), 2u);
  EXPECT_TRUE(output_.played[1].bytes.empty());
  EXPECT_EQ(view_.caption, "Off");
  Tick();
  ExpectIdle();
}

TEST_F(GeneratorControlRules, LeavingAFieldNormalisesIt) {
  const struct {
    std::string typed;
    std::string amplitude;
    std::string frequency;
  } cases[] = {
      {"5", "0", "10"},        {"-250", "-100", "10"},  {"-37", "-37", "10"},
      {"30000", "0", "22000"}, {"21000", "0", "21000"}, {"abc", "0", "10"},
      {"-3.5", "-4", "10"},    {"", "0", "10"},         {"-13.3", "-14", "13"},
      {"-20dB", "-20", "20"},  {"1e1", "0", "10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    view_.fields.amplitude = c.typed;
    view_.fields.frequency = c.typed;
    view_.fields.initialFrequency = "5";
    control_.AmplitudeLeft();
    EXPECT_EQ(view_.fields.amplitude, c.amplitude);
    EXPECT_EQ(view_.fields.frequency, c.typed) << "Amplitude's leave touches fEdit";
    control_.FrequencyFieldLeft();
    EXPECT_EQ(view_.fields.frequency, c.frequency);
    EXPECT_EQ(view_.fields.initialFrequency, "5") << "fInit is never normalised";
  }
}

TEST_F(GeneratorControlRules, ANoiseDisablesTheToneFields) {
  for (int waveform = 0; waveform < static_cast<int>(kWaveforms.size()); ++waveform) {
    view_.fields.waveform = waveform;
    control_.WaveformChosen();
    EXPECT_EQ(view_.toneFieldsEnabled, !IsNoise(WaveformAt(waveform))) << waveform;
  }
}

TEST_F(GeneratorControlRules, SaveAsStopsOutputAndWritesTheSignal) {
  StartLooped();
  view_.fields.constantPage = false;
  view_.fields.duration = "2";
  view_.fields.amplitude = "-3";
  const std::filesystem::path pcm = dir_ / "sweep.pcm";
  view_.saveAnswer = SaveChoice{pcm.string(), SaveFormat::kPcmData};
  control_.SaveAs();
  EXPECT_EQ(output_.stops, 1);
  EXPECT_EQ(view_.saveQuestions, 1);
  const std::vector<std::uint8_t> sweep =
      BytesOf({SourceOf(Waveform::kSine, 100, 10000), 2 * 44100, GainOf(-3)});
  EXPECT_EQ(Contents(pcm), sweep);
  ExpectIdle();
  EXPECT_EQ(output_.played.size(), 1u) << "the tone was started again";

  const std::filesystem::path wav = dir_ / "sweep.wav";
  view_.saveAnswer = SaveChoice{wav.string(), SaveFormat::kWavAudio};
  control_.SaveAs();
  const WavReading read = ReadWithPythonWave(wav.string());
  EXPECT_EQ(read.channels, 1);
  EXPECT_EQ(read.frameRate, 44100);
  EXPECT_EQ(read.frames, sweep);

  // Cancelled: the signal was computed, nothing is written.
  view_.saveAnswer.reset();
  std::filesystem::remove(pcm);
  control_.SaveAs();
  EXPECT_EQ(view_.saveQuestions, 3);
  EXPECT_FALSE(std::filesystem::exists(pcm));
  EXPECT_TRUE(view_.errors.empty());
  ExpectIdle();
}

TEST_F(GeneratorControlRules, AFailedSaveIsShownAndLeavesTheGeneratorIdle) {
  // A file that cannot be created.
  const std::filesystem::path nowhere = dir_ / "missing" / "signal.pcm";
  view_.saveAnswer = SaveChoice{nowhere.string(), SaveFormat::kPcmData};
  control_.SaveAs();
  EXPECT_EQ(view_.errors, (std::vector<std::string>{"Cannot create file " + nowhere.string()}));
  ExpectIdle();

  // A level not yet left is read as leaving it would (1e300 is 0 dB), then
  // the other fields; the failure comes before the file is asked for.
  view_.errors.clear();
  view_.fields.constantPage = false;
  view_.fields.initialFrequency = "abc";
  view_.fields.amplitude = "1e300";
  control_.SaveAs();
  EXPECT_EQ(view_.errors, (std::vector<std::string>{"'abc' is not a valid integer value"}));
  EXPECT_EQ(view_.saveQuestions, 1);
  ExpectIdle();
}

TEST_F(GeneratorControlRules, AStartThatFailsIsShownAndLeavesTheGeneratorIdle) {
  const struct {
    const char* name;
    std::function<void(GeneratorControlRules&)> set;
    std::string message;
  } cases[] = {
      {"a frequency that is no whole number",
       [](auto& t) {
         t.view_.fields.constantPage = false;
         t.view_.fields.initialFrequency = "abc";
       },
       "'abc' is not a valid integer value"},
      {"a level louder than full scale, read as 0 dB, and then a frequency",
       [](auto& t) {
         t.view_.fields.amplitude = "1e300";
         t.view_.fields.frequency = "x";
       },
       "'x' is not a valid integer value"},
      {"an output that refuses",
       [](auto& t) { t.output_.refusal = "No sound output: the sound server is not running"; },
       "No sound output: the sound server is not running"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view_.fields = GeneratorFields{};
    output_.refusal.reset();
    view_.errors.clear();
    c.set(*this);
    control_.OnButtonClick();
    EXPECT_EQ(view_.errors, (std::vector<std::string>{c.message}));
    EXPECT_EQ(view_.captions.back(), "On");
    ExpectIdle();
  }
  EXPECT_TRUE(output_.played.empty());
  // Mended, On works.
  output_.refusal.reset();
  view_.fields = GeneratorFields{};
  StartLooped();
}

TEST_F(GeneratorControlRules, OutputThatFailsIsStoppedAndToldOnTheNextTick) {
  for (const bool loop : {true, false}) {
    SCOPED_TRACE(loop ? "looped" : "once");
    view_.errors.clear();
    view_.fields.loop = loop;
    control_.OnButtonClick();
    output_.done = false;
    Tick(3);
    output_.failure = "The sound stopped: the sound server went away";
    Tick();
    EXPECT_EQ(view_.errors,
              (std::vector<std::string>{"The sound stopped: the sound server went away"}));
    ExpectIdle();
  }
}

TEST_F(GeneratorControlRules, TheDeviceListFollowsChangesWhileIdleOnly) {
  ASSERT_EQ(view_.deviceLists.size(), 1u);
  EXPECT_EQ(view_.deviceLists[0], output_.devices);
  Tick(5);
  EXPECT_EQ(view_.deviceLists.size(), 1u) << "nothing changed";

  output_.devices.pop_back();
  ++output_.changes;
  Tick();
  ASSERT_EQ(view_.deviceLists.size(), 2u);
  EXPECT_EQ(view_.deviceLists[1], output_.devices);

  // While a tone runs, the list's numbers are in use: the change waits for
  // the stop.
  StartLooped();
  output_.devices.push_back({"null.c", "Out C", 44100});
  ++output_.changes;
  Tick(5);
  EXPECT_EQ(view_.deviceLists.size(), 2u);
  control_.OnButtonClick();
  Tick();
  ASSERT_EQ(view_.deviceLists.size(), 3u);
  EXPECT_EQ(view_.deviceLists[2], output_.devices);

  // The server gone, the list is ALSA's and shown as such.
  output_.noServer = true;
  ++output_.changes;
  Tick();
  EXPECT_EQ(view_.deviceListsAlsas, (std::vector<bool>{false, false, false, true}));
  control_.FillDeviceList();
  EXPECT_EQ(view_.deviceListsAlsas.back(), true);
}

// A synthesis that outlasts the quiet wait goes on over the ticks: the window
// holds its input and shows the share done; once it ends the tone plays.
TEST_F(GeneratorControlRules, ALongSynthesisShowsProgressAndTakesNoInput) {
  synthesis_.hold = true;
  view_.fields.constantPage = false;
  view_.fields.duration = "4";
  const auto started = clock_.Now();
  control_.OnButtonClick();
  EXPECT_EQ(clock_.Now() - started, GeneratorControl::kQuietWait) << "waited once, quietly";
  EXPECT_EQ(control_.Now(), State::kSynthesising);
  EXPECT_TRUE(control_.Playing());
  EXPECT_TRUE(view_.inputHeld);
  EXPECT_EQ(view_.caption, "Wait");
  EXPECT_FALSE(view_.buttonEnabled);
  EXPECT_EQ(view_.progressShown, (std::vector<double>{0.0}));
  EXPECT_TRUE(output_.played.empty());

  for (const std::int64_t done : {44100, 88200, 132300}) {
    synthesis_.SetDone(done);
    Tick();
    EXPECT_TRUE(view_.inputHeld);
    EXPECT_EQ(view_.caption, "Wait");
  }
  EXPECT_EQ(view_.progressShown, (std::vector<double>{0.0, 0.25, 0.5, 0.75}));
  // Save As cannot start another synthesis meanwhile.
  control_.SaveAs();
  EXPECT_EQ(synthesis_.started, 1);
  EXPECT_EQ(view_.saveQuestions, 0);

  synthesis_.Release();
  Tick();
  EXPECT_FALSE(view_.inputHeld);
  EXPECT_FALSE(view_.progress.has_value());
  EXPECT_EQ(control_.Now(), State::kRunningLooped);
  EXPECT_EQ(view_.caption, "Off");
  EXPECT_TRUE(view_.buttonEnabled);
  ASSERT_EQ(output_.played.size(), 1u);
  EXPECT_EQ(output_.played[0].bytes,
            BytesOf({SourceOf(Waveform::kSine, 100, 10000), 4 * 44100, GainOf(0)}));
  EXPECT_EQ(view_.closes, 0);
}

TEST_F(GeneratorControlRules, ClosingDuringALongSynthesisCancelsItAndNothingSounds) {
  for (const bool save : {false, true}) {
    SCOPED_TRACE(save ? "Save As" : "On");
    synthesis_.hold = true;
    view_.closes = 0;
    view_.saveAnswer = SaveChoice{(dir_ / "never.pcm").string(), SaveFormat::kPcmData};
    if (save)
      control_.SaveAs();
    else
      control_.OnButtonClick();
    ASSERT_TRUE(synthesis_.Running());
    synthesis_.SetDone(20000);
    Tick(3);

    EXPECT_FALSE(control_.CloseRequested()) << "the window closed under a running synthesis";
    EXPECT_EQ(synthesis_.cancels, save ? 2 : 1);
    EXPECT_EQ(view_.closes, 0);
    Tick();
    EXPECT_EQ(view_.closes, 1);
    ExpectIdle();
    EXPECT_TRUE(output_.played.empty()) << "a cancelled tone sounded";
    EXPECT_EQ(view_.saveQuestions, 0);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "never.pcm"));
    EXPECT_TRUE(view_.errors.empty());
    EXPECT_TRUE(control_.CloseRequested()) << "idle, the window closes at once";
  }
}

// A stop that reaches the rules while a start's synthesis runs (a field set
// by an assistive tool, the window destroyed) cancels the synthesis, and
// ends it, before its signal is let go.
TEST_F(GeneratorControlRules, AStopDuringALongSynthesisCancelsIt) {
  synthesis_.hold = true;
  control_.OnButtonClick();
  ASSERT_EQ(control_.Now(), State::kSynthesising);
  control_.ParameterChanged();
  EXPECT_EQ(synthesis_.cancels, 1);
  EXPECT_FALSE(synthesis_.Running()) << "let go of while it ran";
  ExpectIdle();
  EXPECT_TRUE(output_.played.empty());
  Tick(3);
  EXPECT_TRUE(output_.played.empty());
  EXPECT_EQ(view_.closes, 0);
}

// Closing the window while a one-shot plays stops it in the same call: no
// tick is needed for the window to go.
TEST_F(GeneratorControlRules, ClosingDuringAOneShotStopsItAtOnce) {
  view_.fields.loop = false;
  control_.OnButtonClick();
  output_.done = false;
  Tick(4);
  EXPECT_TRUE(control_.CloseRequested());
  control_.Closing();
  EXPECT_EQ(output_.stops, 1);
  ExpectIdle();
  Tick();
  EXPECT_EQ(output_.stops, 1);
}

}  // namespace
}  // namespace sonavel::test
