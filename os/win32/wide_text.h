#pragma once

// The program's texts are UTF-8; Windows takes names in UTF-16, converted at
// this edge so that no character is lost.

#include <string>

namespace sonavel::os {

// `text` in UTF-16. Returns false when it is not UTF-8.
bool ToWide(const std::string& text, std::wstring& wide);
// `wide` in UTF-8.
std::string FromWide(const std::wstring& wide);

// The errno value that says what the Win32 error `code` says.
int ErrnoOf(unsigned long code);

}  // namespace sonavel::os
