#include "measurement/file_plots.h"

#include <algorithm>
#include <string>

#include "measurement/measurement_plots.h"

namespace sonavel::measurement {

namespace {

// What the spectrum is taken over: as much as SpectrumPanel uses.
constexpr std::int64_t kMiddleFrames = 1 << 15;
constexpr std::int64_t kBlockFrames = 1 << 16;

std::string ChannelName(const analysis::FileAnalysis& file, std::size_t c) {
  return file.channels.size() > 1 ? "Channel " + std::to_string(c + 1) : "";
}

}  // namespace

std::vector<PlotPanel> FileResponsePanels(const analysis::FileAnalysis& file) {
  std::vector<PlotPanel> panels;
  for (std::size_t c = 0; c < file.channels.size(); ++c)
    if (file.channels[c].response)
      for (PlotPanel& panel : ResponsePanels(*file.channels[c].response, ChannelName(file, c)))
        panels.push_back(std::move(panel));
  return panels;
}

std::vector<PlotPanel> FileSpectrumPanels(const analysis::FileAnalysis& file,
                                          const std::optional<analysis::RawFormat>& raw) {
  analysis::SoundFileReader reader(file.path, raw);
  const int channels = reader.Format().channels;
  // The middle of the frames the analysis counted.
  const std::int64_t frames = file.format.frames;
  const std::int64_t keep = std::min(frames, kMiddleFrames);
  const std::int64_t keepFrom = (frames - keep) / 2;
  std::vector<std::vector<double>> middle(static_cast<std::size_t>(channels));
  std::vector<double> block(static_cast<std::size_t>(kBlockFrames * channels));
  std::int64_t position = 0;
  for (std::int64_t read = 0; position < keepFrom + keep && (read = reader.Read(block)) > 0;
       position += read) {
    const std::int64_t from = std::clamp(keepFrom - position, std::int64_t{0}, read);
    const std::int64_t to = std::clamp(keepFrom + keep - position, std::int64_t{0}, read);
    for (std::int64_t i = from; i < to; ++i)
      for (int c = 0; c < channels; ++c)
        middle[static_cast<std::size_t>(c)].push_back(
            block[static_cast<std::size_t>(i * channels + c)]);
  }
  std::vector<PlotPanel> panels;
  for (std::size_t c = 0; c < middle.size(); ++c) {
    const auto& tone = c < file.channels.size() ? file.channels[c].tone : std::nullopt;
    panels.push_back(SpectrumPanel(middle[c], file.format.rate,
                                   tone ? std::optional(tone->frequency) : std::nullopt,
                                   ChannelName(file, c)));
  }
  return panels;
}

}  // namespace sonavel::measurement
