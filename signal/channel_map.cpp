#include "signal/channel_map.h"

#include "signal/error.h"

namespace sonavel {
namespace {

std::string_view KeyOf(Speaker speaker) {
  for (const SpeakerName& s : kSpeakers)
    if (s.speaker == speaker) return s.key;
  return "?";
}

[[noreturn]] void NotAMap(std::string_view text, const std::string& why) {
  throw Error("'" + std::string(text) + "' is not a channel map: " + why);
}

}  // namespace

std::string_view ChannelName(const ChannelMap& map, int index) {
  return map.IsMono() ? std::string_view("mono") : KeyOf(map.SpeakerAt(index));
}

std::string ChannelNames(const ChannelMap& map) {
  std::string names;
  for (int i = 0; i < map.Count(); ++i) {
    if (i > 0) names += ' ';
    names += ChannelName(map, i);
  }
  return names;
}

std::optional<ChannelMap> ChannelMapOfCount(int count) {
  constexpr std::uint32_t kUsual[] = {0x000, 0x003, 0x007, 0x033, 0x037, 0x03F, 0x70F, 0x63F};
  if (count == 1) return ChannelMap::Mono();
  if (count >= 2 && count <= 8) return ChannelMap::Sounding(kUsual[count - 1]);
  if (count > 8 && count <= kMaxChannels) return ChannelMap::Sounding((1U << count) - 1);
  return std::nullopt;
}

ChannelMap ReadChannelMap(std::string_view text) {
  for (const ChannelMapName& name : kChannelMaps)
    if (name.key == text) return name.map;
  if (!text.empty() && text.size() <= 2 && text.find_first_not_of("0123456789") == text.npos) {
    const int count = std::stoi(std::string(text));
    if (const std::optional<ChannelMap> map = ChannelMapOfCount(count)) return *map;
    NotAMap(text, "a signal has 1 to " + std::to_string(kMaxChannels) + " channels");
  }
  const bool list = text.find(',') != text.npos;
  const auto isSpeaker = [&](std::string_view key) {
    for (const SpeakerName& s : kSpeakers)
      if (s.key == key) return true;
    return false;
  };
  if (!list && !isSpeaker(text)) {
    std::string names;
    for (const ChannelMapName& name : kChannelMaps)
      names += (names.empty() ? "" : ", ") + std::string(name.key);
    NotAMap(text, "a name (" + names + "), a count from 1 to " + std::to_string(kMaxChannels) +
                      ", or speakers in WAV's order, as FL,FR,LFE");
  }
  // Speakers by key, in WAV's order.
  std::uint32_t mask = 0;
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t comma = std::min(text.find(',', from), text.size());
    const std::string_view key = text.substr(from, comma - from);
    std::uint32_t bit = 0;
    for (const SpeakerName& s : kSpeakers)
      if (s.key == key) bit = static_cast<std::uint32_t>(s.speaker);
    if (bit == 0)
      NotAMap(text, key.empty() ? std::string("a speaker's name is missing")
                                : "'" + std::string(key) +
                                      "' is no speaker (FL, FR, FC, LFE, BL, BR, "
                                      "FLC, FRC, BC, SL, SR, TC, TFL, TFC, "
                                      "TFR, TBL, TBC, TBR)");
    if ((mask & bit) != 0) NotAMap(text, std::string(key) + " is named twice");
    if (mask >= bit)
      NotAMap(text,
              "the speakers go in the order FL, FR, FC, LFE, BL, BR, FLC, FRC, BC, SL, SR, "
              "TC, TFL, TFC, TFR, TBL, TBC, TBR");
    mask |= bit;
    from = comma + 1;
  }
  return ChannelMap::Sounding(mask);
}

}  // namespace sonavel
