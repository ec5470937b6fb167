#pragma once

// What sonavel-cli is asked to do, read from its arguments. Reading checks
// every value, so what follows can only fail at run time.

#include <optional>
#include <stdexcept>
#include <string>

#include "texts/periodic_texts.h"
#include "texts/tone_texts.h"

namespace sonavel::cli {

// A command line that cannot be followed. what() is the one line the user sees
// after the program's name, naming the option and the value.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Request {
  enum class Action { kRun, kHelp, kVersion, kListDevices };
  Action action = Action::kRun;

  // The tone, as texts that ReadToneTexts turns into its parameters.
  ToneTexts tone;
  // A periodic signal (-w multitone, imd, burst, square-bl, triangle-bl,
  // mls, polarity) in place of the tone's waveform, with its own texts; the
  // tone's texts still give its level, duration, format, channel and fade
  // (and the frequency of a burst or a band-limited wave).
  std::optional<PeriodicTexts> periodic;
  // The option whose value a periodic signal that cannot be made is blamed
  // on ("--tones"), and whether a duration was given.
  std::string periodicOption;
  bool durationGiven = false;
  // -w pink-rp200: the pink noise of the cinema's reference level, whose
  // crest factor is told.
  bool referencePink = false;

  // Where the signal is written: none, "-" for standard output, or a file
  // name (the container its name asks for, SoundFileTypeOf).
  std::optional<std::string> output;
  bool play = false;
  bool loop = false;
  // --walk: the signal on each sounding channel in turn.
  bool walk = false;
  // A device number or exact name as --list-devices shows them; none for the
  // server's default output. With ALSA: an ALSA device name; none for
  // `default`.
  std::optional<std::string> device;
  // What sounds: the name --backend gave (audio/backends.h), empty when none
  // was chosen: then the sound server, or ALSA when no server runs.
  std::string backend;
};

// Reads the arguments after the program's name. Throws UsageError.
Request ReadCommandLine(int argc, char* argv[]);

// The text of --help.
extern const char* const kUsage;

}  // namespace sonavel::cli
