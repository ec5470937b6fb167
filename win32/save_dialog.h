#pragma once

// File > Save As's dialog, the system's own: the types PCM-Data (the
// default, *.pcm) and WAV audio (*.wav), a bare name getting the chosen
// type's extension, no question before a file is replaced. After a confirmed
// save the whole path chosen is where the dialog starts next time.

#include <windows.h>

#include <string>

#include "control/generator_view.h"

namespace sonavel::win32 {

struct SaveDialog {
  std::wstring FileName = L"signal.pcm";
  SaveFormat FileType = SaveFormat::kPcmData;

  // Shows the dialog over `owner`; true when a file was chosen (FileName and
  // FileType then say which).
  bool Execute(HWND owner);
};

// The type a confirmed name stands for: its own extension (.pcm or .wav, in
// any case) decides; any other name is of the type chosen in the dialog.
SaveFormat TypeOfName(const std::wstring& name, SaveFormat chosen);
// `name` with the type's extension appended when its last part has none.
std::wstring WithExtension(const std::wstring& name, SaveFormat type);

}  // namespace sonavel::win32
