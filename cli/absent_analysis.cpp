// A build without the analysis (its libraries are not there for the system):
// analyze and measure say so, as a command this build cannot follow.

#include <cstring>
#include <string>

#include "cli/analyze_command.h"
#include "cli/command_line.h"
#include "cli/measure_command.h"

namespace sonavel::cli {
namespace {

bool Is(const char* command, int argc, char* argv[]) {
  return argc > 1 && std::strcmp(argv[1], command) == 0;
}

}  // namespace

bool IsAnalyzeCommand(int argc, char* argv[]) {
  return Is("analyze", argc, argv);
}

std::string Analyze(int, char*[]) {
  throw UsageError("analyze is not in this build");
}

bool IsMeasureCommand(int argc, char* argv[]) {
  return Is("measure", argc, argv);
}

std::string Measure(int, char*[]) {
  throw UsageError("measure is not in this build");
}

}  // namespace sonavel::cli
