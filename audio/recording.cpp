#include "audio/recording.h"

#include <algorithm>

namespace sonavel {

void Recording::Append(const std::int16_t* samples, std::size_t count, Clock::time_point arrival) {
  if (samples == nullptr)
    samples_.insert(samples_.end(), count, 0);
  else
    samples_.insert(samples_.end(), samples, samples + count);
  pieces_.push_back({Frames(), arrival});
}

Recording::Clock::time_point Recording::ArrivalOf(std::int64_t index) const {
  const auto piece = std::upper_bound(pieces_.begin(), pieces_.end(), index,
                                      [](std::int64_t i, const Piece& p) { return i < p.end; });
  return piece == pieces_.end() ? Clock::time_point::max() : piece->arrival;
}

}  // namespace sonavel
