#include "measurement/path_measurement.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <memory>
#include <span>
#include <thread>

#include "analysis/alignment.h"
#include "analysis/decibels.h"
#include "analysis/real_fft.h"
#include "analysis/strongest_frequency.h"
#include "analysis/sweep_response.h"
#include "os/memory_reuse.h"
#include "signal/error.h"
#include "signal/generate_signal.h"
#include "signal/sweep_law.h"

namespace sonavel::measurement {

namespace {

using Clock = std::chrono::steady_clock;
// The recording is ended once it holds the signal's end and this many frames
// after it, wherever the signal was found to begin. One is enough: a
// recording cut inside a steady tone can line it up a period early, but then
// that period's end lies beyond the recording too. A server that falls behind
// is waited for up to kPatience past the end, so that the whole signal is
// measured.
constexpr std::int64_t kPastTheEnd = 1;
constexpr auto kPatience = std::chrono::seconds(1);
// How far after the first sample written the signal is expected to begin in
// the recording: the work done ahead covers recordings that long.
constexpr double kExpectedLagSeconds = 0.35;
// The signal is played between stretches of silence this long, more than a
// sink renders ahead of time (the 40 ms the output asks for): a sink that
// rewinds what it rendered when a stream starts or goes garbles what its
// monitor had of those milliseconds, which are then silence, not the
// signal's start or end.
constexpr double kSilenceAroundSeconds = 0.05;
// How far either way a piece of the signal is sought when it is not where
// the track expects it: a gap or a repeat up to this long is told as such.
constexpr double kReachSeconds = 0.1;
// Buffers up to this size come from the heap (see MeasurePath).
constexpr int kKeptBuffers = 64 << 20;
constexpr auto kPollEvery = std::chrono::milliseconds(2);
// A 16-bit sample's full scale, as the analysis reads 16-bit files.
constexpr double kFullScale = 32768.0;

std::string Printed(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::vector<double> Scaled(std::span<const std::int16_t> samples) {
  std::vector<double> scaled(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) scaled[i] = samples[i] / kFullScale;
  return scaled;
}

double Rms(std::span<const double> x) {
  double squares = 0;
  for (const double v : x) squares += v * v;
  return x.empty() ? 0 : std::sqrt(squares / static_cast<double>(x.size()));
}

// The first sample that is not silence.
std::optional<std::int64_t> FirstSound(std::span<const double> x) {
  const auto sound = std::find_if(x.begin(), x.end(), [](double v) { return v != 0; });
  if (sound == x.end()) return std::nullopt;
  return sound - x.begin();
}

// Milliseconds of `samples` at `rate`.
double Milliseconds(std::int64_t samples, int rate) {
  return 1000.0 * static_cast<double>(samples) / rate;
}

std::string Place(std::int64_t sample, int rate) {
  return "sample " + std::to_string(sample) + " (" +
         Printed("%.1f ms", Milliseconds(sample, rate)) + ")";
}

// Refuses a recording that lost samples of the signal or holds samples that
// were not sent, in one line naming the first such place.
void RefuseWhatWasLost(const analysis::AlignmentTrack& track, const std::string& input, int rate) {
  const std::string recording = "The recording of " + input;
  if (track.lostStart > 0)
    throw Error(recording + " lost the signal's first " + std::to_string(track.lostStart) +
                " samples (" + Printed("%.1f ms", Milliseconds(track.lostStart, rate)) + ")");
  if (!track.breaks.empty()) {
    const analysis::AlignmentBreak& first = track.breaks.front();
    const std::string length = std::to_string(std::abs(first.shift));
    std::string told =
        first.shift < 0
            ? recording + " lost " + length + " samples of the signal at " + Place(first.at, rate)
            : recording + " has " + length + " samples that were not sent, at " +
                  Place(first.at, rate) + " of the signal";
    if (track.breaks.size() > 1)
      told += ", and " + std::to_string(track.breaks.size() - 1) + " more gaps or repeats";
    throw Error(told);
  }
  if (!track.holes.empty()) {
    const analysis::AlignmentHole& first = track.holes.front();
    std::string told = recording + " lost " + std::to_string(first.length) +
                       " samples of the signal at " + Place(first.at, rate) +
                       ", silence in their place";
    if (track.holes.size() > 1)
      told += ", and " + std::to_string(track.holes.size() - 1) + " more such gaps";
    throw Error(told);
  }
  if (track.cutShort > 0) throw Error(recording + " ended before the signal did");
}

// What is made from the sent signal alone, while it plays.
struct Prepared {
  std::vector<double> sent;  // relative to full scale
  std::optional<analysis::AlignmentSignal> alignment;
  // For a logarithmic sine sweep whose law can be read: its reference.
  std::optional<analysis::SweepReference> sweep;
};

std::unique_ptr<Prepared> Prepare(std::span<const std::int16_t> sent,
                                  const SignalDefinition& parameters, int rate) {
  auto prepared = std::make_unique<Prepared>();
  prepared->sent = Scaled(sent);
  const std::size_t expected = sent.size() + static_cast<std::size_t>(kExpectedLagSeconds * rate);
  prepared->alignment.emplace(prepared->sent, expected);
  analysis::PreparePlans(analysis::FastSizeAtLeast(expected + sent.size()));
  if (const ToneSource* tone = ToneOf(parameters);
      tone && IsLogarithmic(tone->Law) && tone->Waveform == Waveform::kSine) {
    try {
      prepared->sweep = analysis::SweepReference{
          "the signal", rate, prepared->sent,
          analysis::ReadSweepLaw(prepared->sent, rate, "the signal"),
          // The response is taken over the aligned recording, as long as the sweep.
          analysis::TakeSweepSpectrum(prepared->sent, sent.size())};
      analysis::PreparePlans(prepared->sweep->spectrum->size);
    } catch (const Error&) {
      // A sweep too short to read its law from is measured as it is.
    }
  }
  // The tone's spectrum, taken over the signal's length or less.
  if (!prepared->sweep)
    analysis::PrepareStrongestFrequency(
        std::min<std::size_t>(sent.size(), static_cast<std::size_t>(analysis::kToneFrames)));
  return prepared;
}

// However the measurement ends, the output stops with its fade.
struct StopOnLeaving {
  PlayedOutput& output;
  bool playing = true;
  ~StopOnLeaving() {
    if (playing) output.Stop();
  }
};

}  // namespace

PathMeasurement MeasurePath(const PathToMeasure& path) {
  const SignalFormat& format = path.format;
  PlayedOutput& output = *path.output;
  const std::string& shown = path.shownName;
  // The analysis takes and frees buffers of megabytes one after another:
  // kept in the heap rather than handed back to the system, they are not
  // faulted in anew each time.
  os::KeepFreedBuffers(kKeptBuffers);
  SignalBuffer buffer(format);
  GenerateSignal(path.parameters, buffer);
  const std::span<const std::int16_t> sent(reinterpret_cast<const std::int16_t*>(buffer.Data()),
                                           buffer.Size() / sizeof(std::int16_t));

  // What is played: the signal with silence around it.
  const std::size_t around =
      static_cast<std::size_t>(kSilenceAroundSeconds * format.sampleRate) * sizeof(std::int16_t);
  SignalBuffer played(format);
  std::copy_n(buffer.Data(), buffer.Size(),
              played.Extend(around + buffer.Size() + around) + around);

  // Recording starts first and plays on before the first sample is played,
  // so that the signal's whole start is in it.
  const std::unique_ptr<Capture> opened =
      path.inputs->Open(path.inputName, static_cast<unsigned>(format.sampleRate), 1);
  Capture& capture = *opened;
  const auto failIfStopped = [&] {
    const std::string failure = capture.Failure();
    if (!failure.empty()) throw Error(failure);
  };
  while (capture.Frames() == 0) {
    failIfStopped();
    std::this_thread::sleep_for(kPollEvery);
  }
  const auto leadTime = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(kSilenceAroundSeconds));
  // When the signal's first sample was due.
  const Capture::Clock::time_point written = Clock::now() + leadTime;
  // Nothing of what is played can be in the recording before the frames it
  // holds now: the signal ends there no sooner than after them, the silence
  // ahead of it and the signal.
  const std::int64_t soonestEnd = capture.Frames() +
                                  static_cast<std::int64_t>(around / sizeof(std::int16_t)) +
                                  std::ssize(sent) + kPastTheEnd;
  output.Play(played);
  StopOnLeaving playing{output};
  std::future<std::unique_ptr<Prepared>> ahead =
      std::async(std::launch::async, Prepare, sent, path.parameters, format.sampleRate);
  // The recording is looked at once it may hold the signal's end, or the
  // output is done. An input that stops meanwhile ends the measurement; so
  // does an output that fails. The silence after the signal plays on
  // while the recording is looked at: once the recording holds the
  // signal's end, a sink that rewinds when the stream goes no longer
  // reaches it.
  while (!output.Done() && capture.Frames() < soonestEnd) {
    failIfStopped();
    std::this_thread::sleep_for(kPollEvery);
  }
  const std::string failure = output.Failure();
  if (!failure.empty()) throw Error(failure);
  const std::unique_ptr<Prepared> prepared = ahead.get();
  const std::vector<double>& sentScaled = prepared->sent;
  const double seconds = static_cast<double>(sent.size()) / format.sampleRate;
  const auto last =
      written +
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)) +
      kPatience;
  const auto waitFor = [&](std::int64_t frames) {
    while (capture.Frames() < frames && Clock::now() < last && capture.Failure().empty())
      std::this_thread::sleep_for(kPollEvery);
  };
  // Where the signal begins tells whether its end has come yet: an input
  // that lags the output by more than the drain is waited for, and lined
  // up again once it holds the end.
  const std::optional<analysis::SweepReference>& sweep = prepared->sweep;
  const auto analyze = [&](std::span<const double> aligned) {
    const analysis::SoundFormat recordedFormat{
        "", format.sampleRate, 1, 16, false, static_cast<std::int64_t>(aligned.size())};
    // What a sweep was sent for is its response: its recording holds no steady tone.
    return analysis::AnalyzeChannel(aligned, format.sampleRate, sweep ? &*sweep : nullptr,
                                    recordedFormat, !sweep);
  };
  std::vector<double> recordingScaled = Scaled(capture.Samples());
  const auto frames = static_cast<std::int64_t>(recordingScaled.size());
  // While the alignment is sought, the analysis starts where the signal
  // most likely begins: its first sound as far into the recording as into
  // the signal. It is kept only where the alignment agrees.
  const std::optional<std::int64_t> heard = FirstSound(recordingScaled),
                                    sounded = FirstSound(sentScaled);
  std::int64_t guess = -1;  // none
  if (heard && sounded && *heard >= *sounded &&
      *heard - *sounded + static_cast<std::int64_t>(sent.size()) <= frames)
    guess = *heard - *sounded;
  std::future<analysis::ChannelAnalysis> early;
  if (guess >= 0)
    early = std::async(std::launch::async, analyze,
                       std::span<const double>(recordingScaled)
                           .subspan(static_cast<std::size_t>(guess), sent.size()));
  std::optional<analysis::Alignment> alignment = prepared->alignment->Find(recordingScaled);
  std::int64_t enough =
      alignment ? alignment->offset + static_cast<std::int64_t>(sent.size()) + kPastTheEnd
                : frames + kPastTheEnd;
  // Lined up on a recording cut short, a steady tone can seem to begin
  // later than it did; so the recording grows and is lined up again until
  // it holds the end of the signal where it was last found (or the
  // patience runs out).
  while (enough > static_cast<std::int64_t>(recordingScaled.size())) {
    if (early.valid()) early.wait();  // it reads the recording
    early = {};
    waitFor(enough);
    const bool grew = capture.Frames() > static_cast<std::int64_t>(recordingScaled.size());
    recordingScaled = Scaled(capture.Samples());
    alignment = prepared->alignment->Find(recordingScaled);
    if (!alignment || !grew || Clock::now() >= last || !capture.Failure().empty()) break;
    enough = alignment->offset + static_cast<std::int64_t>(sent.size()) + kPastTheEnd;
  }
  failIfStopped();
  const std::string lateFailure = output.Failure();
  if (!lateFailure.empty()) throw Error(lateFailure);
  output.Stop();
  playing.playing = false;
  std::vector<std::int16_t> recorded = capture.Stop();
  recorded.resize(recordingScaled.size());

  // The recording lined up with what was sent.
  if (!alignment) throw Error("no sound of the signal arrived at " + shown);
  const std::int64_t offset = alignment->offset;
  PathMeasurement m;
  m.rate = format.sampleRate;
  m.latencyMs =
      std::chrono::duration<double, std::milli>(capture.ArrivalOf(offset) - written).count();
  if (static_cast<std::int64_t>(recorded.size()) - offset < static_cast<std::int64_t>(sent.size()))
    throw Error("The recording of " + shown + " ended before the signal did");
  // Every piece of the signal is looked for where it should be: nothing is
  // measured from a recording that lost some or gained samples not sent.
  const analysis::AlignmentTrack track =
      analysis::TrackAlignment(recordingScaled, sentScaled, offset,
                               static_cast<std::int64_t>(kReachSeconds * format.sampleRate));
  RefuseWhatWasLost(track, shown, format.sampleRate);
  m.checkedPercent = 100.0 * static_cast<double>(track.checked) / static_cast<double>(sent.size());
  m.addedMs = Milliseconds(std::ssize(recorded) - offset - std::ssize(sent), format.sampleRate);
  const auto available = std::min<std::int64_t>(
      static_cast<std::int64_t>(sent.size()), static_cast<std::int64_t>(recorded.size()) - offset);
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(sent.size()); ++i)
    if (i >= available ||
        recorded[static_cast<std::size_t>(offset + i)] != sent[static_cast<std::size_t>(i)]) {
      m.firstDifference = i;
      break;
    }
  const std::span<const double> aligned =
      std::span<const double>(recordingScaled)
          .subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(available));
  m.gainDb = analysis::AmplitudeDecibels(Rms(aligned) / Rms(sentScaled));

  m.sweep = sweep.has_value();
  // The guess started on the same samples when it was right.
  m.recording = early.valid() && guess == offset && available == std::ssize(sent)
                    ? early.get()
                    : analyze(aligned);
  m.aligned.assign(aligned.begin(), aligned.end());
  output.WaitForQuiet();
  return m;
}

}  // namespace sonavel::measurement
