#include "measurement/impulse_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "files/sound_file.h"
#include "signal/signal_buffer.h"

namespace sonavel::measurement {

bool IsImpulseName(const std::string& fileName) {
  return fileName.size() > 4 && fileName.compare(fileName.size() - 4, 4, ".wav") == 0;
}

void SaveImpulseResponses(const std::vector<std::optional<analysis::SweepResponse>>& channels,
                          int rate, const std::string& fileName) {
  std::int64_t first = std::numeric_limits<std::int64_t>::max(), end = 0;
  for (const auto& channel : channels)
    if (channel) {
      first = std::min(first, channel->impulseFirstLag);
      end = std::max(end,
                     channel->impulseFirstLag + static_cast<std::int64_t>(channel->impulse.size()));
    }
  if (first > end) first = end = 0;
  const int count = static_cast<int>(std::max<std::size_t>(channels.size(), 1));
  SignalBuffer buffer({rate, count, SampleEncoding::kFloat32});
  const auto frames = static_cast<std::size_t>(end - first);
  std::uint8_t* data = buffer.Extend(frames * static_cast<std::size_t>(count) * sizeof(float));
  for (std::size_t c = 0; c < channels.size(); ++c) {
    if (!channels[c]) continue;
    const auto from = static_cast<std::size_t>(channels[c]->impulseFirstLag - first);
    for (std::size_t i = 0; i < channels[c]->impulse.size(); ++i) {
      const auto value = static_cast<float>(channels[c]->impulse[i]);
      std::memcpy(data + ((from + i) * static_cast<std::size_t>(count) + c) * sizeof(float), &value,
                  sizeof value);
    }
  }
  SaveToSoundFile(buffer, SoundFileType::kWav, fileName);
}

}  // namespace sonavel::measurement
