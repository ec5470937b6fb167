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

// The value at `hz` in `curve`, which holds the bands from the same first
// one on; "" past its end.
std::string CurveAt(const std::vector<analysis::ResponsePoint>& curve, std::size_t band) {
  return band < curve.size() ? Printed("%8.2f", curve[band].db) : "";
}

// On the 1/3-octave grid through 1 kHz, where the report shows a curve.
bool OnThirdOctaves(double hz) {
  const double third = 3 * std::log2(hz / 1000);
  return std::fabs(third - std::round(third)) <= 1e-6;
}

// The delay, and the response and harmonics at every third 1/24-octave band
// (1/3 octaves; the JSON has them all).
std::string ResponseLines(const std::optional<analysis::SweepResponse>& response) {
  if (!response) return Line("response", "none: the channel is silent");
  std::string lines = Line("delay", Printed("%.3f ms", response->delayMs));
  lines += Line("impulse response", Printed("taken to %.0f ms after its peak", response->windowMs));
  std::string heading = "      Hz      dB   phase   gd ms";
  for (int k = 2; k <= analysis::kHighestHarmonic; ++k)
    heading += "   h" + std::to_string(k) + " dB";
  lines += Line("response", heading);
  for (std::size_t band = 0; band < response->response.size(); ++band) {
    const double hz = response->response[band].hz;
    if (!OnThirdOctaves(hz)) continue;
    std::string row = Printed("%8.1f", hz) + CurveAt(response->response, band);
    if (band < response->phase.size())
      row += Printed("%8.1f", response->phase[band].degrees) +
             Printed("%8.3f", response->phase[band].groupDelayMs);
    for (const auto& harmonic : response->harmonics) row += CurveAt(harmonic, band);
    lines += Line("", row);
  }
  return lines;
}

// [{"hz":..,"db":..},...]
std::string JsonCurve(const std::vector<analysis::ResponsePoint>& curve) {
  std::string json = "[";
  for (std::size_t i = 0; i < curve.size(); ++i)
    json += (i == 0 ? "{\"hz\":" : ",{\"hz\":") + JsonNumber(curve[i].hz, 2) +
            ",\"db\":" + JsonNumber(curve[i].db, 3) + "}";
  return json + "]";
}

// [{"hz":..,"db":..,"phase_deg":..,"group_delay_ms":..},...]
std::string JsonResponse(const analysis::SweepResponse& r) {
  std::string json = "[";
  for (std::size_t i = 0; i < r.response.size(); ++i) {
    const bool phased = i < r.phase.size();
    json += (i == 0 ? "{\"hz\":" : ",{\"hz\":") + JsonNumber(r.response[i].hz, 2) +
            ",\"db\":" + JsonNumber(r.response[i].db, 3) + ",\"phase_deg\":" +
            JsonNumber(phased ? std::optional(r.phase[i].degrees) : std::nullopt, 2) +
            ",\"group_delay_ms\":" +
            JsonNumber(phased ? std::optional(r.phase[i].groupDelayMs) : std::nullopt, 4) + "}";
  }
  return json + "]";
}

std::optional<double> Decibels(double ratio) {
  if (!(ratio > 0)) return std::nullopt;
  return AmplitudeDecibels(ratio);
}

// "93.75 dB"; "inf dB" where nothing at all is left.
std::string Ratio(double ratio) {
  return std::isfinite(ratio) ? Printed("%.2f dB", AmplitudeDecibels(ratio)) : "inf dB";
}

std::string Hz(double hz) {
  return Printed("%.1f Hz", hz);
}

std::string ImdLines(const analysis::Intermodulation& imd) {
  if (imd.kind == analysis::ImdKind::kSmpte)
    return Line("IMD (SMPTE)", Distortion(imd.ratio) + ", " + Hz(imd.low) + " and " + Hz(imd.high) +
                                   Printed(" at %.2f:1", imd.lowAmplitude / imd.highAmplitude));
  return Line("IMD (CCIF)",
              "d2 " + Distortion(imd.ratio) + ", " + Hz(imd.low) + " and " + Hz(imd.high)) +
         Line("", "d3 " + Distortion(imd.thirdOrder.value_or(0)));
}

// Each tone's level and what lies between it and the next.
std::string MultitoneLines(const analysis::Multitone& multitone) {
  std::string lines =
      Line("multitone", std::to_string(multitone.tones.size()) + " tones, N+D " +
                            Printed("%.2f dB", AmplitudeDecibels(multitone.noiseAndDistortion)));
  lines += Line("", "      Hz    dBFS  N+D to next, dBFS");
  for (const analysis::MultitoneTone& tone : multitone.tones)
    lines +=
        Line("", Printed("%8.1f", tone.hz) + Printed("%8.2f", AmplitudeDecibels(tone.amplitude)) +
                     (tone.between ? Printed("%10.2f", AmplitudeDecibels(*tone.between)) : ""));
  return lines;
}

std::string CrosstalkLines(const analysis::Crosstalk& crosstalk) {
  const std::string from = "channel " + std::to_string(crosstalk.from + 1);
  if (!crosstalk.overSweep.empty()) {
    std::string lines = Line("crosstalk", "from " + from + " over the sweep");
    lines += Line("", "      Hz      dB");
    for (const analysis::ResponsePoint& point : crosstalk.overSweep)
      if (OnThirdOctaves(point.hz))
        lines += Line("", Printed("%8.1f", point.hz) + Printed("%8.2f", point.db));
    return lines;
  }
  if (!(crosstalk.ratio > 0))
    return Line("crosstalk",
                "none of " + from + "'s " + Printed("%.3f Hz", crosstalk.hz) + " tone");
  return Line("crosstalk", Printed("%.2f dB", AmplitudeDecibels(crosstalk.ratio)) + " from " +
                               from + " at " + Printed("%.3f Hz", crosstalk.hz));
}

std::string ImdJson(const std::optional<analysis::Intermodulation>& imd) {
  if (!imd) return "null";
  const bool smpte = imd->kind == analysis::ImdKind::kSmpte;
  std::string json = std::string("{\"kind\":") + (smpte ? "\"SMPTE\"" : "\"CCIF\"") +
                     ",\"low_hz\":" + JsonNumber(imd->low, 2) +
                     ",\"high_hz\":" + JsonNumber(imd->high, 2) +
                     ",\"low_dbfs\":" + JsonNumber(Decibels(imd->lowAmplitude), 3) +
                     ",\"high_dbfs\":" + JsonNumber(Decibels(imd->highAmplitude), 3) +
                     ",\"db\":" + JsonNumber(Decibels(imd->ratio), 3) +
                     ",\"percent\":" + JsonSignificant(100 * imd->ratio, 4);
  json +=
      ",\"d3_db\":" + JsonNumber(imd->thirdOrder ? Decibels(*imd->thirdOrder) : std::nullopt, 3);
  json +=
      ",\"d3_percent\":" +
      JsonSignificant(imd->thirdOrder ? std::optional(100 * *imd->thirdOrder) : std::nullopt, 4);
  return json + "}";
}

std::string MultitoneJson(const std::optional<analysis::Multitone>& multitone) {
  if (!multitone) return "null";
  std::string json = "{\"tones\":[";
  for (std::size_t i = 0; i < multitone->tones.size(); ++i) {
    const analysis::MultitoneTone& tone = multitone->tones[i];
    json += (i == 0 ? "{\"hz\":" : ",{\"hz\":") + JsonNumber(tone.hz, 2) +
            ",\"dbfs\":" + JsonNumber(Decibels(tone.amplitude), 3) + ",\"between_dbfs\":" +
            JsonNumber(tone.between ? Decibels(*tone.between) : std::nullopt, 3) + "}";
  }
  return json + "],\"nd_db\":" + JsonNumber(Decibels(multitone->noiseAndDistortion), 3) + "}";
}

std::string CrosstalkJson(const std::optional<analysis::Crosstalk>& crosstalk) {
  if (!crosstalk) return "null";
  const bool sweep = !crosstalk->overSweep.empty();
  return "{\"from\":" + std::to_string(crosstalk->from + 1) +
         ",\"hz\":" + JsonNumber(sweep ? std::nullopt : std::optional(crosstalk->hz), 4) +
         ",\"db\":" + JsonNumber(sweep ? std::nullopt : Decibels(crosstalk->ratio), 3) +
         ",\"response\":" + (sweep ? JsonCurve(crosstalk->overSweep) : "null") + "}";
}

}  // namespace

// "positive (pulse at 12.345 ms, margin 3.1)", "inverted (...)", "no
// polarity pulse" or "unclear".
std::string PolarityText(const analysis::PolarityOutcome& outcome) {
  if (!outcome.reading)
    return outcome.unclear ? analysis::kUnclearPolarity : analysis::kNoPolarityPulse;
  const analysis::PolarityReading& r = *outcome.reading;
  return std::string(r.inverted ? "inverted" : "positive") + Printed(" (pulse at %.3f ms", r.atMs) +
         (std::isfinite(r.margin) ? Printed(", margin %.1f)", r.margin) : ")");
}

std::string ChannelLines(const ChannelAnalysis& channel, bool withResponse) {
  std::string report;
  report += Line("peak", Dbfs(channel.levels.peak));
  report += Line("RMS", Dbfs(channel.levels.rms));
  report += Line("DC offset", Printed("%.3g of full scale", channel.levels.dc));
  report += Line("at full scale", std::to_string(channel.levels.clipped) +
                                      (channel.levels.clipped == 1 ? " sample" : " samples"));
  if (!channel.tone) {
    report += Line("frequency", "no steady tone");
    if (channel.idleNoise) {
      report += Line("noise in band", Dbfs(*channel.idleNoise));
      report += Line("SNR", Ratio(std::sqrt(0.5) / *channel.idleNoise));
    }
  } else {
    const analysis::ToneMeasurement& tone = *channel.tone;
    report += Line("frequency", Printed("%.3f Hz", tone.frequency));
    report += Line("THD", tone.thd ? Distortion(*tone.thd) : "no harmonic below half the rate");
    report += Line("THD+N", Distortion(tone.thdPlusNoise));
    report += Line("noise floor", Dbfs(tone.noise));
    report += Line("noise in band", Dbfs(tone.bandNoise));
    report += Line("SNR", Ratio(tone.snr));
    report += Line("SINAD", Ratio(tone.sinad));
    if (tone.dynamicRange) report += Line("dynamic range", Ratio(*tone.dynamicRange));
  }
  if (channel.imd) report += ImdLines(*channel.imd);
  if (channel.multitone) report += MultitoneLines(*channel.multitone);
  if (channel.crosstalk) report += CrosstalkLines(*channel.crosstalk);
  if (withResponse) report += ResponseLines(channel.response);
  if (channel.polarity) report += Line("polarity", PolarityText(*channel.polarity));
  return report;
}

std::string ChannelJson(const ChannelAnalysis& channel, bool withResponse) {
  std::string json = "{";
  const auto& tone = channel.tone;
  const bool any = channel.levels.samples > 0;
  json += "\"peak_dbfs\":" + JsonNumber(Decibels(channel.levels.peak), 3);
  json += ",\"rms_dbfs\":" + JsonNumber(Decibels(channel.levels.rms), 3);
  json += ",\"dc\":" + JsonSignificant(any ? std::optional(channel.levels.dc) : std::nullopt, 6);
  json += ",\"clipped\":" + std::to_string(channel.levels.clipped);
  json +=
      ",\"frequency_hz\":" + JsonNumber(tone ? std::optional(tone->frequency) : std::nullopt, 4);
  json += ",\"thd_db\":" + JsonNumber(tone && tone->thd ? Decibels(*tone->thd) : std::nullopt, 3);
  json += ",\"thdn_db\":" + JsonNumber(tone ? Decibels(tone->thdPlusNoise) : std::nullopt, 3);
  json += ",\"noise_dbfs\":" + JsonNumber(tone ? Decibels(tone->noise) : std::nullopt, 3);
  const std::optional<double> bandNoise = tone ? std::optional(tone->bandNoise) : channel.idleNoise;
  json += ",\"band_noise_dbfs\":" + JsonNumber(bandNoise ? Decibels(*bandNoise) : std::nullopt, 3);
  json += ",\"snr_db\":" + JsonNumber(tone        ? Decibels(tone->snr)
                                      : bandNoise ? Decibels(std::sqrt(0.5) / *bandNoise)
                                                  : std::nullopt,
                                      3);
  json += ",\"sinad_db\":" + JsonNumber(tone ? Decibels(tone->sinad) : std::nullopt, 3);
  json += ",\"dynamic_range_db\":" +
          JsonNumber(tone && tone->dynamicRange ? Decibels(*tone->dynamicRange) : std::nullopt, 3);
  json += ",\"imd\":" + ImdJson(channel.imd);
  json += ",\"multitone\":" + MultitoneJson(channel.multitone);
  json += ",\"crosstalk\":" + CrosstalkJson(channel.crosstalk);
  if (withResponse) json += ResponseJson(channel.response);
  if (channel.polarity) {
    const auto& reading = channel.polarity->reading;
    json +=
        ",\"polarity\":" + JsonString(reading ? (reading->inverted ? "inverted" : "positive")
                                              : (channel.polarity->unclear ? "unclear" : "none"));
    json +=
        ",\"polarity_ms\":" + JsonNumber(reading ? std::optional(reading->atMs) : std::nullopt, 3);
  }
  return json + "}";
}

std::string ResponseJson(const std::optional<analysis::SweepResponse>& r) {
  std::string json = ",\"response\":" + (r ? JsonResponse(*r) : "null");
  for (int k = 2; k <= analysis::kHighestHarmonic; ++k) {
    const auto index = static_cast<std::size_t>(k - 2);
    json += ",\"h" + std::to_string(k) +
            "\":" + (r && index < r->harmonics.size() ? JsonCurve(r->harmonics[index]) : "null");
  }
  json += ",\"delay_ms\":" + JsonNumber(r ? std::optional(r->delayMs) : std::nullopt, 3);
  json += ",\"ir_ms\":" + JsonNumber(r ? std::optional(r->windowMs) : std::nullopt, 0);
  return json;
}

std::string HumanReport(const std::vector<FileAnalysis>& files, bool withResponse) {
  std::string report;
  for (const FileAnalysis& file : files) {
    const analysis::SoundFormat& f = file.format;
    report += Printable(file.path) + ": " + f.container + ", " + DescribeEncoding(f) + ", " +
              std::to_string(f.rate) + " Hz, " + std::to_string(f.channels) +
              (f.channels == 1 ? " channel, " : " channels, ") + std::to_string(f.frames) +
              " samples" +
              Printed(" (%.3f s)\n", f.rate > 0 ? static_cast<double>(f.frames) / f.rate : 0.0);
    report += "  noise and distortion in " + analysis::DescribeBand(file.band) + "\n";
    for (std::size_t c = 0; c < file.channels.size(); ++c) {
      const ChannelAnalysis& channel = file.channels[c];
      report += "  channel " + std::to_string(c + 1) + "\n";
      report += ChannelLines(channel, withResponse);
    }
  }
  return report;
}

std::string JsonReport(const std::vector<FileAnalysis>& files, bool withResponse) {
  std::string json = "{\"files\":[";
  for (std::size_t i = 0; i < files.size(); ++i) {
    const FileAnalysis& file = files[i];
    json += (i == 0 ? "{" : ",{");
    json +=
        "\"path\":" + JsonString(file.path) + ",\"rate\":" + std::to_string(file.format.rate) +
        ",\"bits\":" + std::to_string(file.format.bits) +
        ",\"format\":" + JsonString(file.format.container) +
        ",\"encoding\":" + JsonString(DescribeEncoding(file.format)) +
        ",\"frames\":" + std::to_string(file.format.frames) + ",\"seconds\":" +
        JsonNumber(file.format.rate > 0
                       ? std::optional(static_cast<double>(file.format.frames) / file.format.rate)
                       : std::nullopt,
                   3) +
        ",\"bandwidth_hz\":[" + JsonNumber(file.band.low, 1) + "," + JsonNumber(file.band.high, 1) +
        "],\"weighting\":" + JsonString(analysis::WeightingName(file.band.weighting)) +
        ",\"channels\":[";
    for (std::size_t c = 0; c < file.channels.size(); ++c) {
      const ChannelAnalysis& channel = file.channels[c];
      json += (c == 0 ? "" : ",") + ChannelJson(channel, withResponse);
    }
    json += "]}";
  }
  return json + "]}\n";
}

}  // namespace sonavel::cli
