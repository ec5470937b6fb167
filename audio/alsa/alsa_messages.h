#pragma once

// What the user is told when an ALSA device cannot play or record, in the
// system's words with ALSA's own reason in parentheses.

#include <string>
#include <vector>

#include "signal/signal_format.h"

namespace sonavel {

// What a device that refused a format takes instead.
struct AlsaOffer {
  std::vector<std::string> formats;  // ALSA's names: "S16_LE", "S32_LE", ...
  unsigned minChannels = 0;
  unsigned maxChannels = 0;
  // The usual rates (8000 to 384000 Hz) it takes; empty when it takes every
  // rate from minRate to maxRate.
  std::vector<unsigned> rates;
  unsigned minRate = 0;
  unsigned maxRate = 0;
};

// ALSA writes its own messages to standard error unless told otherwise; the
// system tells the user itself, once, in its own words. Call before using
// ALSA; once is enough, more is harmless.
void SilenceAlsaMessages();

// "No sound output: cannot open ALSA device 'hw:9' (No such file or
// directory)". `error` is ALSA's negative error code.
std::string CannotOpenMessage(const std::string& device, int error);

// "No sound output: the ALSA device 'hw:0' cannot play 16-bit mono sound at
// 44100 Hz; it offers S32_LE, 2 channels, 44100 or 48000 Hz" (the sound as
// SoundOf in audio/sound_text.h tells it).
std::string FormatRefusedMessage(const std::string& device, const SignalFormat& wanted,
                                 const AlsaOffer& offer);

// "The sound stopped: the ALSA device 'hw:0' failed (No such device)".
std::string PlayingFailedMessage(const std::string& device, int error);

// "The input 'hw:9' cannot be opened (No such file or directory)".
std::string InputCannotOpenMessage(const std::string& device, int error);

// "The input 'hw:0' cannot record 16-bit mono sound at 44100 Hz; it offers
// S32_LE, 2 channels, 48000 Hz".
std::string InputFormatRefusedMessage(const std::string& device, const SignalFormat& wanted,
                                      const AlsaOffer& offer);

// "The input 'hw:0' stopped recording (No such device)".
std::string RecordingFailedMessage(const std::string& device, int error);

// "The input 'hw:0' lost samples: the recording fell behind", when the
// device's ring overran before it was read.
std::string RecordingOverranMessage(const std::string& device);

}  // namespace sonavel
