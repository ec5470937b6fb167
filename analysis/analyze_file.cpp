#include "analysis/analyze_file.h"

#include <algorithm>

namespace sonavel::analysis {

namespace {

constexpr std::int64_t kBlockFrames = 1 << 16;

}  // namespace

FileAnalysis AnalyzeFile(const std::string& path, const std::optional<RawFormat>& raw) {
  SoundFileReader reader(path, raw);
  const SoundFormat& format = reader.Format();
  const int channels = format.channels;
  std::vector<LevelMeter> meters(static_cast<std::size_t>(channels),
                                 LevelMeter(PositiveFullScale(format), NegativeFullScale(format)));

  // The stretch kept for the tone: the middle of a long file.
  const std::int64_t keep = std::min(format.frames, kToneFrames);
  const std::int64_t keepFrom = (format.frames - keep) / 2;
  std::vector<std::vector<double>> kept(static_cast<std::size_t>(channels));
  for (std::vector<double>& k : kept) k.reserve(static_cast<std::size_t>(keep));

  std::vector<double> block(static_cast<std::size_t>(kBlockFrames * channels));
  std::int64_t position = 0;
  std::int64_t frames = 0;
  while ((frames = reader.Read(block)) > 0) {
    const std::span<const double> read(block.data(), static_cast<std::size_t>(frames * channels));
    const std::int64_t from = std::clamp(keepFrom - position, std::int64_t{0}, frames);
    const std::int64_t to = std::clamp(keepFrom + keep - position, std::int64_t{0}, frames);
    for (int c = 0; c < channels; ++c) {
      meters[static_cast<std::size_t>(c)].Add(read.subspan(static_cast<std::size_t>(c)), channels);
      for (std::int64_t i = from; i < to; ++i)
        kept[static_cast<std::size_t>(c)].push_back(
            read[static_cast<std::size_t>(i * channels + c)]);
    }
    position += frames;
  }

  FileAnalysis analysis{path, format, {}};
  analysis.format.frames = position;
  for (int c = 0; c < channels; ++c) {
    ChannelAnalysis channel;
    channel.levels = meters[static_cast<std::size_t>(c)].Result();
    channel.tone = MeasureTone(kept[static_cast<std::size_t>(c)], format.rate);
    analysis.channels.push_back(channel);
  }
  return analysis;
}

}  // namespace sonavel::analysis
