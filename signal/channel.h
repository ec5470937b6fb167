#pragma once

// Which speakers a signal sounds on. The window's list, the command line's
// names and the synthesis all take them from here.

#include <array>
#include <string_view>

namespace sonavel {

// kMono is one channel. The others are two: kBoth the same samples on each,
// kLeft and kRight the signal on one and exact digital silence (zeros) on the
// other.
enum class Channel { kMono, kLeft, kRight, kBoth };

struct ChannelName {
  sonavel::Channel channel;
  std::string_view key;  // as the command line takes it: "left"
};

inline constexpr auto kChannels = std::to_array<ChannelName>({
    {Channel::kMono, "mono"},
    {Channel::kLeft, "left"},
    {Channel::kRight, "right"},
    {Channel::kBoth, "both"},
});

// The window's "Channel:" list in its order: "Both" is the one-channel
// signal, as the window has always played it.
struct ChannelTitle {
  sonavel::Channel channel;
  std::string_view title;
};
inline constexpr auto kWindowChannels = std::to_array<ChannelTitle>({
    {Channel::kMono, "Both"},
    {Channel::kLeft, "Left"},
    {Channel::kRight, "Right"},
});

// Samples per frame of a signal on `channel`.
constexpr int ChannelCountOf(Channel channel) {
  return channel == Channel::kMono ? 1 : 2;
}

}  // namespace sonavel
