#include "audio/sound_text.h"

namespace sonavel {

std::string SoundOf(const SignalFormat& format) {
  std::string text = std::to_string(BitsPerSample(format.encoding)) + "-bit ";
  if (format.encoding == SampleEncoding::kFloat32) text += "float ";
  switch (format.channels) {
    case 1:
      text += "mono";
      break;
    case 2:
      text += "stereo";
      break;
    default:
      text += std::to_string(format.channels) + "-channel";
  }
  return text + " sound at " + std::to_string(format.sampleRate) + " Hz";
}

}  // namespace sonavel
