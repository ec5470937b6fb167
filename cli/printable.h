#pragma once

// Text from outside (an argument, a file name, a device's name) shown in a
// message on the terminal.

#include <string>
#include <string_view>

namespace sonavel::cli {

// `text` with every control character escaped, so that it can neither break
// the message's line nor reach the terminal as a command: newline, carriage
// return and tab as \n, \r and \t, other control bytes (C0, DEL and the C1
// controls, also when UTF-8 encodes them) and bytes that are not UTF-8 as
// \xHH. Printable UTF-8 stays as it is.
std::string Printable(std::string_view text);

}  // namespace sonavel::cli
