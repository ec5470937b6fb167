/*
 * Runs the system's save dialog and settles the file's name and type from the answer. The
 * remembered name and type seed the dialog, and both are replaced only after a confirmed choice.
 * The type is decided before the extension is added, since the extension depends on it: "tone"
 * with the second filter becomes "tone.wav".
 */
#include "win32/save_dialog.h"

#include <windows.h>

#include <commdlg.h>

#include <cwctype>
#include <vector>

namespace sonavel::win32 {
namespace {

// The dialog's list of types, in SaveFormat's order.
constexpr wchar_t kFilter[] = L"PCM-Data\0*.pcm\0WAV audio\0*.wav\0";
// Indexed by SaveFormat's value, so the order must follow the enum.
constexpr const wchar_t* kExtensions[] = {L"pcm", L"wav"};

// Room for a long path, more than MAX_PATH.
constexpr std::size_t kNameRoom = 32768;

// The extension of the name's last part, in lower case; empty: none.
std::wstring ExtensionOf(const std::wstring& name) {
  const std::size_t part = name.find_last_of(L"\\/:");
  const std::size_t dot = name.rfind(L'.');
  // A dot before the last separator belongs to a folder: in "a.b\c" the dot is at 1 and the
  // separator at 3, so there is no extension.
  if (dot == std::wstring::npos || (part != std::wstring::npos && dot < part)) return {};
  std::wstring extension = name.substr(dot + 1);
  for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(c));
  return extension;
}

}  // namespace

SaveFormat TypeOfName(const std::wstring& name, SaveFormat chosen) {
  const std::wstring extension = ExtensionOf(name);
  if (extension == L"wav") return SaveFormat::kWavAudio;
  if (extension == L"pcm") return SaveFormat::kPcmData;
  return chosen;
}

std::wstring WithExtension(const std::wstring& name, SaveFormat type) {
  const std::size_t part = name.find_last_of(L"\\/:");
  const std::wstring last = part == std::wstring::npos ? name : name.substr(part + 1);
  // Any dot in the last part counts, so "take.1" and "tone." stay as they are, with the chosen
  // type.
  if (last.find(L'.') != std::wstring::npos) return name;
  return name + L"." + kExtensions[static_cast<int>(type)];
}

bool SaveDialog::Execute(HWND owner) {
  std::vector<wchar_t> name(kNameRoom, L'\0');
  // Copies at most one character less than the room, so the buffer stays NUL-terminated.
  FileName.copy(name.data(), std::min(FileName.size(), kNameRoom - 1));
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = kFilter;
  // Filter indexes count from 1, the enum from 0.
  dialog.nFilterIndex = static_cast<DWORD>(FileType) + 1;
  dialog.lpstrFile = name.data();
  dialog.nMaxFile = static_cast<DWORD>(name.size());
  dialog.lpstrDefExt = kExtensions[static_cast<int>(FileType)];
  dialog.Flags =
      OFN_EXPLORER | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_LONGNAMES;
  if (!GetSaveFileNameW(&dialog)) return false;
  const SaveFormat chosen = dialog.nFilterIndex == 2 ? SaveFormat::kWavAudio : SaveFormat::kPcmData;
  const std::wstring path = name.data();
  FileType = TypeOfName(path, chosen);
  FileName = WithExtension(path, FileType);
  return true;
}

}  // namespace sonavel::win32
