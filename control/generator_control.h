#pragma once

// The generator's rules: On/Off, the rules that stop a running tone, the
// normalisation of the fields that are left, Save As, and the watch over the
// output, for a window that shows them (generator_view.h).
//
// A state machine on the window's thread. The window forwards its handlers
// here and calls Tick every kTickPeriod from its timer; nothing here runs an
// event loop. A start synthesises the signal, waiting for it at most
// kQuietWait (no events are processed meanwhile, as the synthesis of an
// ordinary signal takes less); a synthesis that takes longer goes on while
// the window holds the user's input and shows its progress, and a request to
// close the window cancels it. A one-shot ends on the first tick that finds
// the output done.
//
// The output, the synthesis and the clock are given, so the rules run the
// same on the program's and on a test's.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "control/clock.h"
#include "control/generator_output.h"
#include "control/generator_view.h"
#include "control/synthesis_runner.h"
#include "signal/signal_buffer.h"
#include "signal/signal_definition.h"
#include "signal/signal_format.h"
#include "texts/tone_texts.h"

namespace sonavel {

class GeneratorControl {
 public:
  // How often the window's timer calls Tick: the one-shot's look at the
  // output, the watch over failures and devices, the progress of a long
  // synthesis.
  static constexpr std::chrono::milliseconds kTickPeriod{50};
  // A synthesis shorter than this is simply waited for.
  static constexpr std::chrono::milliseconds kQuietWait{300};

  enum class State {
    kIdle,
    kSynthesising,   // a start computes its signal
    kRunningLooped,  // the device repeats the signal until a stop
    kRunningOnce,    // the device plays the signal once
    kSaving,         // Save As computes its signal or asks for the file
  };

  GeneratorControl(GeneratorView& view, GeneratorOutput& output, SynthesisRunner& synthesis,
                   const Clock& clock);
  // A synthesis under way is cancelled; output stops.
  ~GeneratorControl();
  GeneratorControl(const GeneratorControl&) = delete;
  GeneratorControl& operator=(const GeneratorControl&) = delete;

  State Now() const { return state_; }
  // True from the start of a start sequence until the stop sequence ends.
  bool Playing() const;

  // Lists the devices and shows them; from now on the ticks follow their
  // changes.
  void FillDeviceList();

  // Starts output when idle, stops it otherwise.
  void OnButtonClick();
  // Synthesises the chosen signal and plays it, looped or once. A failure is
  // shown and leaves the generator idle.
  void StartOutput();
  // Stops the device (or the synthesis of a start), frees the signal and
  // returns to idle; nothing when idle.
  void StopOutput();
  // A frequency text, the waveform, the channel or a spin button changed:
  // running output stops.
  void ParameterChanged();
  // The waveform changed: the frequency fields and the sweep's law apply to
  // tones only.
  void WaveformChosen();
  // Leaving Amplitude: its text becomes a whole number from -100 to 0.
  void AmplitudeLeft();
  // Leaving fEdit, fInit or fFinal: fEdit becomes a whole number from 10 to
  // 22000; then running output stops.
  void FrequencyFieldLeft();
  // Save As: stops output, synthesises the signal, asks for a file and
  // writes the signal there. A failure is shown.
  void SaveAs();
  // The user asks to close the window: true when it may close now; false
  // while a synthesis runs, which is cancelled, and the window is closed
  // once it has ended.
  bool CloseRequested();
  // The window closes: output stops.
  void Closing();
  // The window's timer.
  void Tick();

  // The inputs of one synthesis, read from the fields as they stand now.
  // Throws Error as ReadToneTexts does.
  SignalDefinition ReadSignalDefinition() const;
  // The format the chosen signal is made in.
  SignalFormat ChosenFormat() const;

 private:
  // Reads the parameters and starts the synthesis; true when it ended within
  // the quiet wait. Throws what reading the fields throws.
  bool BeginSynthesis();
  // A synthesis that did not end within the quiet wait: the window holds its
  // input and shows the progress until a tick finds it ended.
  void WaitOnTicks();
  // The synthesis has ended: what it was for goes on.
  void SynthesisEnded();
  void PlaySignal();
  void SaveSignal();
  // Back to idle from a start that failed, and the user is told why (call
  // only inside a catch block).
  void StartFailed();
  // Output that failed by itself: stops it and tells the user why. False
  // when it has not failed.
  bool StopOnOutputFailure();
  void ShowProgress();

  GeneratorView& view_;
  GeneratorOutput& output_;
  SynthesisRunner& runner_;
  const Clock& clock_;

  State state_ = State::kIdle;
  // The signal of the running output, or of the synthesis under way; it
  // outlives the synthesis below.
  std::unique_ptr<SignalBuffer> signal_;
  std::unique_ptr<RunningSynthesis> synthesis_;
  std::int64_t sampleCount_ = 0;
  Clock::time_point synthesisStarted_{};
  bool closeWhenEnded_ = false;
  bool followingDevices_ = false;
  std::uint64_t deviceChanges_ = 0;  // the change count the list shows
};

// The message of the exception being handled (call only inside a catch
// block): an Error's or another standard exception's, "Out of memory" or
// "Unknown error".
std::string CurrentErrorMessage();

}  // namespace sonavel
