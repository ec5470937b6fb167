#include "signal/signal_format.h"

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
  return std::to_string(format.sampleRate) + " Hz, " + std::to_string(format.channels) +
         (format.channels == 1 ? " channel, " : " channels, ") +
         std::to_string(BitsPerSample(format.encoding)) + "-bit " + KindOf(format.encoding);
}

}  // namespace sonavel
