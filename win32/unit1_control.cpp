// The generator window's handlers, forwarded to the rules
// (control/generator_control.h), and what the rules ask of the window.

#include <windows.h>

#include <commctrl.h>

#include <cmath>
#include <initializer_list>

#include "win32/error_box.h"
#include "win32/texts.h"
#include "win32/unit1.h"

namespace sonavel::win32 {

LRESULT CALLBACK TGenerator::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* self =
        static_cast<TGenerator*>(reinterpret_cast<const CREATESTRUCTW*>(l)->lpCreateParams);
    self->Generator = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<TGenerator*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr || self->control_ == nullptr) return DefWindowProcW(window, message, w, l);
  return self->Handle(message, w, l);
}

LRESULT CALLBACK TGenerator::PageProc(HWND page, UINT message, WPARAM w, LPARAM l) {
  // What the page's controls tell their parent is the window's to act on.
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_VSCROLL:
      return SendMessageW(GetAncestor(page, GA_ROOT), message, w, l);
    default:
      return DefWindowProcW(page, message, w, l);
  }
}

LRESULT TGenerator::Handle(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_TIMER:
      control_->Tick();
      return 0;
    case WM_COMMAND:
      if (l == 0) {
        // A menu command; none while the input is held.
        if (held_) return 0;
        switch (LOWORD(w)) {
          case SaveWaveFile1:
            control_->SaveAs();
            break;
          case Exit1:
            PostMessageW(Generator, WM_CLOSE, 0, 0);
            break;
          case About1:
            if (aboutRequested_) aboutRequested_();
            break;
          default:
            break;
        }
        return 0;
      }
      Command(reinterpret_cast<HWND>(l), HIWORD(w));
      return 0;
    case WM_NOTIFY:
      Notify(*reinterpret_cast<const NMHDR*>(l));
      return 0;
    case WM_CTLCOLORSTATIC:
      // The labels on the button face.
      SetBkColor(reinterpret_cast<HDC>(w), GetSysColor(COLOR_BTNFACE));
      SetTextColor(reinterpret_cast<HDC>(w), GetSysColor(COLOR_BTNTEXT));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_SETCURSOR: {
      // The hand over the button and the spin buttons.
      const auto under = reinterpret_cast<HWND>(w);
      for (HWND hand : {OnButton, UpDown1, UpDown2, UpDown3, UpDown4, UpDown5}) {
        if (under == hand && LOWORD(l) == HTCLIENT) {
          SetCursor(LoadCursorW(nullptr, IDC_HAND));
          return TRUE;
        }
      }
      return DefWindowProcW(Generator, message, w, l);
    }
    case WM_SYSCOMMAND:
      // While the input is held, the close box alone acts.
      if (held_ && (w & 0xFFF0) != SC_CLOSE && (w & 0xFFF0) != SC_MOVE) return 0;
      return DefWindowProcW(Generator, message, w, l);
    case WM_CLOSE:
      // A long synthesis is cancelled first; the window closes once it has ended.
      if (!control_->CloseRequested()) return 0;
      FormClose();
      DestroyWindow(Generator);
      return 0;
    case WM_DESTROY:
      KillTimer(Generator, 1);
      PostQuitMessage(0);
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      // The logon ends: the program halts at once.
      if (w) ExitProcess(0);
      return 0;
    default:
      return DefWindowProcW(Generator, message, w, l);
  }
}

void TGenerator::Command(HWND control, UINT code) {
  if (code == EN_CHANGE && (control == fEdit || control == fInit || control == fFinal)) {
    control_->ParameterChanged();  // fEditChange
  } else if (code == EN_KILLFOCUS && !ignoreLeaves_) {
    if (control == Amplitude) control_->AmplitudeLeft();  // AmplitudeExit
    if (control == fEdit || control == fInit || control == fFinal)
      control_->FrequencyFieldLeft();  // fEditExit
  } else if (code == CBN_SELCHANGE && control == WaveForm) {
    control_->WaveformChosen();  // WaveFormChange
    control_->ParameterChanged();
  } else if (code == CBN_SELCHANGE && control == Channel) {
    control_->ParameterChanged();
  } else if (code == BN_CLICKED && control == OnButton) {
    control_->OnButtonClick();
  }
}

void TGenerator::Notify(const NMHDR& header) {
  if (header.hwndFrom == SignalType && header.code == TCN_SELCHANGE) {
    ShowPage();
  } else if (header.code == UDN_DELTAPOS) {
    // UpDown1Changing and UpDown2Changing: every step is let through, and
    // running output stops.
    for (HWND spin : {UpDown1, UpDown2, UpDown3, UpDown4, UpDown5})
      if (header.hwndFrom == spin) control_->ParameterChanged();
  }
}

void TGenerator::FormCreate() {
  SendMessageW(WaveForm, CB_SETCURSEL, 0, 0);
  SendMessageW(Channel, CB_SETCURSEL, 0, 0);
  control_->FillDeviceList();
}

void TGenerator::FormClose() {
  control_->Closing();
}

bool TGenerator::SwallowsInput(const MSG& message) const {
  if (!held_ || (message.hwnd != Generator && !IsChild(Generator, message.hwnd))) return false;
  return (message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST) ||
         (message.message >= WM_MOUSEFIRST && message.message <= WM_MOUSELAST);
}

GeneratorFields TGenerator::Fields() const {
  GeneratorFields fields;
  fields.amplitude = TextOf(Amplitude);
  fields.frequency = TextOf(fEdit);
  fields.initialFrequency = TextOf(fInit);
  fields.finalFrequency = TextOf(fFinal);
  fields.duration = TextOf(Duration);
  // The page's name, not its tab's caption.
  const HWND shown = SendMessageW(SignalType, TCM_GETCURSEL, 0, 0) == 0 ? Constant : Sweep;
  fields.constantPage = TextOf(shown) == "Constant";
  fields.waveform = static_cast<int>(SendMessageW(WaveForm, CB_GETCURSEL, 0, 0));
  fields.channel = static_cast<int>(SendMessageW(Channel, CB_GETCURSEL, 0, 0));
  fields.loop = SendMessageW(Loop, BM_GETCHECK, 0, 0) == BST_CHECKED;
  fields.logarithmic = SendMessageW(Logarithmic, BM_GETCHECK, 0, 0) == BST_CHECKED;
  fields.device = static_cast<int>(SendMessageW(WaveDevice, CB_GETCURSEL, 0, 0));
  return fields;
}

void TGenerator::SetAmplitudeText(const std::string& text) {
  SetWindowTextW(Amplitude, Wide(text).c_str());
}

void TGenerator::SetFrequencyText(const std::string& text) {
  SetWindowTextW(fEdit, Wide(text).c_str());
}

void TGenerator::SetButtonCaption(const std::string& caption) {
  SetWindowTextW(OnButton, Wide(caption).c_str());
  // A synthesis may follow, during which no messages are handled: shown now.
  UpdateWindow(OnButton);
}

void TGenerator::EnableButton(bool enabled) {
  // Disabling the focused button leaves the focus nowhere; it comes back
  // afterwards, and neither move leaves a field.
  if (!enabled) {
    buttonHadFocus_ = GetFocus() == OnButton;
    ignoreLeaves_ = true;
    EnableWindow(OnButton, FALSE);
    return;
  }
  EnableWindow(OnButton, TRUE);
  if (buttonHadFocus_) SetFocus(OnButton);
  buttonHadFocus_ = false;
  ignoreLeaves_ = false;
}

void TGenerator::EnableDeviceList(bool enabled) {
  EnableWindow(WaveDevice, enabled);
}

void TGenerator::EnableToneFields(bool enabled) {
  for (HWND control : {fEdit, UpDown2, fInit, UpDown3, fFinal, UpDown4, Logarithmic})
    EnableWindow(control, enabled);
}

void TGenerator::ShowDevices(const std::vector<OutputDevice>& devices, bool /*alsa*/) {
  // The chosen device stays chosen where it is still there.
  const int chosen = static_cast<int>(SendMessageW(WaveDevice, CB_GETCURSEL, 0, 0));
  const std::string name =
      chosen >= 0 && chosen < static_cast<int>(devices_.size()) ? devices_[chosen].name : "";
  devices_ = devices;
  SendMessageW(WaveDevice, CB_RESETCONTENT, 0, 0);
  int select = devices_.empty() ? -1 : 0;
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    SendMessageW(WaveDevice, CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(Wide(devices_[i].description).c_str()));
    if (!name.empty() && devices_[i].name == name) select = static_cast<int>(i);
  }
  SendMessageW(WaveDevice, CB_SETCURSEL, static_cast<WPARAM>(select), 0);
}

void TGenerator::HoldInput(bool held) {
  held_ = held;
}

void TGenerator::ShowProgress(std::optional<double> share) {
  if (!share) {
    ShowWindow(Progress, SW_HIDE);
    return;
  }
  SendMessageW(Progress, PBM_SETPOS, static_cast<WPARAM>(std::lround(*share * 1000)), 0);
  ShowWindow(Progress, SW_SHOWNA);
}

void TGenerator::ShowError(const std::string& message) {
  ShowErrorBox(Generator, message);
}

std::optional<SaveChoice> TGenerator::AskSaveFile() {
  if (!SaveDialog1.Execute(Generator)) return std::nullopt;
  return SaveChoice{Utf8(SaveDialog1.FileName), SaveDialog1.FileType};
}

void TGenerator::Close() {
  // From the message loop, once the rules' call has returned.
  PostMessageW(Generator, WM_CLOSE, 0, 0);
}

}  // namespace sonavel::win32
