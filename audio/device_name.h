#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sonavel {

// The longest prefix of `name` that has at most `maxBytes` bytes and does not
// end inside a UTF-8 character (a cut never leaves a lead byte without all of
// its continuation bytes).
std::string CutAtCharacter(std::string_view name, std::size_t maxBytes);

}  // namespace sonavel
