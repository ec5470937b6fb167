#pragma once

// Timing other programs (sonavel-cli, sox) and this process for the
// benchmarks.

#include <optional>
#include <string>
#include <vector>

namespace sonavel::bench {

struct ChildTimes {
  double cpuSeconds;     // user and system
  double wallSeconds;    // from its start to its exit
  double peakMegabytes;  // its largest resident set, in MiB
};

// Runs `arguments` (the program found on PATH, or a path), its standard
// output thrown away and its standard error too unless `showErrors`. None when
// it cannot be started or does not exit with 0.
std::optional<ChildTimes> RunChild(const std::vector<std::string>& arguments,
                                   bool showErrors = false);

// RunChild's processor seconds; -1 when it failed.
double ChildSeconds(const std::vector<std::string>& arguments);

// Processor seconds this process has used so far, all its threads.
double ProcessSeconds();

}  // namespace sonavel::bench
