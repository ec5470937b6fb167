#include "cli/response_csv.h"

#include <cstdio>

namespace sonavel::cli {

namespace {

constexpr const char* kEnd = "\n";

std::string Printed(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Heading() {
  std::string heading = "hz,db,phase_deg,group_delay_ms";
  for (int k = 2; k <= analysis::kHighestHarmonic; ++k) heading += ",h" + std::to_string(k) + "_db";
  return heading;
}

// A field quoted when it holds a comma, a quote or a line's end.
std::string Field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string Rows(const analysis::SweepResponse& r, const std::string& lead) {
  std::string rows;
  for (std::size_t band = 0; band < r.response.size(); ++band) {
    rows +=
        lead + Printed("%.2f", r.response[band].hz) + "," + Printed("%.3f", r.response[band].db);
    if (band < r.phase.size())
      rows += "," + Printed("%.2f", r.phase[band].degrees) + "," +
              Printed("%.4f", r.phase[band].groupDelayMs);
    else
      rows += ",,";
    for (const auto& harmonic : r.harmonics)
      rows += "," + (band < harmonic.size() ? Printed("%.3f", harmonic[band].db) : "");
    rows += kEnd;
  }
  return rows;
}

}  // namespace

std::string ResponseCsv(const analysis::SweepResponse& response) {
  return Heading() + kEnd + Rows(response, "");
}

std::string FilesResponseCsv(const std::vector<analysis::FileAnalysis>& files) {
  std::string csv = "file,channel," + Heading() + kEnd;
  for (const analysis::FileAnalysis& file : files)
    for (std::size_t c = 0; c < file.channels.size(); ++c)
      if (file.channels[c].response)
        csv +=
            Rows(*file.channels[c].response, Field(file.path) + "," + std::to_string(c + 1) + ",");
  return csv;
}

}  // namespace sonavel::cli
