#include "audio/alsa/alsa_pcm.h"

#include <signal.h>

#include <array>
#include <cstdint>
#include <vector>

namespace sonavel {
namespace {

// The usual rates, for telling what a device that refused a rate takes.
constexpr std::array<unsigned, 13> kUsualRates = {
    8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};

// ALSA's position of each bit of WAV's channel mask, in its order.
constexpr std::array<unsigned, 18> kPositions = {
    SND_CHMAP_FL,  SND_CHMAP_FR,  SND_CHMAP_FC,  SND_CHMAP_LFE, SND_CHMAP_RL,  SND_CHMAP_RR,
    SND_CHMAP_FLC, SND_CHMAP_FRC, SND_CHMAP_RC,  SND_CHMAP_SL,  SND_CHMAP_SR,  SND_CHMAP_TC,
    SND_CHMAP_TFL, SND_CHMAP_TFC, SND_CHMAP_TFR, SND_CHMAP_TRL, SND_CHMAP_TRC, SND_CHMAP_TRR,
};

// Asks the device to place each channel on its speaker. A device that has
// no say in its map (most plug-ins) plays the channels in its own order.
void PlaceChannels(snd_pcm_t* pcm, std::uint32_t channelMask) {
  std::vector<unsigned char> bytes(sizeof(snd_pcm_chmap_t) + kPositions.size() * sizeof(unsigned));
  auto* map = reinterpret_cast<snd_pcm_chmap_t*>(bytes.data());
  map->channels = 0;
  for (std::size_t bit = 0; bit < kPositions.size(); ++bit)
    if ((channelMask >> bit & 1U) != 0) map->pos[map->channels++] = kPositions[bit];
  snd_pcm_set_chmap(pcm, map);
}

}  // namespace

// A value outside the enumeration falls through to the unknown format.
snd_pcm_format_t AlsaFormatOf(SampleEncoding encoding) {
  switch (encoding) {
    case SampleEncoding::kInteger16:
      return SND_PCM_FORMAT_S16_LE;
    case SampleEncoding::kInteger24:
      return SND_PCM_FORMAT_S24_3LE;
    case SampleEncoding::kInteger32:
      return SND_PCM_FORMAT_S32_LE;
    case SampleEncoding::kFloat32:
      return SND_PCM_FORMAT_FLOAT_LE;
  }
  return SND_PCM_FORMAT_UNKNOWN;
}

// The space must be filled before it is narrowed, and each step works within what the earlier ones
// left. The chain ends at the first refusal. The last 0 asks for the rate itself, not one just
// above or below.
bool TakesFormat(snd_pcm_t* pcm, snd_pcm_hw_params_t* hw, const SignalFormat& format) {
  return snd_pcm_hw_params_any(pcm, hw) >= 0 &&
         snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) == 0 &&
         snd_pcm_hw_params_set_format(pcm, hw, AlsaFormatOf(format.encoding)) == 0 &&
         snd_pcm_hw_params_set_channels(pcm, hw, static_cast<unsigned>(format.channels)) == 0 &&
         snd_pcm_hw_params_set_rate(pcm, hw, static_cast<unsigned>(format.sampleRate), 0) == 0;
}

SetUpResult SetUpExactly(snd_pcm_t* pcm, const SignalFormat& format, unsigned ringMicroseconds,
                         unsigned periodMicroseconds) {
  SetUpResult result;
  HwParams hw;
  result.formatTaken = TakesFormat(pcm, hw.params, format);
  if (!result.formatTaken) return result;
  int dir = 0;
  snd_pcm_hw_params_set_buffer_time_near(pcm, hw.params, &ringMicroseconds, &dir);
  snd_pcm_hw_params_set_period_time_near(pcm, hw.params, &periodMicroseconds, &dir);
  result.error = snd_pcm_hw_params(pcm, hw.params);
  if (result.error >= 0) snd_pcm_get_params(pcm, &result.ring, &result.period);
  if (result.error >= 0 && format.channelMask != 0) PlaceChannels(pcm, format.channelMask);
  return result;
}

AlsaOffer OfferOf(snd_pcm_t* pcm) {
  AlsaOffer offer;
  HwParams hw;
  if (snd_pcm_hw_params_any(pcm, hw.params) < 0) return offer;
  // Set before any test, so that only what works with interleaved copying is counted.
  snd_pcm_hw_params_set_access(pcm, hw.params, SND_PCM_ACCESS_RW_INTERLEAVED);
  // Format numbers have gaps, which have no name and are skipped. Testing leaves the space as it
  // was.
  for (int f = 0; f <= SND_PCM_FORMAT_LAST; ++f) {
    const auto format = static_cast<snd_pcm_format_t>(f);
    if (snd_pcm_format_name(format) && snd_pcm_hw_params_test_format(pcm, hw.params, format) == 0)
      offer.formats.push_back(snd_pcm_format_name(format));
  }
  // These bounds span all the formats together, not one in particular.
  snd_pcm_hw_params_get_channels_min(hw.params, &offer.minChannels);
  snd_pcm_hw_params_get_channels_max(hw.params, &offer.maxChannels);
  int dir = 0;
  snd_pcm_hw_params_get_rate_min(hw.params, &offer.minRate, &dir);
  snd_pcm_hw_params_get_rate_max(hw.params, &offer.maxRate, &dir);
  // A device that takes some of the usual rates in its range but not all
  // has them listed; one that takes them all is told as a range.
  std::size_t inRange = 0;
  for (const unsigned rate : kUsualRates) {
    if (rate < offer.minRate || rate > offer.maxRate) continue;
    ++inRange;
    if (snd_pcm_hw_params_test_rate(pcm, hw.params, rate, 0) == 0) offer.rates.push_back(rate);
  }
  // For 44100 to 96000 Hz four usual rates are in range: if three pass, they stay listed; if all
  // four do, the list is emptied and the range stands.
  if (offer.minRate == offer.maxRate || offer.rates.size() == inRange) offer.rates.clear();
  return offer;
}

// The mask holds for the calling thread alone, so each device thread sets its own.
void KeepOutsideSignalsAway() {
  sigset_t outside;
  sigfillset(&outside);
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP})
    sigdelset(&outside, fault);
  pthread_sigmask(SIG_BLOCK, &outside, nullptr);
}

}  // namespace sonavel
