#include "signal/signal_format.h"

#include "signal/channel_map.h"

namespace sonavel {
namespace {

const char* KindOf(SampleEncoding encoding) {
  switch (encoding) {
    case SampleEncoding::kInteger16:
    case SampleEncoding::kInteger24:
    case SampleEncoding::kInteger32:
      return "integer";
    case SampleEncoding::kFloat32:
      return "float";
  }
  return "unknown";
}

}  // namespace

std::string DescribeFormat(const SignalFormat& format) {
  const std::string speakers =
      format.channelMask == 0 ? std::string()
                              : " (" + ChannelNames(ChannelMap::Sounding(format.channelMask)) + ")";
  return std::to_string(format.sampleRate) + " Hz, " + std::to_string(format.channels) +
         (format.channels == 1 ? " channel" : " channels") + speakers + ", " +
         std::to_string(BitsPerSample(format.encoding)) + "-bit " + KindOf(format.encoding);
}

}  // namespace sonavel
