#pragma once

#include <atomic>
#include <cstdint>

#include "synthesis/signal_buffer.h"
#include "synthesis/signal_format.h"
#include "synthesis/tone_parameters.h"

namespace sonavel {

// How the samples are computed. All give the same samples and the same
// errors at the same sample; kFastest is the exact x87 evaluation wherever the
// vector evaluation cannot be used (see fast_samples.h), kExact always.
// kFourLanes is kFastest held to four lanes where the processor has eight, so
// that both widths can be checked on one machine.
enum class SynthesisPath { kFastest, kExact, kFourLanes };

// Optional companions of one GenerateSignal call.
struct SynthesisOptions {
  SynthesisPath path = SynthesisPath::kFastest;
  // Raised as blocks of samples are finished, up to SampleCount: read it from
  // another thread to show progress.
  std::atomic<std::int64_t>* samplesDone = nullptr;
  // Raised by the number of samples the exact evaluation computed.
  std::atomic<std::int64_t>* exactSamples = nullptr;
  // Set from another thread: the synthesis stops after the blocks under way
  // and appends nothing (no error).
  const std::atomic<bool>* cancel = nullptr;
};

// Appends parameters.SampleCount samples of the tone to `buffer`, or nothing
// when the count is 0 or less or the waveform index is not 0, 1 or 2.
//
// Sample m (1-based) of the sine is sin(base·m/44100) with
//   base = held(((m·0.5/N)·(f1-f0) + f0)·2π);
// the square and triangular waves use m/N in place of m·0.5/N, so a sweep of
// theirs rises from f0 to 2·f1 - f0. Each value times Gain·32767 is rounded to
// the nearest integer (ties to even) and its low 16 bits are stored. The
// exact definition is ExactSample (exact_sample.h).
//
// Throws Error: "Out of memory while expanding memory stream" before any work
// when 2·N more bytes can never fit the buffer; "Invalid floating point
// operation" at a sample whose rounded value leaves the 32-bit range;
// "Floating point overflow" when a held value cannot be held. Samples appended
// before the error stay in the buffer.
void GenerateSignal(const ToneParameters& parameters, SignalBuffer& buffer,
                    const SynthesisOptions& options = {});

// True when kFastest would use the vector evaluation on the calling thread
// (processor support and the default floating-point environment).
bool FastPathAvailable();

}  // namespace sonavel
