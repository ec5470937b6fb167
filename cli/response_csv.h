#pragma once

// A sweep's response as CSV (RFC 4180 fields, a line each): a heading,
// then a row for each 1/24-octave band with its level, phase, group delay
// and harmonics 2 to 5, the harmonics' cells empty past where they are
// measured.

#include <string>
#include <vector>

#include "analysis/analyze_file.h"
#include "analysis/sweep_response.h"

namespace sonavel::cli {

// "hz,db,phase_deg,group_delay_ms,h2_db,h3_db,h4_db,h5_db" and a row a band.
std::string ResponseCsv(const analysis::SweepResponse& response);

// The same, each row led by its file and channel (from 1):
// "file,channel,hz,...", for every channel of every file that has a
// response.
std::string FilesResponseCsv(const std::vector<analysis::FileAnalysis>& files);

}  // namespace sonavel::cli
