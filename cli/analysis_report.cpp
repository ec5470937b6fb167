#include "cli/analysis_report.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "analysis/decibels.h"
#include "cli/json_text.h"
#include "cli/printable.h"

namespace sonavel::cli {

using analysis::AmplitudeDecibels;
using analysis::ChannelAnalysis;
using analysis::FileAnalysis;

namespace {

std::string Printed(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// "-20.00 dBFS"; "-inf dBFS" for silence.
std::string Dbfs(double ratio) {
  return ratio > 0 ? Printed("%.2f dBFS", AmplitudeDecibels(ratio)) : "-inf dBFS";
}

// "-60.00 dB (0.100 %)".
std::string Distortion(double ratio) {
  return Printed("%.2f dB", AmplitudeDecibels(ratio)) + Printed(" (%.3g %%)", 100 * ratio);
}

// "    label           value", the values in one column.
std::string Line(const std::string& label, const std::string& value) {
  return "    " + label + std::string(label.size() < 16 ? 16 - label.size() : 1, ' ') + value +
         "\n";
}

std::optional<double> Decibels(double ratio) {
  if (!(ratio > 0)) return std::nullopt;
  return AmplitudeDecibels(ratio);
}

}  // namespace

std::string HumanReport(const std::vector<FileAnalysis>& files) {
  std::string report;
  for (const FileAnalysis& file : files) {
    const analysis::SoundFormat& f = file.format;
    report += Printable(file.path) + ": " + f.container + ", " + DescribeEncoding(f) + ", " +
              std::to_string(f.rate) + " Hz, " + std::to_string(f.channels) +
              (f.channels == 1 ? " channel, " : " channels, ") + std::to_string(f.frames) +
              " samples" +
              Printed(" (%.3f s)\n", f.rate > 0 ? static_cast<double>(f.frames) / f.rate : 0.0);
    for (std::size_t c = 0; c < file.channels.size(); ++c) {
      const ChannelAnalysis& channel = file.channels[c];
      report += "  channel " + std::to_string(c + 1) + "\n";
      report += Line("peak", Dbfs(channel.levels.peak));
      report += Line("RMS", Dbfs(channel.levels.rms));
      report += Line("DC offset", Printed("%.3g of full scale", channel.levels.dc));
      report += Line("at full scale", std::to_string(channel.levels.clipped) +
                                          (channel.levels.clipped == 1 ? " sample" : " samples"));
      if (!channel.tone) {
        report += Line("frequency", "no steady tone");
        continue;
      }
      const analysis::ToneMeasurement& tone = *channel.tone;
      report += Line("frequency", Printed("%.3f Hz", tone.frequency));
      report += Line("THD", tone.thd ? Distortion(*tone.thd) : "no harmonic below half the rate");
      report += Line("THD+N", Distortion(tone.thdPlusNoise));
      report += Line("noise floor", Dbfs(tone.noise));
    }
  }
  return report;
}

std::string JsonReport(const std::vector<FileAnalysis>& files) {
  std::string json = "{\"files\":[";
  for (std::size_t i = 0; i < files.size(); ++i) {
    const FileAnalysis& file = files[i];
    json += (i == 0 ? "{" : ",{");
    json += "\"path\":" + JsonString(file.path) + ",\"rate\":" + std::to_string(file.format.rate) +
            ",\"bits\":" + std::to_string(file.format.bits) + ",\"channels\":[";
    for (std::size_t c = 0; c < file.channels.size(); ++c) {
      const ChannelAnalysis& channel = file.channels[c];
      const auto& tone = channel.tone;
      const bool any = channel.levels.samples > 0;
      json += c == 0 ? "{" : ",{";
      json += "\"peak_dbfs\":" + JsonNumber(Decibels(channel.levels.peak), 3);
      json += ",\"rms_dbfs\":" + JsonNumber(Decibels(channel.levels.rms), 3);
      json +=
          ",\"dc\":" + JsonSignificant(any ? std::optional(channel.levels.dc) : std::nullopt, 6);
      json += ",\"clipped\":" + std::to_string(channel.levels.clipped);
      json += ",\"frequency_hz\":" +
              JsonNumber(tone ? std::optional(tone->frequency) : std::nullopt, 4);
      json +=
          ",\"thd_db\":" + JsonNumber(tone && tone->thd ? Decibels(*tone->thd) : std::nullopt, 3);
      json += ",\"thdn_db\":" + JsonNumber(tone ? Decibels(tone->thdPlusNoise) : std::nullopt, 3);
      json += "}";
    }
    json += "]}";
  }
  return json + "]}\n";
}

}  // namespace sonavel::cli
