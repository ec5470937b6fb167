/*
 * Shows a fixed notice in a message box whose caption is derived from the running executable's
 * path. The path is fetched, reduced to a title and handed to the box, which blocks until it is
 * dismissed.
 */
#include "win32/startup_notice.h"

#include <windows.h>

#include <cwctype>
#include <vector>

namespace sonavel::win32 {
namespace {

// The Qt window's notice (app/startup_notice.cpp), word for word.
constexpr wchar_t kNotice[] =
    L"Turn the volume down before the first tone.\n\n"
    L"Test signals are played at the level you set, up to full scale, and can damage "
    L"speakers and hearing when the amplifier is turned up.";

std::wstring ExecutablePath() {
  std::vector<wchar_t> path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  // The length is 0 when the call fails, which gives an empty path and so an empty title.
  return std::wstring(path.data(), length);
}

}  // namespace

std::wstring DefaultApplicationTitle(const std::wstring& executablePath) {
  const std::size_t folder = executablePath.find_last_of(L"\\/");
  std::wstring name =
      folder == std::wstring::npos ? executablePath : executablePath.substr(folder + 1);
  // Cuts at the first dot, not the last: "C:\Apps\MyTool.v2.exe" gives "MyTool", then "Mytool"
  // below.
  if (const std::size_t dot = name.find(L'.'); dot != std::wstring::npos) name.resize(dot);
  // Starting at 1 keeps the first letter and also passes over an empty name.
  for (std::size_t i = 1; i < name.size(); ++i)
    name[i] = static_cast<wchar_t>(std::towlower(name[i]));
  return name;
}

void ShowStartupNotice() {
  MessageBoxW(nullptr, kNotice, DefaultApplicationTitle(ExecutablePath()).c_str(),
              MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
}

}  // namespace sonavel::win32
