#include "os/arguments.h"

namespace sonavel::os {

std::vector<std::string> ProgramArguments(int argc, char* argv[]) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace sonavel::os
