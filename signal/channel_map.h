#pragma once

// Which channels a signal has, which speaker each one feeds, and on which of
// them the signal sounds. The window's list, the command line's names, the
// synthesis, the files and the outputs all take them from here.
//
// The speakers are WAV's channel mask: each has its bit, and the channels of
// a map are its speakers in the order of their bits, as WAV stores them.

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sonavel {

// The speaker positions, each the bit WAV's channel mask gives it.
enum class Speaker : std::uint32_t {
  kFrontLeft = 0x1,
  kFrontRight = 0x2,
  kFrontCenter = 0x4,
  kLowFrequency = 0x8,
  kBackLeft = 0x10,
  kBackRight = 0x20,
  kFrontLeftOfCenter = 0x40,
  kFrontRightOfCenter = 0x80,
  kBackCenter = 0x100,
  kSideLeft = 0x200,
  kSideRight = 0x400,
  kTopCenter = 0x800,
  kTopFrontLeft = 0x1000,
  kTopFrontCenter = 0x2000,
  kTopFrontRight = 0x4000,
  kTopBackLeft = 0x8000,
  kTopBackCenter = 0x10000,
  kTopBackRight = 0x20000,
};

struct SpeakerName {
  Speaker speaker;
  std::string_view key;  // as the command line takes it and standard error names it: "FL"
};

// Every speaker, in the order of its bit.
inline constexpr auto kSpeakers = std::to_array<SpeakerName>({
    {Speaker::kFrontLeft, "FL"},
    {Speaker::kFrontRight, "FR"},
    {Speaker::kFrontCenter, "FC"},
    {Speaker::kLowFrequency, "LFE"},
    {Speaker::kBackLeft, "BL"},
    {Speaker::kBackRight, "BR"},
    {Speaker::kFrontLeftOfCenter, "FLC"},
    {Speaker::kFrontRightOfCenter, "FRC"},
    {Speaker::kBackCenter, "BC"},
    {Speaker::kSideLeft, "SL"},
    {Speaker::kSideRight, "SR"},
    {Speaker::kTopCenter, "TC"},
    {Speaker::kTopFrontLeft, "TFL"},
    {Speaker::kTopFrontCenter, "TFC"},
    {Speaker::kTopFrontRight, "TFR"},
    {Speaker::kTopBackLeft, "TBL"},
    {Speaker::kTopBackCenter, "TBC"},
    {Speaker::kTopBackRight, "TBR"},
});

// The most channels a map has: one for each speaker.
inline constexpr int kMaxChannels = static_cast<int>(kSpeakers.size());

// The channels of a signal. A mono map has one channel and no speaker (the
// output spreads it as it spreads any one-channel sound); any other has one
// channel for each speaker of its mask. The signal sounds on the channels
// marked sounding, and the others are exact digital silence (zeros).
class ChannelMap {
 public:
  // One channel.
  static constexpr ChannelMap Mono() { return ChannelMap(0, 1); }
  // Front left and right: the signal on the left alone, on the right alone,
  // or the same samples on both.
  static constexpr ChannelMap Left() { return ChannelMap(kStereo, 0b01); }
  static constexpr ChannelMap Right() { return ChannelMap(kStereo, 0b10); }
  static constexpr ChannelMap Both() { return ChannelMap(kStereo, 0b11); }
  // The speakers of `mask` (some of kSpeakers' bits, at least one), the
  // signal sounding on every one.
  static constexpr ChannelMap Sounding(std::uint32_t mask) {
    return ChannelMap(mask, std::popcount(mask) >= 32 ? ~0U : (1U << std::popcount(mask)) - 1);
  }

  // Samples per frame.
  constexpr int Count() const { return speakers_ == 0 ? 1 : std::popcount(speakers_); }
  // WAV's channel mask: the bits of the speakers, 0 for mono.
  constexpr std::uint32_t Mask() const { return speakers_; }
  constexpr bool IsMono() const { return speakers_ == 0; }
  // The speaker of channel `index` (0-based, below Count) of a map that is
  // not mono.
  constexpr Speaker SpeakerAt(int index) const {
    std::uint32_t rest = speakers_;
    for (int i = 0; i < index; ++i) rest &= rest - 1;
    return static_cast<Speaker>(rest & (~rest + 1));
  }
  // True when the signal sounds on channel `index`.
  constexpr bool Sounds(int index) const { return (sounding_ >> index & 1U) != 0; }
  // The sounding channels, bit i for channel i.
  constexpr std::uint32_t SoundingChannels() const { return sounding_; }
  // The same channels with the signal on channel `index` alone: one turn of
  // a walk.
  constexpr ChannelMap OnlyOn(int index) const { return ChannelMap(speakers_, 1U << index); }
  // True for the maps a plain WAV header (no channel mask) states: mono and
  // front left and right.
  constexpr bool IsPlain() const { return speakers_ == 0 || speakers_ == kStereo; }

  constexpr bool operator==(const ChannelMap&) const = default;

 private:
  static constexpr std::uint32_t kStereo = 0x3;
  constexpr ChannelMap(std::uint32_t speakers, std::uint32_t sounding)
      : speakers_(speakers), sounding_(sounding) {}
  std::uint32_t speakers_;
  std::uint32_t sounding_;
};

// The channel mask a format on `map` carries (SignalFormat::channelMask): 0
// for the plain maps, else the map's.
constexpr std::uint32_t FormatMaskOf(const ChannelMap& map) {
  return map.IsPlain() ? 0 : map.Mask();
}

// The map of a format's channels, sounding on every one: its mask's, or the
// plain map of one or two channels (mono, or front left and right).
constexpr ChannelMap ChannelMapOf(std::uint32_t channelMask, int channels) {
  if (channelMask != 0) return ChannelMap::Sounding(channelMask);
  return channels == 2 ? ChannelMap::Both() : ChannelMap::Mono();
}

// The name of channel `index` of `map`: its speaker's key ("FL"), or "mono".
std::string_view ChannelName(const ChannelMap& map, int index);

// The speakers of a map, by name and in order, as the command line shows
// them: "FL FR FC LFE BL BR", or "mono".
std::string ChannelNames(const ChannelMap& map);

// The channel maps by the names the command line takes.
struct ChannelMapName {
  ChannelMap map;
  std::string_view key;  // "left", "5.1"
};
inline constexpr auto kChannelMaps = std::to_array<ChannelMapName>({
    {ChannelMap::Mono(), "mono"},
    {ChannelMap::Left(), "left"},
    {ChannelMap::Right(), "right"},
    {ChannelMap::Both(), "both"},
    {ChannelMap::Both(), "stereo"},
    {ChannelMap::Sounding(0x00B), "2.1"},
    {ChannelMap::Sounding(0x033), "quad"},
    {ChannelMap::Sounding(0x037), "5.0"},
    {ChannelMap::Sounding(0x03F), "5.1"},
    {ChannelMap::Sounding(0x70F), "6.1"},
    {ChannelMap::Sounding(0x63F), "7.1"},
});

// The map a channel count stands for, the signal on every channel: 1 mono,
// 2 front left and right, 3 with the centre, 4 quad, 5 the 5.0, 6 the 5.1,
// 7 the 6.1 and 8 the 7.1 map of kChannelMaps; 9 to kMaxChannels the first
// speakers of kSpeakers. Nothing for a count outside 1 to kMaxChannels.
std::optional<ChannelMap> ChannelMapOfCount(int count);

// The map a command line's text names: a name of kChannelMaps, a channel
// count (ChannelMapOfCount), or speakers by key, separated by commas, in the
// order of kSpeakers ("FL,FR,LFE"), the signal on every one. Throws
// Error("'<text>' is not a channel map: ...") saying why for any other.
ChannelMap ReadChannelMap(std::string_view text);

// The window's "Channel:" list in its order: "Both" is the one-channel
// signal, as the window has always played it.
struct ChannelTitle {
  ChannelMap map;
  std::string_view title;
};
inline constexpr auto kWindowChannels = std::to_array<ChannelTitle>({
    {ChannelMap::Mono(), "Both"},
    {ChannelMap::Left(), "Left"},
    {ChannelMap::Right(), "Right"},
});

}  // namespace sonavel
