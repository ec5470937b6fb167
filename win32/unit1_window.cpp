// The generator window: its controls, their places, captions and defaults.

#include <windows.h>

#include <commctrl.h>

#include <iterator>

#include "signal/channel_map.h"
#include "signal/waveform.h"
#include "win32/texts.h"
#include "win32/unit1.h"
#include "win32/window_font.h"

namespace sonavel::win32 {
namespace {

constexpr wchar_t kClass[] = L"TGenerator";
constexpr wchar_t kPageClass[] = L"TTabSheet";
// The client area: the specified 283 x 168 and a row more for the channel.
constexpr int kClientWidth = 283;
constexpr int kClientHeight = 208;
constexpr int kFieldHeight = 21;
constexpr int kSpinWidth = 15;
// The height of a drop-down list with its list open.
constexpr int kListDrop = 160;
// The limits of the amplitude's spin button: the level in dB of full scale.
constexpr int kLowestLevel = -100;
constexpr int kHighestLevel = 0;
// A tool window: small caption with a close box only, fixed size.
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT;

HINSTANCE Instance() {
  return GetModuleHandleW(nullptr);
}

void RegisterClasses(WNDPROC window, WNDPROC page) {
  static const bool done = [&] {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = window;
    type.hInstance = Instance();
    type.hIcon = LoadIconW(Instance(), L"MAINICON");
    type.hIconSm = type.hIcon;
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    type.lpszClassName = kClass;
    RegisterClassExW(&type);
    type.lpfnWndProc = page;
    type.hIcon = type.hIconSm = nullptr;
    type.lpszClassName = kPageClass;
    RegisterClassExW(&type);
    return true;
  }();
  (void)done;
}

}  // namespace

TGenerator::TGenerator(HWND owner, GeneratorOutput& output, SynthesisRunner& synthesis,
                       const Clock* clock) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_UPDOWN_CLASS |
                                                     ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  RegisterClasses(WindowProc, PageProc);
  font_ = MakeWindowFont();
  BuildMenus();
  RECT frame{0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&frame, kStyle, TRUE, kExStyle);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  RECT screen;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &screen, 0);
  Generator = CreateWindowExW(kExStyle, kClass, kWindowCaption, kStyle,
                              screen.left + (screen.right - screen.left - width) / 2,
                              screen.top + (screen.bottom - screen.top - height) / 2, width, height,
                              owner, MainMenu1, Instance(), this);
  BuildWindow();
  SetFontOfChildren(Generator, font_);

  control_ = std::make_unique<GeneratorControl>(*this, output, synthesis,
                                                clock != nullptr ? *clock : steadyClock_);
  FormCreate();
  SetTimer(Generator, 1, static_cast<UINT>(GeneratorControl::kTickPeriod.count()), nullptr);
  SetFocus(OnButton);
}

TGenerator::~TGenerator() {
  if (control_) control_->StopOutput();
  if (IsWindow(Generator)) {
    SetWindowLongPtrW(Generator, GWLP_USERDATA, 0);
    DestroyWindow(Generator);
  }
  DeleteObject(font_);
}

void TGenerator::BuildMenus() {
  MainMenu1 = CreateMenu();
  HMENU File1 = CreatePopupMenu();
  AppendMenuW(File1, MF_STRING, SaveWaveFile1, L"Save &As...");
  AppendMenuW(File1, MF_SEPARATOR, 0, nullptr);  // N1
  AppendMenuW(File1, MF_STRING, Exit1, L"&Exit");
  AppendMenuW(MainMenu1, MF_POPUP, reinterpret_cast<UINT_PTR>(File1), L"&File");
  // A command on the menu bar itself, not a drop-down.
  AppendMenuW(MainMenu1, MF_STRING, About1, L"&About");
}

HWND TGenerator::MakeLabel(HWND parent, const wchar_t* text, int left, int top) {
  const SIZE size = TextSize(font_, text);
  return CreateWindowExW(0, L"STATIC", text, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, left,
                         top, size.cx, size.cy, parent, nullptr, Instance(), nullptr);
}

HWND TGenerator::MakeEdit(HWND parent, const wchar_t* text, int left, int top, int width) {
  return CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", text,
                         WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, left, top, width,
                         kFieldHeight, parent, nullptr, Instance(), nullptr);
}

HWND TGenerator::MakeSpin(HWND parent, HWND buddy, int min, int max, int step, int position) {
  RECT field;
  GetWindowRect(buddy, &field);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&field), 2);
  // Never a tab stop; the arrow keys in the field step it; the number it
  // writes is plain, with no thousands separators.
  HWND spin = CreateWindowExW(
      0, UPDOWN_CLASSW, nullptr,
      WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, field.right,
      field.top, kSpinWidth, field.bottom - field.top, parent, nullptr, Instance(), nullptr);
  SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy), 0);
  // Binding it may give it the system's own width; it keeps the form's.
  SetWindowPos(spin, nullptr, field.right, field.top, kSpinWidth, field.bottom - field.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessageW(spin, UDM_SETRANGE32, static_cast<WPARAM>(min), static_cast<LPARAM>(max));
  SendMessageW(spin, UDM_SETPOS32, 0, position);
  // The same step however long the arrow is held.
  UDACCEL accel{0, static_cast<UINT>(step)};
  SendMessageW(spin, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&accel));
  return spin;
}

HWND TGenerator::MakeList(HWND parent, int left, int top, int width) {
  return CreateWindowExW(0, WC_COMBOBOXW, nullptr,
                         WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, left,
                         top, width, kListDrop, parent, nullptr, Instance(), nullptr);
}

void TGenerator::BuildWindow() {
  // The controls on top of the pages first: they are above the tab control,
  // which clips itself (and so its pages) around them.
  OnButton =
      CreateWindowExW(0, L"BUTTON", L"On", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 212,
                      136, 61, kFieldHeight, Generator, nullptr, Instance(), nullptr);
  Amplitude = MakeEdit(Generator, L"0", 16, 136, 49);
  UpDown1 = MakeSpin(Generator, Amplitude, kLowestLevel, kHighestLevel, 1, 0);
  WaveForm = MakeList(Generator, 112, 136, 81);
  for (const WaveformName& w : kWaveforms)
    SendMessageW(WaveForm, CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(Wide(std::string(w.title)).c_str()));
  WaveDevice = MakeList(Generator, 16, 96, 177);
  Channel = MakeList(Generator, 16, 176, 81);
  for (const ChannelTitle& c : kWindowChannels)
    SendMessageW(Channel, CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(Wide(std::string(c.title)).c_str()));
  Progress =
      CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | PBS_SMOOTH, 212,
                      136 + kFieldHeight + 1, 61, 6, Generator, nullptr, Instance(), nullptr);
  SendMessageW(Progress, PBM_SETRANGE32, 0, 1000);

  SignalType =
      CreateWindowExW(WS_EX_CONTROLPARENT, WC_TABCONTROLW, nullptr,
                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, 0, 0, kClientWidth,
                      kClientHeight, Generator, nullptr, Instance(), nullptr);
  SetWindowPos(SignalType, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SendMessageW(SignalType, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  TCITEMW tab{};
  tab.mask = TCIF_TEXT;
  tab.pszText = const_cast<wchar_t*>(L"Constant Tone");
  SendMessageW(SignalType, TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&tab));
  tab.pszText = const_cast<wchar_t*>(L"Sweep");
  SendMessageW(SignalType, TCM_INSERTITEMW, 1, reinterpret_cast<LPARAM>(&tab));
  // Each page lies where the tab control shows its pages; the controls on top
  // keep the places they have in the client area.
  RECT area{0, 0, kClientWidth, kClientHeight};
  SendMessageW(SignalType, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  for (HWND* page : {&Constant, &Sweep}) {
    *page =
        CreateWindowExW(WS_EX_CONTROLPARENT, kPageClass, page == &Constant ? L"Constant" : L"Sweep",
                        WS_CHILD | WS_CLIPSIBLINGS, area.left, area.top, area.right - area.left,
                        area.bottom - area.top, SignalType, nullptr, Instance(), this);
  }
  BuildConstantPage();
  BuildSweepPage();
  SendMessageW(SignalType, TCM_SETCURSEL, 0, 0);
  ShowPage();
}

void TGenerator::MakeSharedLabels(HWND page) {
  // The labels of the controls on top of the pages, repeated on each page.
  MakeLabel(page, L"Wave Device:", 12, 56);
  MakeLabel(page, L"Amplitude:", 12, 96);
  MakeLabel(page, L"dB", 76, 116);
  MakeLabel(page, L"Wave Form:", 108, 96);
  MakeLabel(page, L"Channel:", 12, 136);
}

void TGenerator::BuildConstantPage() {
  MakeLabel(Constant, L"Frequency:", 12, 8);
  MakeLabel(Constant, L"Hz", 80, 28);
  fEdit = MakeEdit(Constant, L"1000", 12, 24, 49);
  UpDown2 = MakeSpin(Constant, fEdit, 10, 20000, 100, 1000);
  MakeSharedLabels(Constant);
}

void TGenerator::BuildSweepPage() {
  MakeLabel(Sweep, L"Initial Frequency:", 12, 8);
  MakeLabel(Sweep, L"Hz", 80, 28);
  fInit = MakeEdit(Sweep, L"100", 12, 24, 49);
  UpDown3 = MakeSpin(Sweep, fInit, 10, 22050, 100, 100);
  MakeLabel(Sweep, L"Final Frequency:", 104, 8);
  MakeLabel(Sweep, L"Hz", 168, 28);
  fFinal = MakeEdit(Sweep, L"10000", 104, 24, 49);
  UpDown4 = MakeSpin(Sweep, fFinal, 10, 22050, 100, 10000);
  MakeLabel(Sweep, L"Duration:", 196, 8);
  Duration = MakeEdit(Sweep, L"3", 196, 24, 37);
  UpDown5 = MakeSpin(Sweep, Duration, 1, 5, 1, 3);
  MakeLabel(Sweep, L"s", 252, 28);
  Loop =
      CreateWindowExW(0, L"BUTTON", L"Loop", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX,
                      200, 52, 49, 17, Sweep, nullptr, Instance(), nullptr);
  SendMessageW(Loop, BM_SETCHECK, BST_CHECKED, 0);
  // On the channel list's row, under the waveform: the room beside Loop is
  // too narrow for its caption.
  Logarithmic = CreateWindowExW(0, L"BUTTON", L"Logarithmic",
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 108, 150, 85,
                                17, Sweep, nullptr, Instance(), nullptr);
  MakeSharedLabels(Sweep);
}

void TGenerator::ShowPage() {
  const bool constant = SendMessageW(SignalType, TCM_GETCURSEL, 0, 0) == 0;
  ShowWindow(Constant, constant ? SW_SHOW : SW_HIDE);
  ShowWindow(Sweep, constant ? SW_HIDE : SW_SHOW);
}

std::vector<HWND> TGenerator::TabOrder() const {
  return {OnButton, Amplitude, WaveForm, WaveDevice, Channel, SignalType,
          fEdit,    fInit,     fFinal,   Duration,   Loop,    Logarithmic};
}

void TGenerator::TabFrom(HWND from, bool back) {
  const std::vector<HWND> order = TabOrder();
  // A control inside a list (its edit, say) counts as the list.
  std::size_t at = order.size();
  for (std::size_t i = 0; i < order.size(); ++i)
    if (order[i] == from || IsChild(order[i], from)) at = i;
  if (at == order.size()) at = back ? 0 : order.size() - 1;
  for (std::size_t step = 1; step <= order.size(); ++step) {
    const std::size_t next =
        back ? (at + order.size() - step) % order.size() : (at + step) % order.size();
    HWND control = order[next];
    // Only what is shown (the page's own fields when their page is) and takes input.
    if (IsWindowVisible(control) && IsWindowEnabled(control)) {
      SetFocus(control);
      if (GetWindowLongPtrW(control, GWL_EXSTYLE) & WS_EX_CLIENTEDGE)
        SendMessageW(control, EM_SETSEL, 0, -1);
      return;
    }
  }
}

}  // namespace sonavel::win32
