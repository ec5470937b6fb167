#include "cli/measured_path.h"

#include <algorithm>
#include <vector>

#include "audio/wave_output.h"
#include "cli/play.h"
#include "signal/error.h"

namespace sonavel::cli {
namespace {

bool IsDigits(const std::string& text) {
  return !text.empty() && text.size() <= 9 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

const SoundBackend& MeasuredBackend(const std::string& name) {
  const SoundBackend* const chosen = FindSoundBackend(name);
  return chosen ? *chosen : SoundBackends().front();
}

std::unique_ptr<InputBackend> InputsOf(const SoundBackend& backend) {
  return backend.input();
}

std::string InputList(const SoundBackend& backend, InputBackend& inputs) {
  std::string list;
  const std::vector<InputInfo> listed = inputs.ListInputs();
  for (std::size_t i = 0; i < listed.size(); ++i)
    list += (backend.fallback ? listed[i].name : std::to_string(i)) + "\t" + listed[i].description +
            "\n";
  return list;
}

InputInfo FindInput(const SoundBackend& backend, InputBackend& inputs, const std::string& input) {
  if (backend.fallback) return {input, input};
  const std::vector<InputInfo> listed = inputs.ListInputs();
  if (IsDigits(input) && std::stoul(input) < listed.size()) return listed[std::stoul(input)];
  for (const InputInfo& candidate : listed)
    if (candidate.description == input || candidate.name == input) return candidate;
  throw UsageError("--input: '" + input + "' is not an input from --list-inputs");
}

MeasuredOutput::MeasuredOutput(const SoundBackend& backend,
                               const std::optional<std::string>& device,
                               const SignalFormat& format) {
  // Played whole, never stopped midway: steady buffering keeps gaps out of it.
  if (backend.fallback)
    stream_ = backend.output(Buffering::kSteady)->Open(device.value_or(""), format);
  else
    device_ = DeviceNumberOf(device);
}

void MeasuredOutput::Play(const SignalBuffer& buffer) {
  if (stream_)
    stream_->Write({buffer.Data(), buffer.Size()}, false);
  else
    PlayBuffer(device_, buffer, false, Buffering::kSteady);
}

bool MeasuredOutput::Done() const {
  return stream_ ? stream_->Done() : IsDone();
}

std::string MeasuredOutput::Failure() const {
  return stream_ ? stream_->Failure() : OutputFailure();
}

void MeasuredOutput::Stop() {
  if (stream_)
    stream_->Stop();
  else
    StopDevice();
}

void MeasuredOutput::WaitForQuiet() {
  // An ALSA stream is heard to its end once let go of.
  if (stream_)
    stream_.reset();
  else
    sonavel::WaitForQuiet();
}

}  // namespace sonavel::cli
