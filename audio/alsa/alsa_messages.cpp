/*
 * Builds the sentences that tell a user why a device could not open, took no such format or
 * stopped, and turns off ALSA's own printing. A message quotes the device name, then adds ALSA's
 * text for an error code or, for a refused format, the offer put into words. Nothing here touches
 * a device, so the caller gathers the offer beforehand, while the device is still open.
 */
#include "audio/alsa/alsa_messages.h"

#include <alsa/asoundlib.h>

#include <mutex>

#include "audio/sound_text.h"

namespace sonavel {
namespace {

std::string Quoted(const std::string& device) {
  return "'" + device + "'";
}

// The leading space is part of the result, so callers append it directly. A negated errno works as
// well as ALSA's own codes.
std::string Reason(int error) {
  return " (" + std::string(snd_strerror(error)) + ")";
}

// "a", "a or b", "a, b or c".
std::string Alternatives(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // With three items, the second gets ", " before it and the last " or ".
    if (i > 0) text += i + 1 == items.size() ? " or " : ", ";
    text += items[i];
  }
  return text;
}

// The plural follows the upper bound: 1 and 1 give "1 channel", 1 and 2 give "1 to 2 channels".
std::string Channels(unsigned min, unsigned max) {
  const std::string count =
      min == max ? std::to_string(min) : std::to_string(min) + " to " + std::to_string(max);
  return count + (max == 1 ? " channel" : " channels");
}

// An empty list means the bounds tell it all; equal bounds are told as one rate.
std::string Rates(const AlsaOffer& offer) {
  if (offer.rates.empty()) {
    if (offer.minRate == offer.maxRate) return std::to_string(offer.minRate) + " Hz";
    return std::to_string(offer.minRate) + " to " + std::to_string(offer.maxRate) + " Hz";
  }
  std::vector<std::string> rates;
  for (const unsigned rate : offer.rates) rates.push_back(std::to_string(rate));
  return Alternatives(rates) + " Hz";
}

// "S32_LE, 2 channels, 44100 or 48000 Hz".
std::string Offered(const AlsaOffer& offer) {
  // An offer left at its defaults reads "no format, 0 channels, 0 Hz".
  return (offer.formats.empty() ? std::string("no format") : Alternatives(offer.formats)) + ", " +
         Channels(offer.minChannels, offer.maxChannels) + ", " + Rates(offer);
}

void Quiet(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void SilenceAlsaMessages() {
  static std::once_flag once;
  // The handler belongs to the whole process, so one call covers playback and capture, whichever
  // thread comes first.
  std::call_once(once, [] { snd_lib_error_set_handler(Quiet); });
}

std::string CannotOpenMessage(const std::string& device, int error) {
  return "No sound output: cannot open ALSA device " + Quoted(device) + Reason(error);
}

std::string FormatRefusedMessage(const std::string& device, const SignalFormat& wanted,
                                 const AlsaOffer& offer) {
  return "No sound output: the ALSA device " + Quoted(device) + " cannot play " + SoundOf(wanted) +
         "; it offers " + Offered(offer);
}

std::string PlayingFailedMessage(const std::string& device, int error) {
  return "The sound stopped: the ALSA device " + Quoted(device) + " failed" + Reason(error);
}

std::string InputCannotOpenMessage(const std::string& device, int error) {
  return "The input " + Quoted(device) + " cannot be opened" + Reason(error);
}

std::string InputFormatRefusedMessage(const std::string& device, const SignalFormat& wanted,
                                      const AlsaOffer& offer) {
  return "The input " + Quoted(device) + " cannot record " + SoundOf(wanted) + "; it offers " +
         Offered(offer);
}

std::string RecordingFailedMessage(const std::string& device, int error) {
  return "The input " + Quoted(device) + " stopped recording" + Reason(error);
}

std::string RecordingOverranMessage(const std::string& device) {
  return "The input " + Quoted(device) + " lost samples: the recording fell behind";
}

}  // namespace sonavel
