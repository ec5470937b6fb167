#pragma once

// `sonavel-cli analyze [OPTIONS] FILE...`: measures recordings.

#include <string>

namespace sonavel::cli {

// True when the first argument chooses the analyze command.
bool IsAnalyzeCommand(int argc, char* argv[]);

// Runs the command on its arguments, argv[0] being "analyze", and returns
// what it prints: its help, or the report of every file. Throws UsageError
// for arguments that cannot be followed, Error for a file that cannot be
// read (nothing is reported then).
std::string Analyze(int argc, char* argv[]);

// The text of `sonavel-cli analyze --help`.
extern const char* const kAnalyzeUsage;

}  // namespace sonavel::cli
