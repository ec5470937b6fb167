#pragma once

// What the output stream and the capture share about an ALSA device: setting
// it to exactly one format, telling what it takes when it refuses, and the
// thread that runs it.

#include <alsa/asoundlib.h>

#include "audio/alsa/alsa_messages.h"
#include "signal/signal_format.h"

namespace sonavel {

// A hardware configuration space, let go of with its owner.
struct HwParams {
  HwParams() { snd_pcm_hw_params_malloc(&params); }
  ~HwParams() { snd_pcm_hw_params_free(params); }
  HwParams(const HwParams&) = delete;
  HwParams& operator=(const HwParams&) = delete;
  snd_pcm_hw_params_t* params = nullptr;
};

// A software configuration, let go of with its owner.
struct SwParams {
  SwParams() { snd_pcm_sw_params_malloc(&params); }
  ~SwParams() { snd_pcm_sw_params_free(params); }
  SwParams(const SwParams&) = delete;
  SwParams& operator=(const SwParams&) = delete;
  snd_pcm_sw_params_t* params = nullptr;
};

// ALSA's name for samples in `encoding`, laid out as a SignalBuffer holds
// them: 24-bit samples are packed in three bytes.
snd_pcm_format_t AlsaFormatOf(SampleEncoding encoding);

// Sets `hw` to exactly `format`, interleaved and read or written by copy;
// false when the device does not take it. Nothing is converted that the
// device's own configuration does not convert.
bool TakesFormat(snd_pcm_t* pcm, snd_pcm_hw_params_t* hw, const SignalFormat& format);

// How a device came out of SetUpExactly.
struct SetUpResult {
  bool formatTaken = false;                // false: it does not take the format (nothing else set)
  int error = 0;                           // below 0: ALSA's error in setting it up
  snd_pcm_uframes_t ring = 0, period = 0;  // in frames, as it settled
};

// Sets `pcm` up for exactly `format` (TakesFormat) with a ring and a period
// near those asked, in microseconds.
SetUpResult SetUpExactly(snd_pcm_t* pcm, const SignalFormat& format, unsigned ringMicroseconds,
                         unsigned periodMicroseconds);

// What `pcm` takes, from a fresh configuration space.
AlsaOffer OfferOf(snd_pcm_t* pcm);

// Called first on a thread that runs a device: signals from outside (Ctrl+C,
// say) are for the owner's threads, so a blocking ALSA call there is never
// cut short by one. Faults still end the process as they would.
void KeepOutsideSignalsAway();

}  // namespace sonavel
