#pragma once

// Recording straight from an ALSA capture device, with no sound server
// between the device and the samples: behind the input seam
// (audio/input_backend.h), as AlsaBackend is behind the output seam.
//
// Inputs are ALSA's device names: `default` first, then such as
// `hw:CARD=PCH,DEV=0` and `plughw:CARD=PCH,DEV=0`. A capture asks the device
// for exactly 16-bit samples (S16_LE) at the rate and channels asked for: a
// `hw:` device takes that or the open fails naming what it offers; plugins
// convert as ALSA's configuration says, as for output.
//
// Timing: the device fills a ring of about 250 ms in periods of about 5 ms,
// and a reader thread of the capture's own takes each period as it is
// filled, so a frame's arrival is known to about a period. A ring that
// overruns (the machine too busy to read in time) ends the recording with
// Failure() saying samples were lost: a recording with a gap in it is never
// passed off as whole.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/input_backend.h"
#include "audio/recording.h"

struct _snd_pcm;

namespace sonavel {

class AlsaCapture final : public Capture {
 public:
  // Opens `device` (an ALSA name), sets it up and starts it; returns once it
  // records. Throws Error: "The input '<device>' cannot be opened (<ALSA's
  // reason>)", or "The input '<device>' cannot record 16-bit mono sound at
  // 44100 Hz; it offers ..." when it refuses the format.
  AlsaCapture(const std::string& device, unsigned rate, unsigned channels);
  ~AlsaCapture() override;
  AlsaCapture(const AlsaCapture&) = delete;
  AlsaCapture& operator=(const AlsaCapture&) = delete;

  std::int64_t Frames() const override;
  Clock::time_point ArrivalOf(std::int64_t index) const override;
  std::vector<std::int16_t> Samples() const override;
  std::string Failure() const override;
  // Wakes the reader thread, which ends at once, and stops the device.
  std::vector<std::int16_t> Stop() override;

 private:
  // The reader thread: reads every period as it is filled, until Stop or a
  // failure. Only it touches the device while it runs.
  void Run();
  // Waits until the device holds a period or Stop asks, however long that
  // takes; false when the device failed.
  bool AwaitData();
  void Fail(std::string message);
  void EndThread();

  std::string device_;
  unsigned channels_;
  _snd_pcm* pcm_ = nullptr;
  unsigned long periodFrames_ = 0;
  int wake_ = -1;  // eventfd: Stop wakes the reader thread

  std::thread reader_;
  std::atomic<bool> stopAsked_{false};
  mutable std::mutex mutex_;
  // Guarded by mutex_.
  Recording recording_;
  std::string failure_;
};

// ALSA's capture devices behind the input seam: ListInputs gives AlsaInputs
// (audio/alsa/alsa_backend.h), Open an AlsaCapture (an empty name is
// `default`).
class AlsaInputBackend final : public InputBackend {
 public:
  std::vector<InputInfo> ListInputs() override;
  std::unique_ptr<Capture> Open(const std::string& name, unsigned rate, unsigned channels) override;
};

}  // namespace sonavel
