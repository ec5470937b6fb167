// The channel maps by name, count and list, in WAV's order; and the
// synthesis on them: each sounding channel holds the one-channel signal's
// samples, every other channel zeros, and a walk plays it on each channel in
// turn.

#include "signal/channel_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "signal/error.h"
#include "signal/gain.h"
#include "signal/generate_signal.h"
#include "tests/support/error_message.h"

namespace sonavel {
namespace {

TEST(ChannelMap, NamesCountsAndListsGiveTheirSpeakersInWavOrder) {
  const struct {
    const char* text;
    int count;
    std::uint32_t mask;
    const char* names;
    std::uint32_t sounding;
  } cases[] = {
      {"mono", 1, 0x0, "mono", 0b1},
      {"left", 2, 0x3, "FL FR", 0b01},
      {"right", 2, 0x3, "FL FR", 0b10},
      {"both", 2, 0x3, "FL FR", 0b11},
      {"stereo", 2, 0x3, "FL FR", 0b11},
      {"2.1", 3, 0xB, "FL FR LFE", 0b111},
      {"quad", 4, 0x33, "FL FR BL BR", 0b1111},
      {"5.0", 5, 0x37, "FL FR FC BL BR", 0b11111},
      {"5.1", 6, 0x3F, "FL FR FC LFE BL BR", 0b111111},
      {"6.1", 7, 0x70F, "FL FR FC LFE BC SL SR", 0b1111111},
      {"7.1", 8, 0x63F, "FL FR FC LFE BL BR SL SR", 0b11111111},
      {"1", 1, 0x0, "mono", 0b1},
      {"2", 2, 0x3, "FL FR", 0b11},
      {"3", 3, 0x7, "FL FR FC", 0b111},
      {"4", 4, 0x33, "FL FR BL BR", 0b1111},
      {"6", 6, 0x3F, "FL FR FC LFE BL BR", 0b111111},
      {"8", 8, 0x63F, "FL FR FC LFE BL BR SL SR", 0b11111111},
      {"10", 10, 0x3FF, "FL FR FC LFE BL BR FLC FRC BC SL", 0x3FF},
      {"18", 18, 0x3FFFF, "FL FR FC LFE BL BR FLC FRC BC SL SR TC TFL TFC TFR TBL TBC TBR",
       0x3FFFF},
      {"FC", 1, 0x4, "FC", 0b1},
      {"FL,FR,LFE", 3, 0xB, "FL FR LFE", 0b111},
      {"FL,FR,SL,SR,TBR", 5, 0x20603, "FL FR SL SR TBR", 0b11111},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const ChannelMap map = ReadChannelMap(c.text);
    EXPECT_EQ(map.Count(), c.count);
    EXPECT_EQ(map.Mask(), c.mask);
    EXPECT_EQ(ChannelNames(map), c.names);
    EXPECT_EQ(map.SoundingChannels(), c.sounding);
    // A plain WAV header states mono and front left and right alone.
    EXPECT_EQ(map.IsPlain(), c.mask == 0 || c.mask == 0x3);
    EXPECT_EQ(ChannelMapOf(FormatMaskOf(map), map.Count()).Mask(), map.Mask());
  }
  EXPECT_EQ(ReadChannelMap("left"), ChannelMap::Left());
  EXPECT_EQ(ReadChannelMap("stereo"), ChannelMap::Both());
  EXPECT_EQ(ChannelMap::Both().OnlyOn(1), ChannelMap::Right());
}

TEST(ChannelMap, RefusesWhatNamesNoMap) {
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"0", "a signal has 1 to 18 channels"},
      {"19", "a signal has 1 to 18 channels"},
      {"FL,XX",
       "'XX' is no speaker (FL, FR, FC, LFE, BL, BR, FLC, FRC, BC, SL, SR, TC, TFL, TFC, "
       "TFR, TBL, TBC, TBR)"},
      {"FL,,FR", "a speaker's name is missing"},
      {"FL,", "a speaker's name is missing"},
      {"FR,FL",
       "the speakers go in the order FL, FR, FC, LFE, BL, BR, FLC, FRC, BC, SL, SR, TC, "
       "TFL, TFC, TFR, TBL, TBC, TBR"},
      {"FL,FL", "FL is named twice"},
      {"fl",
       "a name (mono, left, right, both, stereo, 2.1, quad, 5.0, 5.1, 6.1, 7.1), a count "
       "from 1 to 18, or speakers in WAV's order, as FL,FR,LFE"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(test::ErrorMessageOf([&] { ReadChannelMap(c.text); }),
              std::string("'") + c.text + "' is not a channel map: " + c.why);
  }
}

// The bytes of sample `i` of `buffer`'s channel `channel`.
std::vector<std::uint8_t> SampleAt(const SignalBuffer& buffer, std::size_t frame, int channel) {
  const std::size_t width = static_cast<std::size_t>(BytesPerSample(buffer.Format().encoding));
  const std::uint8_t* at = buffer.Data() + frame * buffer.Format().BytesPerFrame() +
                           static_cast<std::size_t>(channel) * width;
  return {at, at + width};
}

SignalDefinition Signal(const SampleSource& source, const ChannelMap& map) {
  SignalDefinition signal{source, 4000, GainOf(-20)};
  signal.Envelope.FadeFrames = 300;  // the envelope on every channel, and every turn
  signal.Channels = map;
  return signal;
}

// The one-channel signal of the same source, the definition of each sample.
SignalBuffer Mono(const SignalDefinition& signal, SampleEncoding encoding) {
  SignalDefinition mono = signal;
  mono.Channels = ChannelMap::Mono();
  mono.Walk = false;
  SignalBuffer buffer(SignalFormat{48000, 1, encoding});
  GenerateSignal(mono, buffer);
  return buffer;
}

const SampleSource kSources[] = {
    ToneSource{100, 9000, Waveform::kTriangular},
    NoiseSource{NoiseColour::kPink, 7},
};

TEST(ChannelMap, EachSoundingChannelHoldsTheSignalAndTheOthersZeros) {
  for (const char* name : {"left", "right", "both", "5.1", "FL,FR,LFE", "18"}) {
    for (const SampleEncoding encoding :
         {SampleEncoding::kInteger16, SampleEncoding::kInteger24, SampleEncoding::kFloat32}) {
      for (const SampleSource& source : kSources) {
        SCOPED_TRACE(std::string(name) + ", " + std::to_string(BitsPerSample(encoding)) +
                     " bits, " + (std::holds_alternative<NoiseSource>(source) ? "noise" : "tone"));
        const ChannelMap map = ReadChannelMap(name);
        const SignalDefinition signal = Signal(source, map);
        const SignalBuffer mono = Mono(signal, encoding);
        SignalBuffer buffer(SignalFormat{48000, map.Count(), encoding, FormatMaskOf(map)});
        GenerateSignal(signal, buffer);
        ASSERT_EQ(buffer.Size(), mono.Size() * static_cast<std::size_t>(map.Count()));
        const std::vector<std::uint8_t> zero(static_cast<std::size_t>(BytesPerSample(encoding)));
        for (std::size_t frame = 0; frame < 4000; ++frame)
          for (int channel = 0; channel < map.Count(); ++channel)
            ASSERT_EQ(SampleAt(buffer, frame, channel),
                      map.Sounds(channel) ? SampleAt(mono, frame, 0) : zero)
                << "frame " << frame << ", channel " << channel;
      }
    }
  }
}

// A walk is the signal on its first sounding channel, then on the next: the
// turns in the channels' order, any stretch of it the same bytes.
TEST(ChannelMap, AWalkPlaysTheSignalOnEachChannelInTurn) {
  for (const SampleSource& source : kSources) {
    for (const char* name : {"5.1", "right"}) {
      SCOPED_TRACE(name);
      const ChannelMap map = ReadChannelMap(name);
      SignalDefinition signal = Signal(source, map);
      signal.Walk = true;
      const SignalBuffer mono = Mono(signal, SampleEncoding::kInteger24);
      const SignalFormat format{48000, map.Count(), SampleEncoding::kInteger24, FormatMaskOf(map)};
      SignalBuffer buffer(format);
      GenerateSignal(signal, buffer);
      const int turns = std::popcount(map.SoundingChannels());
      ASSERT_EQ(FrameCountOf(signal), 4000 * turns);
      ASSERT_EQ(buffer.Size(),
                static_cast<std::size_t>(FrameCountOf(signal) * format.BytesPerFrame()));
      const std::vector<std::uint8_t> zero(3);
      for (int turn = 0; turn < turns; ++turn) {
        const int sounding = TurnChannel(signal, turn);
        EXPECT_TRUE(map.Sounds(sounding));
        for (std::size_t m = 0; m < 4000; ++m)
          for (int channel = 0; channel < map.Count(); ++channel)
            ASSERT_EQ(SampleAt(buffer, static_cast<std::size_t>(turn) * 4000 + m, channel),
                      channel == sounding ? SampleAt(mono, m, 0) : zero)
                << "turn " << turn << ", sample " << m << ", channel " << channel;
      }
      // Stretches across the turns' edges.
      SignalBuffer pieces(format);
      for (std::int64_t first = 1; first <= FrameCountOf(signal); first += 1777)
        GenerateSamples(signal, first, 1777, pieces);
      EXPECT_TRUE(pieces.Size() == buffer.Size() &&
                  std::memcmp(pieces.Data(), buffer.Data(), buffer.Size()) == 0);
    }
  }
}

TEST(ChannelMap, AFormatOfOtherSpeakersIsRefused) {
  const SignalDefinition signal = Signal(ToneSource{1000, 1000}, ReadChannelMap("5.1"));
  SignalBuffer side(SignalFormat{48000, 6, SampleEncoding::kInteger16, 0x60F});
  EXPECT_EQ(test::ErrorMessageOf([&] { GenerateSignal(signal, side); }),
            "Cannot make 48000 Hz, 6 channels (FL FR FC LFE SL SR), 16-bit integer samples: the "
            "signal's channels are FL FR FC LFE BL BR");
  SignalBuffer unmapped(SignalFormat{48000, 6, SampleEncoding::kInteger16});
  EXPECT_EQ(test::ErrorMessageOf([&] { GenerateSignal(signal, unmapped); }),
            "Cannot make 48000 Hz, 6 channels, 16-bit integer samples: the synthesis makes 1 to 18 "
            "channels, at 1 Hz or more");
  EXPECT_TRUE(side.Empty() && unmapped.Empty());
}

}  // namespace
}  // namespace sonavel
