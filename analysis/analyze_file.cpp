#include "analysis/analyze_file.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <memory>

#include "analysis/impulse_response.h"
#include "signal/error.h"

namespace sonavel::analysis {

namespace {

constexpr std::int64_t kBlockFrames = 1 << 16;
// A recording of a sweep longer than this, with the sweep, is deconvolved in
// pieces: one transform of it all would take memory in proportion.
constexpr std::int64_t kWholeTransform = std::int64_t{1} << 20;
// What is kept of its impulse response after the peak: a reverberation of
// seconds, and the windows of the harmonics and the peak's surroundings.
constexpr double kLongestTailSeconds = 8;

// The lags kept ahead of the peak (the highest harmonic's window reaches back
// L*(ln k + ln(k + 1))/2, and the peak's surroundings 50 ms) and after it.
std::int64_t LagsBefore(const SweepReference& sweep) {
  const double reach = 0.5 * (std::log(kHighestHarmonic) + std::log(kHighestHarmonic + 1.0));
  return static_cast<std::int64_t>(
             std::ceil(reach * sweep.law.rateSeconds * sweep.rate + 0.05 * sweep.rate)) +
         4;
}
std::int64_t LagsAfter(const SweepReference& sweep) {
  return static_cast<std::int64_t>(
             std::ceil(std::max(kLongestTailSeconds, 0.5 * std::log(8.0) * sweep.law.rateSeconds) *
                       sweep.rate)) +
         4;
}

// A tone whose noise and distortion reach this is looked at as a pair or a
// multitone too: -30 dB.
constexpr double kUnclean = 0.0316;
// A channel without a tone whose RMS lies at or below -60 dBFS holds no
// signal: it is idle.
constexpr double kIdleBelow = 0.001;

Error NoSweep(const SweepReference& sweep, const std::string& name) {
  return Error("no sweep of " + sweep.path + " found in " + name);
}

// The tone over the middle of `samples`, and with `sweep` the response.
ChannelAnalysis Measured(const Levels& levels, std::span<const double> samples, int rate,
                         const SweepReference* sweep, const std::string& name,
                         const NoiseBand& band, bool seekTone = true) {
  ChannelAnalysis channel;
  channel.levels = levels;
  const std::span<const double> middle =
      samples.subspan((samples.size() - std::min<std::size_t>(samples.size(), kToneFrames)) / 2,
                      std::min<std::size_t>(samples.size(), kToneFrames));
  // The two do not depend on each other: the response is taken beside the tone.
  std::future<std::optional<SweepResponse>> response;
  if (sweep != nullptr && levels.peak > 0)
    response = std::async(std::launch::async, [&] {
      return MeasureSweepResponse(samples, sweep->samples, sweep->law, rate,
                                  sweep->spectrum ? &*sweep->spectrum : nullptr);
    });
  if (seekTone) channel.tone = MeasureTone(middle, rate, band);
  if (seekTone && levels.peak > 0 && (!channel.tone || channel.tone->thdPlusNoise >= kUnclean)) {
    const LineSpectrum spectrum(middle, rate);
    channel.imd = MeasureIntermodulation(spectrum);
    if (!channel.imd) channel.multitone = MeasureMultitone(middle, rate, spectrum);
    // Nothing but noise, and quiet: an idle channel, which its SNR is read from.
    if (!channel.tone && !channel.imd && !channel.multitone && sweep == nullptr &&
        levels.rms <= kIdleBelow)
      channel.idleNoise =
          std::sqrt(spectrum.BandPower(band.low, std::min(band.high, rate / 2.0), band.weighting));
  }
  if (response.valid()) {
    channel.response = response.get();
    if (!channel.response) throw NoSweep(*sweep, name);
  }
  return channel;
}

// With two channels, a tone or a sweep on one and the other at least 20 dB
// quieter: the crosstalk into the quieter.
void AddCrosstalk(std::vector<ChannelAnalysis>& channels,
                  const std::vector<std::vector<double>>& kept, int rate) {
  if (channels.size() != 2) return;
  for (std::size_t driven = 0; driven < 2; ++driven) {
    const std::size_t other = 1 - driven;
    if (!(channels[other].levels.rms <= kUndrivenBelow * channels[driven].levels.rms)) continue;
    const int from = static_cast<int>(driven);
    if (channels[driven].response && channels[other].response)
      channels[other].crosstalk =
          SweepCrosstalk(*channels[other].response, *channels[driven].response, from);
    else if (channels[driven].tone && kept[other].size() == kept[driven].size())
      channels[other].crosstalk = MeasureCrosstalk(kept[other], *channels[driven].tone, from, rate);
  }
}

}  // namespace

ChannelAnalysis AnalyzeChannel(std::span<const double> samples, int rate,
                               const SweepReference* sweep, const SoundFormat& format,
                               bool seekTone, const std::string& name, const NoiseBand& band) {
  LevelMeter meter(PositiveFullScale(format), NegativeFullScale(format));
  meter.Add(samples, 1);
  return Measured(meter.Result(), samples, rate, sweep, name, band, seekTone);
}

SweepReference ReadSweepReference(const std::string& path, const std::optional<RawFormat>& raw) {
  SoundFileReader reader(path, raw);
  const int channels = reader.Format().channels;
  std::vector<std::vector<double>> samples(static_cast<std::size_t>(channels));
  std::vector<double> block(static_cast<std::size_t>(kBlockFrames * channels));
  for (std::int64_t frames = 0; (frames = reader.Read(block)) > 0;)
    for (std::int64_t i = 0; i < frames; ++i)
      for (int c = 0; c < channels; ++c)
        samples[static_cast<std::size_t>(c)].push_back(
            block[static_cast<std::size_t>(i * channels + c)]);
  // The loudest channel: a sweep on the left or the right has silence beside it.
  std::size_t loudest = 0;
  double most = -1;
  for (std::size_t c = 0; c < samples.size(); ++c) {
    double squares = 0;
    for (const double v : samples[c]) squares += v * v;
    if (squares > most) most = squares, loudest = c;
  }
  SweepReference sweep{path, reader.Format().rate, std::move(samples[loudest]), {}, {}};
  sweep.law = ReadSweepLaw(sweep.samples, sweep.rate, path);
  return sweep;
}

FileAnalysis AnalyzeFile(const std::string& path, const std::optional<RawFormat>& raw,
                         const SweepReference* sweep, const NoiseBand& band) {
  SoundFileReader reader(path, raw);
  const SoundFormat& format = reader.Format();
  const int channels = format.channels;
  if (!(band.low < std::min(band.high, format.rate / 2.0)))
    throw Error(path + " runs at " + std::to_string(format.rate) + " Hz: the band from " +
                std::to_string(std::lround(band.low)) + " to " +
                std::to_string(std::lround(band.high)) + " Hz lies above half of it");
  if (sweep != nullptr && sweep->rate != format.rate)
    throw Error(path + " runs at " + std::to_string(format.rate) + " Hz, the sweep " + sweep->path +
                " at " + std::to_string(sweep->rate) + " Hz");
  std::vector<LevelMeter> meters(static_cast<std::size_t>(channels),
                                 LevelMeter(PositiveFullScale(format), NegativeFullScale(format)));

  // A long recording of a sweep is deconvolved as it is read, in pieces.
  const bool known = format.frames >= 0;
  const bool inPieces =
      sweep != nullptr && (!known || format.frames > kWholeTransform - static_cast<std::int64_t>(
                                                                           sweep->samples.size()));
  std::vector<PiecewiseDeconvolution> pieces;
  if (inPieces) {
    const auto inverse = std::make_shared<const InverseSweep>(sweep->samples);
    for (int c = 0; c < channels; ++c)
      pieces.emplace_back(inverse, LagsBefore(*sweep), LagsAfter(*sweep));
  }
  // The stretch kept for the tone: the middle of a long file; all of it for
  // the sweep's deconvolution in one transform.
  // A file of unknown length keeps its beginning.
  const std::int64_t keep = !known                          ? kToneFrames
                            : sweep != nullptr && !inPieces ? format.frames
                                                            : std::min(format.frames, kToneFrames);
  const std::int64_t keepFrom = known ? (format.frames - keep) / 2 : 0;
  std::vector<std::vector<double>> kept(static_cast<std::size_t>(channels));
  for (std::vector<double>& k : kept) k.reserve(static_cast<std::size_t>(keep));

  std::vector<double> block(static_cast<std::size_t>(kBlockFrames * channels));
  std::int64_t position = 0;
  std::int64_t frames = 0;
  while ((frames = reader.Read(block)) > 0) {
    const std::span<const double> read(block.data(), static_cast<std::size_t>(frames * channels));
    const std::int64_t from = std::clamp(keepFrom - position, std::int64_t{0}, frames);
    const std::int64_t to = std::clamp(keepFrom + keep - position, std::int64_t{0}, frames);
    LevelMeter::AddFrames(meters, read);
    for (int c = 0; c < channels; ++c) {
      if (inPieces)
        for (std::int64_t i = 0; i < frames; ++i)
          pieces[static_cast<std::size_t>(c)].Add(read[static_cast<std::size_t>(i * channels + c)]);
      for (std::int64_t i = from; i < to; ++i)
        kept[static_cast<std::size_t>(c)].push_back(
            read[static_cast<std::size_t>(i * channels + c)]);
    }
    position += frames;
  }

  FileAnalysis analysis{path, format, band, {}};
  analysis.band.high = std::min(band.high, format.rate / 2.0);
  analysis.format.frames = position;
  for (int c = 0; c < channels; ++c) {
    const auto i = static_cast<std::size_t>(c);
    if (!inPieces) {
      analysis.channels.push_back(
          Measured(meters[i].Result(), kept[i], format.rate, sweep, path, band));
      continue;
    }
    ChannelAnalysis channel =
        Measured(meters[i].Result(), kept[i], format.rate, nullptr, path, band);
    if (channel.levels.peak > 0) {
      channel.response = ResponseOfImpulse(pieces[i].Finish(), position,
                                           static_cast<std::int64_t>(sweep->samples.size()),
                                           sweep->law, format.rate);
      if (!channel.response) throw NoSweep(*sweep, path);
    }
    analysis.channels.push_back(std::move(channel));
  }
  AddCrosstalk(analysis.channels, kept, format.rate);
  return analysis;
}

}  // namespace sonavel::analysis
