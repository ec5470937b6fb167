#include "control/generator_control.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <new>
#include <optional>
#include <vector>

#include "files/pcm_file.h"
#include "files/wav_file.h"
#include "signal/channel_map.h"
#include "signal/error.h"
#include "signal/waveform.h"
#include "texts/text_readers.h"
#include "texts/tone_texts.h"

namespace sonavel {
namespace {

// The range leaving fEdit brings its frequency into, in hertz. (The
// amplitude's is WholeLevelOf's.)
constexpr std::int32_t kLowestFrequency = 10;
constexpr std::int32_t kHighestFrequency = 22000;

const std::string kOn = "On";
const std::string kOff = "Off";
const std::string kWait = "Wait";

ToneTexts TextsOf(const GeneratorFields& fields) {
  // A constant tone lasts one second; the sweep's duration is its field's.
  ToneTexts texts;
  texts.level = fields.amplitude;
  texts.mode = fields.constantPage ? ToneMode::kConstant : ToneMode::kSweep;
  texts.duration = fields.constantPage ? "1" : fields.duration;
  texts.waveform = WaveformAt(fields.waveform);
  // A noise has no frequency and no law: its disabled fields are not read.
  if (!IsNoise(texts.waveform)) {
    texts.frequency = fields.frequency;
    texts.initialFrequency = fields.initialFrequency;
    texts.finalFrequency = fields.finalFrequency;
    texts.logarithmic = fields.logarithmic;
  }
  if (fields.channel >= 0 && fields.channel < static_cast<int>(kWindowChannels.size()))
    texts.channel = kWindowChannels[static_cast<std::size_t>(fields.channel)].map;
  return texts;
}

}  // namespace

std::string CurrentErrorMessage() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "Out of memory";
  } catch (const Error& error) {
    return error.Message();
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "Unknown error";
  }
}

GeneratorControl::GeneratorControl(GeneratorView& view, GeneratorOutput& output,
                                   SynthesisRunner& synthesis, const Clock& clock)
    : view_(view), output_(output), runner_(synthesis), clock_(clock) {}

GeneratorControl::~GeneratorControl() {
  synthesis_.reset();
  if (state_ == State::kRunningLooped || state_ == State::kRunningOnce) output_.Stop();
}

bool GeneratorControl::Playing() const {
  return state_ == State::kSynthesising || state_ == State::kRunningLooped ||
         state_ == State::kRunningOnce;
}

void GeneratorControl::FillDeviceList() {
  // Listed first: the list says whose outputs it holds.
  const std::vector<OutputDevice> devices = output_.ListDevices();
  view_.ShowDevices(devices, output_.DevicesAreAlsas());
  deviceChanges_ = output_.DeviceChanges();
  followingDevices_ = true;
}

void GeneratorControl::OnButtonClick() {
  if (!Playing())
    StartOutput();
  else
    StopOutput();
}

void GeneratorControl::StartOutput() {
  if (state_ != State::kIdle) return;
  state_ = State::kSynthesising;
  // Disabled first: the caption is shown at once, as it then stands.
  view_.EnableButton(false);
  view_.SetButtonCaption(kWait);
  try {
    if (!BeginSynthesis()) return WaitOnTicks();
  } catch (...) {
    return StartFailed();
  }
  SynthesisEnded();
}

bool GeneratorControl::BeginSynthesis() {
  signal_ = std::make_unique<SignalBuffer>(ChosenFormat());
  const SignalDefinition parameters = ReadSignalDefinition();
  sampleCount_ = parameters.SampleCount;
  closeWhenEnded_ = false;
  synthesisStarted_ = clock_.Now();
  synthesis_ = runner_.Start(parameters, *signal_);
  return synthesis_->WaitFor(kQuietWait);
}

void GeneratorControl::WaitOnTicks() {
  view_.HoldInput(true);
  ShowProgress();
}

void GeneratorControl::ShowProgress() {
  if (clock_.Now() - synthesisStarted_ < kQuietWait) return;
  const double share =
      sampleCount_ > 0 ? static_cast<double>(synthesis_->SamplesDone()) / sampleCount_ : 1.0;
  view_.ShowProgress(std::clamp(share, 0.0, 1.0));
}

void GeneratorControl::SynthesisEnded() {
  // The synthesis is let go before anything that may show a dialog, so the
  // ticks meanwhile find none.
  const std::unique_ptr<RunningSynthesis> ended = std::move(synthesis_);
  view_.ShowProgress(std::nullopt);
  view_.HoldInput(false);
  const bool starting = state_ == State::kSynthesising;
  if (closeWhenEnded_) {
    signal_.reset();
    state_ = State::kIdle;
    if (starting) view_.EnableButton(true);
    view_.SetButtonCaption(kOn);
    view_.Close();
    return;
  }
  try {
    ended->Result();
  } catch (...) {
    if (starting) return StartFailed();
    signal_.reset();
    state_ = State::kIdle;
    view_.SetButtonCaption(kOn);
    return view_.ShowError(CurrentErrorMessage());
  }
  if (starting)
    PlaySignal();
  else
    SaveSignal();
}

void GeneratorControl::StartFailed() {
  const std::string message = CurrentErrorMessage();
  synthesis_.reset();
  signal_.reset();
  state_ = State::kIdle;
  view_.EnableButton(true);
  view_.SetButtonCaption(kOn);
  view_.ShowError(message);
}

void GeneratorControl::PlaySignal() {
  view_.EnableButton(true);
  const GeneratorFields fields = view_.Fields();
  try {
    output_.Play(fields.device, *signal_, fields.loop);
  } catch (...) {
    // No sound can come: back to idle, and the user is told why.
    const std::string message = CurrentErrorMessage();
    signal_.reset();
    state_ = State::kIdle;
    view_.SetButtonCaption(kOn);
    return view_.ShowError(message);
  }
  state_ = fields.loop ? State::kRunningLooped : State::kRunningOnce;
  view_.EnableDeviceList(false);
  view_.SetButtonCaption(kOff);
}

void GeneratorControl::StopOutput() {
  if (!Playing()) return;
  if (synthesis_) {
    synthesis_.reset();
    view_.ShowProgress(std::nullopt);
    view_.HoldInput(false);
    view_.EnableButton(true);
  } else {
    output_.Stop();
  }
  signal_.reset();
  state_ = State::kIdle;
  view_.EnableDeviceList(true);
  view_.SetButtonCaption(kOn);
}

void GeneratorControl::ParameterChanged() {
  if (Playing()) OnButtonClick();
}

void GeneratorControl::WaveformChosen() {
  view_.EnableToneFields(!IsNoise(WaveformAt(view_.Fields().waveform)));
}

void GeneratorControl::AmplitudeLeft() {
  view_.SetAmplitudeText(std::to_string(WholeLevelOf(view_.Fields().amplitude)));
}

void GeneratorControl::FrequencyFieldLeft() {
  const std::int32_t value = std::clamp(ReadWholeNumberLeniently(view_.Fields().frequency),
                                        kLowestFrequency, kHighestFrequency);
  view_.SetFrequencyText(std::to_string(value));
  if (Playing()) OnButtonClick();
}

void GeneratorControl::SaveAs() {
  if (synthesis_ || state_ == State::kSaving) return;
  StopOutput();
  state_ = State::kSaving;
  view_.SetButtonCaption(kWait);
  try {
    if (!BeginSynthesis()) return WaitOnTicks();
  } catch (...) {
    const std::string message = CurrentErrorMessage();
    synthesis_.reset();
    signal_.reset();
    state_ = State::kIdle;
    view_.SetButtonCaption(kOn);
    return view_.ShowError(message);
  }
  SynthesisEnded();
}

void GeneratorControl::SaveSignal() {
  view_.SetButtonCaption(kOn);
  // The signal is freed on every path out of here.
  const std::unique_ptr<SignalBuffer> signal = std::move(signal_);
  try {
    if (const std::optional<SaveChoice> choice = view_.AskSaveFile()) {
      if (choice->format == SaveFormat::kWavAudio)
        SaveToWavFile(*signal, choice->fileName);
      else
        SaveToFile(*signal, choice->fileName);
    }
  } catch (...) {
    state_ = State::kIdle;
    return view_.ShowError(CurrentErrorMessage());
  }
  state_ = State::kIdle;
}

bool GeneratorControl::CloseRequested() {
  if (!synthesis_) return true;
  closeWhenEnded_ = true;
  synthesis_->Cancel();
  return false;
}

void GeneratorControl::Closing() {
  StopOutput();
}

void GeneratorControl::Tick() {
  if (synthesis_) {
    if (synthesis_->Finished())
      SynthesisEnded();
    else
      ShowProgress();
    return;
  }
  if (StopOnOutputFailure()) return;
  if (state_ == State::kRunningOnce && output_.IsDone()) return StopOutput();
  // While output runs the list is disabled and its numbers are in use: a
  // change is taken up after the stop.
  if (!followingDevices_ || state_ != State::kIdle) return;
  const std::uint64_t changes = output_.DeviceChanges();
  if (changes != deviceChanges_) {
    deviceChanges_ = changes;
    const std::vector<OutputDevice> devices = output_.KnownDevices();
    view_.ShowDevices(devices, output_.DevicesAreAlsas());
  }
}

bool GeneratorControl::StopOnOutputFailure() {
  if (state_ != State::kRunningLooped && state_ != State::kRunningOnce) return false;
  const std::string failure = output_.Failure();
  if (failure.empty()) return false;
  StopOutput();
  view_.ShowError(failure);
  return true;
}

SignalDefinition GeneratorControl::ReadSignalDefinition() const {
  const GeneratorFields fields = view_.Fields();
  const ToneTexts texts = TextsOf(fields);
  SignalDefinition parameters = ReadToneTexts(texts, ReadSignalFormat(texts));
  // A looped noise is made periodic in its loop.
  parameters.Looped = fields.loop;
  return parameters;
}

SignalFormat GeneratorControl::ChosenFormat() const {
  return ReadSignalFormat(TextsOf(view_.Fields()));
}

}  // namespace sonavel
