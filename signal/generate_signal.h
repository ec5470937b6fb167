#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "signal/signal_buffer.h"
#include "signal/signal_definition.h"
#include "signal/signal_format.h"
#include "signal/source_samples.h"

namespace sonavel {

// Optional companions of one synthesis.
struct SynthesisOptions {
  SynthesisPath path = SynthesisPath::kFastest;
  // Raised as blocks of samples are finished, by as many as are asked for:
  // read it from another thread to show progress.
  std::atomic<std::int64_t>* samplesDone = nullptr;
  // Raised by the number of samples the exact evaluation computed.
  std::atomic<std::int64_t>* exactSamples = nullptr;
  // Set from another thread: the synthesis stops after the blocks under way
  // and appends nothing (no error).
  const std::atomic<bool>* cancel = nullptr;
};

// Appends the FrameCountOf(signal) frames of the signal to `buffer`, in the
// buffer's format, or nothing when the count is 0 or less or the source
// makes no samples (MakesSamples).
//
// Sample m (1-based) of the sine is sin(base·m/rate) with
//   base = held(((m·0.5/N)·(f1-f0) + f0)·2π);
// the square and triangular waves use m/N in place of m·0.5/N, so a sweep of
// theirs rises from f0 to 2·f1 - f0 (the linear law, sweep_law.h; the
// exponential laws are there too). The noises are noise.h's values times the
// gain. Each value is multiplied by the peak, Gain times the encoding's full
// scale (FullScaleOf: 32767, 8388607 or 2147483647), and by the envelope's
// weight (envelope.h) where it shapes them; an integer encoding rounds it to
// the nearest integer (ties to even) and stores its low 16, 24 or 32 bits,
// the float encoding stores the value rounded to float (full scale 1). Each
// sounding channel of the map has the same sample, the others zeros (a left
// or right signal has zeros on the other channel). A walk is the N samples on
// its first sounding channel, then on the next, and so on.
// At 44100 Hz, 16 bits, one channel and no fade, every sample is as it has
// always been. The exact definition of a 16-bit tone is ExactValue
// (exact_sample.h), held steps included, at every rate, layout and fade; a
// 24-bit, 32-bit or float tone follows the ideal rule instead (ideal_sample.h:
// the same waveforms and laws on the exact phase, with no held step, times
// the fade's exact weight, rounded once, half to even on the exact value).
//
// Throws Error: "Cannot make <format> samples: ..." for a format the
// synthesis does not make (see CheckSynthesisFormat) or whose channel count
// is not the signal's; Error(kSilentHalfRateSine) for a constant sine at half
// the rate (CheckAudibleTone); a noise whose level would clip (CheckNoiseLevel)
// before any sample; "Out of memory while expanding memory stream" before
// any work when the frames can never fit the buffer; "Invalid floating point
// operation" at a sample whose rounded value leaves the 32-bit range;
// "Floating point overflow" when a held value cannot be held. Samples
// appended before the error stay in the buffer.
void GenerateSignal(const SignalDefinition& signal, SignalBuffer& buffer,
                    const SynthesisOptions& options = {});

// Appends the stretch of the same signal from frame `first` (counted from 1)
// on, `count` frames long, cut to frames 1 to FrameCountOf(signal): frame m
// is always the same bytes, whatever the stretch, the path and the threads.
// With the same errors and cancelling as GenerateSignal, which is the
// stretch of every frame.
void GenerateSamples(const SignalDefinition& signal, std::int64_t first, std::int64_t count,
                     SignalBuffer& buffer, const SynthesisOptions& options = {});

// The frames of a stretch that GenerateSignalInBlocks computes at a time:
// 1 Mi frames, small against any memory, long enough that the threads
// sharing each block cost nothing.
inline constexpr std::int64_t kSamplesPerStreamBlock = 1 << 20;

// The whole signal in `format`, one block after the other: each block (of at
// most kSamplesPerStreamBlock frames, in order) is handed to `take` in one
// buffer that is used again for the next, so memory holds one block whatever
// the signal's length (a walk's turns included). The bytes handed over, one
// after the other, are those of GenerateSignal. An error hands over the
// samples of its block before the failing one, then throws as GenerateSignal
// does; a cancel stops without handing over the block under way.
void GenerateSignalInBlocks(const SignalDefinition& signal, const SignalFormat& format,
                            const std::function<void(const SignalBuffer& block)>& take,
                            const SynthesisOptions& options = {});

// True when kFastest would use the vector evaluation on the calling thread
// (processor support and the default floating-point environment).
bool FastPathAvailable();

}  // namespace sonavel
