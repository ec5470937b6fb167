#include "cli/channel_walk.h"

#include <cstdio>

namespace sonavel::cli {

std::string TurnLine(const SignalDefinition& signal, int turn) {
  return "sonavel-cli: channel " + std::to_string(TurnChannel(signal, turn) + 1) + " of " +
         std::to_string(signal.Channels.Count()) + ": " +
         std::string(ChannelName(signal.Channels, TurnChannel(signal, turn)));
}

WalkAnnouncer::WalkAnnouncer(const SignalDefinition& signal, int rate, bool loop)
    : turnFrames_(signal.SampleCount), rate_(rate), loop_(loop) {
  if (!signal.Walk || signal.SampleCount <= 0) return;
  for (int turn = 0; turn < TurnCount(signal); ++turn) lines_.push_back(TurnLine(signal, turn));
}

void WalkAnnouncer::At(std::chrono::steady_clock::duration elapsed) {
  if (lines_.empty()) return;
  const auto turns = static_cast<std::int64_t>(lines_.size());
  // Turn k begins at k·N/rate seconds.
  const std::int64_t frames =
      std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() * rate_ / 1000000;
  const std::int64_t begun = frames / turnFrames_ + 1;
  for (; told_ < begun && (loop_ || told_ < turns); ++told_) {
    std::fprintf(stderr, "%s\n", lines_[static_cast<std::size_t>(told_ % turns)].c_str());
    std::fflush(stderr);
  }
}

void WalkAnnouncer::All() {
  for (const std::string& line : lines_) std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace sonavel::cli
