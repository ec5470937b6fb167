#pragma once

// The program's arguments as the user typed them, in UTF-8.

#include <string>
#include <vector>

namespace sonavel::os {

// `argv` as given on POSIX; on Windows the wide command line, so that no
// character outside the code page is lost.
std::vector<std::string> ProgramArguments(int argc, char* argv[]);

}  // namespace sonavel::os
