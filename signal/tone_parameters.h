#pragma once

#include <cstdint>
#include <memory>

#include "signal/channel.h"
#include "signal/sweep_law.h"
#include "signal/waveform.h"

namespace sonavel {

class PeriodicSignal;

// The inputs of one synthesis, as read from the window or the command line.
// The signal's format is the buffer's (signal_format.h), whose channel count
// must be ChannelCountOf(Channel). The defaults give the one-channel tones as
// they have always been.
struct ToneParameters {
  std::int32_t StartFrequency = 0;  // f0, hertz
  std::int32_t FinalFrequency = 0;  // f1, hertz; equal to f0 for a constant tone
  std::int32_t SampleCount = 0;     // N: the duration times the sample rate
  sonavel::Waveform Waveform = sonavel::Waveform::kSine;  // one naming none gives no samples
  long double Gain = 1.0L;                                // A, a held real made by GainOf
  SweepLaw Law = SweepLaw::kLinear;
  sonavel::Channel Channel = sonavel::Channel::kMono;
  // The noises only: the seed of the random sequence, and the band the noise
  // is limited to, in hertz (BandLow < BandHigh; 0 and 0 for none). For a
  // noise, Gain is the RMS factor of the level (its RMS in dBFS).
  std::uint64_t Seed = 1;
  std::int32_t BandLow = 0;
  std::int32_t BandHigh = 0;
  // The signal is played looped: a noise is then made periodic in its N
  // samples (noise.h), so that every pass is the same and seamless.
  bool Looped = false;
  // Samples of the raised-cosine fade at each end (0: none, the samples are
  // unchanged); at most half of SampleCount.
  std::int64_t FadeFrames = 0;
  // The levels the caller offers: whole decibels (the window), or tenths (a
  // noise that would clip names the highest level that does not in these).
  bool LevelsInWholeDecibels = false;
  // A signal made from one period of its values (periodic_signal.h: the
  // multitone, the pairs, the bursts, ...), in place of the waveform when
  // set: its samples 1..N, with the fade and the channel above.
  std::shared_ptr<const PeriodicSignal> Periodic = nullptr;
};

}  // namespace sonavel
