#pragma once

// What `sonavel-cli analyze` prints: a report for people, or one JSON object.

#include <optional>
#include <string>
#include <vector>

#include "analysis/analyze_file.h"

namespace sonavel::cli {

// One channel's lines of the report, each indented by two spaces.
std::string ChannelLines(const analysis::ChannelAnalysis& channel, bool withResponse);
// One channel's object of the JSON.
std::string ChannelJson(const analysis::ChannelAnalysis& channel, bool withResponse);
// The response keys ("response", "h2" to "h5", "delay_ms", "ir_ms"), each after a comma,
// to follow other members of an object; null values for a silent channel.
std::string ResponseJson(const std::optional<analysis::SweepResponse>& response);

// Per file its format and length and the band of its noise and distortion,
// then per channel its levels and, for a steady tone, its frequency, THD,
// THD+N, noise floor, SNR, SINAD and (with a tone at -60 dBFS) dynamic range;
// a pair's IMD, a multitone's tones, the crosstalk from the other channel;
// `withResponse`: the delay and the response to a sweep.
std::string HumanReport(const std::vector<analysis::FileAnalysis>& files, bool withResponse);

// {"files":[{"path","rate","bits","format","encoding","frames","seconds",
// "bandwidth_hz":[lo,hi],"weighting",
// "channels":[{"peak_dbfs","rms_dbfs","dc","clipped","frequency_hz","thd_db",
// "thdn_db","noise_dbfs","band_noise_dbfs","snr_db","sinad_db",
// "dynamic_range_db","imd",
// "multitone","crosstalk"}]}]} on one line: a level of silence, the tone's
// values without a steady tone, and what the channel does not hold, are
// null; "band_noise_dbfs" and "snr_db" are also an idle channel's (one of
// noise alone). "imd": {"kind" ("SMPTE" or "CCIF"),"low_hz","high_hz","low_dbfs",
// "high_dbfs","db","percent","d3_db","d3_percent"}; "multitone":
// {"tones":[{"hz","dbfs","between_dbfs"}],"nd_db"}; "crosstalk": {"from"
// (the driven channel, from 1),"hz","db","response"}: at a tone's frequency,
// or over a sweep in each band ([{"hz","db"},...], "hz" and "db" null). `withResponse` adds
// "response" ([{"hz","db","phase_deg","group_delay_ms"},...]), "h2" to "h5"
// ([{"hz","db"},...]), "delay_ms" and "ir_ms" (how far after its peak the
// impulse response was taken) to each channel, null for a silent one.
std::string JsonReport(const std::vector<analysis::FileAnalysis>& files, bool withResponse);

}  // namespace sonavel::cli
