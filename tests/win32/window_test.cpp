// The Win32 generator window, driven through the messages its controls send
// and take, in the test's own process: its places, captions and texts, the
// tab order, the fields' normalisation when they are left and the rules that
// stop a running tone. The rules run on a null output and a synthesis that
// computes as it starts (tests/control), so no sound and no clock is
// involved.

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "signal/generate_signal.h"
#include "tests/control/null_output.h"
#include "tests/control/step_synthesis.h"
#include "win32/error_box.h"
#include "win32/message_loop.h"
#include "win32/save_dialog.h"
#include "win32/startup_notice.h"
#include "win32/texts.h"
#include "win32/unit1.h"
#include "win32/unit2.h"

namespace sonavel::win32 {
namespace {

using Place = std::tuple<std::string, int, int>;  // text, left, top

RECT PlaceIn(HWND control, HWND parent) {
  RECT place;
  GetWindowRect(control, &place);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
  return place;
}

// The labels of `page`, by their texts and places.
std::vector<Place> LabelsOf(HWND page) {
  std::vector<Place> labels;
  for (HWND child = GetWindow(page, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t type[16];
    GetClassNameW(child, type, 16);
    if (std::wstring(type) != L"Static") continue;
    const RECT place = PlaceIn(child, page);
    labels.emplace_back(TextOf(child), place.left, place.top);
  }
  std::sort(labels.begin(), labels.end());
  return labels;
}

std::vector<std::string> ItemsOf(HWND list) {
  std::vector<std::string> items;
  const auto count = SendMessageW(list, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    std::wstring item(static_cast<std::size_t>(SendMessageW(list, CB_GETLBTEXTLEN, i, 0)), L'\0');
    SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()));
    items.push_back(Utf8(item));
  }
  return items;
}

std::string MenuText(HMENU menu, UINT position) {
  wchar_t text[64] = {};
  GetMenuStringW(menu, position, text, 64, MF_BYPOSITION);
  return Utf8(text);
}

class Win32Window : public testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<TGenerator>(nullptr, output_, synthesis_, &clock_);
    ASSERT_NE(window_->Handle(), nullptr) << GetLastError();
    ASSERT_NE(window_->OnButton, nullptr) << GetLastError();
    ShowWindow(window_->Handle(), SW_SHOW);
    Pump();
    SetFocus(window_->OnButton);
  }

  // Hands every message waiting to the window, as the program's loop does.
  void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (PreTranslate(*window_, nullptr, message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  // The Tab key (with Shift: `back`) pressed where the focus is.
  void PressTab(bool back = false) {
    MSG message{GetFocus(), WM_KEYDOWN, VK_TAB, 0, 0, {}};
    if (back) {
      BYTE keys[256];
      GetKeyboardState(keys);
      keys[VK_SHIFT] = 0x80;
      SetKeyboardState(keys);
    }
    EXPECT_TRUE(PreTranslate(*window_, nullptr, message));
    if (back) {
      BYTE keys[256];
      GetKeyboardState(keys);
      keys[VK_SHIFT] = 0;
      SetKeyboardState(keys);
    }
  }
  void ShowPage(int page) {
    SendMessageW(window_->SignalType, TCM_SETCURSEL, page, 0);
    NMHDR header{window_->SignalType, 0, static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageW(window_->Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
  }
  void Type(HWND field, const wchar_t* text) { SetWindowTextW(field, text); }
  // The focus goes into `field` and on to the button.
  void Leave(HWND field) {
    SetFocus(field);
    SetFocus(window_->OnButton);
  }
  // A click on the spin button's upper arrow.
  void StepUp(HWND spin) {
    RECT place;
    GetClientRect(spin, &place);
    const LPARAM point = MAKELPARAM(place.right / 2, place.bottom / 4);
    SendMessageW(spin, WM_LBUTTONDOWN, MK_LBUTTON, point);
    SendMessageW(spin, WM_LBUTTONUP, 0, point);
  }
  void Tick() { SendMessageW(window_->Handle(), WM_TIMER, 1, 0); }
  std::string Button() const { return TextOf(window_->OnButton); }

  test::NullOutput output_;
  test::VirtualClock clock_;
  test::StepSynthesis synthesis_{clock_};
  std::unique_ptr<TGenerator> window_;
};

TEST_F(Win32Window, HasTheFormsCaptionsPlacesAndDefaults) {
  TGenerator& w = *window_;
  EXPECT_EQ(TextOf(w.Handle()), "Sonavel");
  RECT client;
  GetClientRect(w.Handle(), &client);
  EXPECT_EQ(client.right, 283);
  EXPECT_EQ(client.bottom, 208);
  // Fixed size, a close box and no other.
  const LONG style = GetWindowLongW(w.Handle(), GWL_STYLE);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));

  // The controls on top of the pages, by their places in the client area.
  const std::vector<std::tuple<HWND, std::string, RECT>> onTop = {
      {w.OnButton, "On", {212, 136, 273, 157}},  {w.Amplitude, "0", {16, 136, 65, 157}},
      {w.UpDown1, "", {65, 136, 80, 157}},       {w.WaveForm, "Sine", {112, 136, 193, 0}},
      {w.WaveDevice, "Out A", {16, 96, 193, 0}}, {w.Channel, "Both", {16, 176, 97, 0}},
  };
  for (const auto& [control, text, expected] : onTop) {
    const RECT place = PlaceIn(control, w.Handle());
    EXPECT_EQ(TextOf(control), text);
    EXPECT_EQ(place.left, expected.left) << text;
    EXPECT_EQ(place.top, expected.top) << text;
    EXPECT_EQ(place.right, expected.right) << text;
    if (expected.bottom != 0) {
      EXPECT_EQ(place.bottom, expected.bottom) << text;
    }
  }
  EXPECT_EQ(ItemsOf(w.WaveForm), (std::vector<std::string>{"Sine", "Square", "Triangular",
                                                           "White Noise", "Pink Noise"}));
  EXPECT_EQ(ItemsOf(w.WaveDevice), (std::vector<std::string>{"Out A", "Out B"}));
  EXPECT_EQ(ItemsOf(w.Channel), (std::vector<std::string>{"Both", "Left", "Right"}));

  // The pages: their tabs, their names, and the fields and labels on them.
  wchar_t tab[32];
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = tab;
  item.cchTextMax = 32;
  SendMessageW(w.SignalType, TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(Utf8(tab), "Constant Tone");
  SendMessageW(w.SignalType, TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(Utf8(tab), "Sweep");
  EXPECT_EQ(SendMessageW(w.SignalType, TCM_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(TextOf(w.Constant), "Constant");
  EXPECT_EQ(TextOf(w.Sweep), "Sweep");
  EXPECT_TRUE(IsWindowVisible(w.Constant));
  EXPECT_FALSE(IsWindowVisible(w.Sweep));
  const std::vector<Place> shared = {{"Amplitude:", 12, 96},
                                     {"Channel:", 12, 136},
                                     {"Wave Device:", 12, 56},
                                     {"Wave Form:", 108, 96},
                                     {"dB", 76, 116}};
  std::vector<Place> constant = {{"Frequency:", 12, 8}, {"Hz", 80, 28}};
  constant.insert(constant.end(), shared.begin(), shared.end());
  std::sort(constant.begin(), constant.end());
  EXPECT_EQ(LabelsOf(w.Constant), constant);
  std::vector<Place> sweep = {{"Initial Frequency:", 12, 8}, {"Hz", 80, 28},
                              {"Final Frequency:", 104, 8},  {"Hz", 168, 28},
                              {"Duration:", 196, 8},         {"s", 252, 28}};
  sweep.insert(sweep.end(), shared.begin(), shared.end());
  std::sort(sweep.begin(), sweep.end());
  EXPECT_EQ(LabelsOf(w.Sweep), sweep);
  const std::vector<std::tuple<HWND, HWND, std::string, RECT>> onPages = {
      {w.fEdit, w.Constant, "1000", {12, 24, 61, 45}},
      {w.UpDown2, w.Constant, "", {61, 24, 76, 45}},
      {w.fInit, w.Sweep, "100", {12, 24, 61, 45}},
      {w.UpDown3, w.Sweep, "", {61, 24, 76, 45}},
      {w.fFinal, w.Sweep, "10000", {104, 24, 153, 45}},
      {w.UpDown4, w.Sweep, "", {153, 24, 168, 45}},
      {w.Duration, w.Sweep, "3", {196, 24, 233, 45}},
      {w.UpDown5, w.Sweep, "", {233, 24, 248, 45}},
      {w.Loop, w.Sweep, "Loop", {200, 52, 249, 69}},
  };
  for (const auto& [control, page, text, expected] : onPages) {
    const RECT place = PlaceIn(control, page);
    EXPECT_EQ(TextOf(control), text);
    EXPECT_EQ(std::make_tuple(place.left, place.top, place.right, place.bottom),
              std::make_tuple(expected.left, expected.top, expected.right, expected.bottom))
        << text;
  }
  EXPECT_EQ(SendMessageW(w.Loop, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(TextOf(w.Logarithmic), "Logarithmic");
  EXPECT_EQ(SendMessageW(w.Logarithmic, BM_GETCHECK, 0, 0), BST_UNCHECKED);

  // The spin buttons: bound to their fields, with their limits and positions.
  const std::vector<std::tuple<HWND, HWND, int, int, int>> spins = {
      {w.UpDown1, w.Amplitude, -100, 0, 0}, {w.UpDown2, w.fEdit, 10, 20000, 1000},
      {w.UpDown3, w.fInit, 10, 22050, 100}, {w.UpDown4, w.fFinal, 10, 22050, 10000},
      {w.UpDown5, w.Duration, 1, 5, 3},
  };
  for (const auto& [spin, buddy, min, max, position] : spins) {
    int low = 0, high = 0;
    SendMessageW(spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low),
                 reinterpret_cast<LPARAM>(&high));
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(spin, UDM_GETBUDDY, 0, 0)), buddy);
    EXPECT_EQ(std::make_tuple(low, high), std::make_tuple(min, max));
    EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), position);
    EXPECT_FALSE(GetWindowLongW(spin, GWL_STYLE) & WS_TABSTOP);
  }

  // The menus.
  HMENU bar = GetMenu(w.Handle());
  ASSERT_EQ(GetMenuItemCount(bar), 2);
  EXPECT_EQ(MenuText(bar, 0), "&File");
  EXPECT_EQ(MenuText(bar, 1), "&About");
  EXPECT_EQ(GetSubMenu(bar, 1), nullptr);  // a command, not a drop-down
  HMENU file = GetSubMenu(bar, 0);
  ASSERT_EQ(GetMenuItemCount(file), 3);
  EXPECT_EQ(MenuText(file, 0), "Save &As...");
  EXPECT_EQ(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
  EXPECT_EQ(MenuText(file, 2), "&Exit");
  EXPECT_EQ(GetFocus(), w.OnButton);
}

TEST_F(Win32Window, TabGoesAlongTheFormsOrderOnEachPage) {
  TGenerator& w = *window_;
  const std::vector<HWND> constant = {w.OnButton, w.Amplitude,  w.WaveForm, w.WaveDevice,
                                      w.Channel,  w.SignalType, w.fEdit,    w.OnButton};
  for (std::size_t i = 1; i < constant.size(); ++i) {
    PressTab();
    EXPECT_EQ(GetFocus(), constant[i]) << "step " << i;
  }
  for (std::size_t i = constant.size() - 1; i-- > 0;) {
    PressTab(true);
    EXPECT_EQ(GetFocus(), constant[i]) << "back to " << i;
  }
  ShowPage(1);
  SetFocus(w.SignalType);
  const std::vector<HWND> sweep = {w.SignalType, w.fInit,       w.fFinal,  w.Duration,
                                   w.Loop,       w.Logarithmic, w.OnButton};
  for (std::size_t i = 1; i < sweep.size(); ++i) {
    PressTab();
    EXPECT_EQ(GetFocus(), sweep[i]) << "step " << i;
  }
  // A noise disables the frequencies and the law: Tab passes them by.
  SendMessageW(w.WaveForm, CB_SETCURSEL, 3, 0);
  SendMessageW(w.Handle(), WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(w.WaveForm));
  SetFocus(w.SignalType);
  PressTab();
  EXPECT_EQ(GetFocus(), w.Duration);
}

TEST_F(Win32Window, LeavingAFieldNormalisesIt) {
  TGenerator& w = *window_;
  struct Case {
    HWND typedInto;
    const wchar_t* typed;
    HWND normalised;
    std::string expected;
  };
  const Case cases[] = {
      {w.Amplitude, L"5", w.Amplitude, "0"},
      {w.Amplitude, L"-250", w.Amplitude, "-100"},
      {w.Amplitude, L"-37", w.Amplitude, "-37"},
      {w.Amplitude, L"abc", w.Amplitude, "0"},
      {w.fEdit, L"5", w.fEdit, "10"},
      {w.fEdit, L"30000", w.fEdit, "22000"},
      {w.fEdit, L"21000", w.fEdit, "21000"},
      {w.fEdit, L"-3.5", w.fEdit, "10"},
  };
  for (const Case& c : cases) {
    Type(c.typedInto, c.typed);
    Leave(c.typedInto);
    EXPECT_EQ(TextOf(c.normalised), c.expected) << Utf8(c.typed);
  }
  // Leaving fInit normalises fEdit, and fInit keeps what it holds.
  ShowPage(1);
  Type(w.fEdit, L"5");
  Type(w.fInit, L"5");
  Leave(w.fInit);
  EXPECT_EQ(TextOf(w.fInit), "5");
  EXPECT_EQ(TextOf(w.fEdit), "10");
}

TEST_F(Win32Window, ARunningToneStopsByTheRules) {
  TGenerator& w = *window_;
  // Each change stops a looped tone that the button started.
  const std::vector<std::pair<std::string, std::function<void()>>> stops = {
      {"the button", [&] { SendMessageW(w.OnButton, BM_CLICK, 0, 0); }},
      {"a frequency typed", [&] { Type(w.fEdit, L"440"); }},
      {"the final frequency typed", [&] { Type(w.fFinal, L"440"); }},
      {"a spin button", [&] { StepUp(w.UpDown2); }},
      {"the amplitude's spin button",
       [&] {
         Type(w.Amplitude, L"-6");
         StepUp(w.UpDown1);
       }},
      {"the channel",
       [&] {
         SendMessageW(w.Channel, CB_SETCURSEL, 1, 0);
         SendMessageW(w.Handle(), WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE),
                      reinterpret_cast<LPARAM>(w.Channel));
       }},
      {"leaving the frequency", [&] { Leave(w.fEdit); }},
  };
  for (const auto& [what, stop] : stops) {
    SetFocus(w.OnButton);
    SendMessageW(w.OnButton, BM_CLICK, 0, 0);
    ASSERT_EQ(Button(), "Off") << what;
    ASSERT_TRUE(output_.playing);
    EXPECT_TRUE(output_.played.back().loop);
    stop();
    EXPECT_EQ(Button(), "On") << what;
    EXPECT_FALSE(output_.playing) << what;
  }
  // The spin button stepped from the number in the field.
  EXPECT_EQ(TextOf(w.fEdit), "540");
  EXPECT_EQ(TextOf(w.Amplitude), "-5");

  // Leaving the amplitude leaves the tone playing.
  SendMessageW(w.OnButton, BM_CLICK, 0, 0);
  Leave(w.Amplitude);
  EXPECT_EQ(Button(), "Off");
  SendMessageW(w.OnButton, BM_CLICK, 0, 0);

  // Without Loop the tone plays once, and the timer finds it done.
  SendMessageW(w.Loop, BM_SETCHECK, BST_UNCHECKED, 0);
  SendMessageW(w.OnButton, BM_CLICK, 0, 0);
  EXPECT_EQ(Button(), "Off");
  EXPECT_FALSE(output_.played.back().loop);
  Tick();
  EXPECT_EQ(Button(), "Off") << "still playing";
  output_.PlayOut();
  Tick();
  EXPECT_EQ(Button(), "On");
  EXPECT_FALSE(output_.playing);
}

// A synthesis that takes long holds the user's input and shows its progress;
// a close cancels it, and the window closes once it has ended.
TEST_F(Win32Window, ALongSynthesisHoldsTheInputAndACloseCancelsIt) {
  TGenerator& w = *window_;
  synthesis_.hold = true;
  SendMessageW(w.OnButton, BM_CLICK, 0, 0);
  ASSERT_TRUE(synthesis_.Running());
  EXPECT_EQ(Button(), "Wait");
  synthesis_.SetDone(22050);
  Tick();
  EXPECT_TRUE(IsWindowVisible(w.Progress));
  EXPECT_EQ(SendMessageW(w.Progress, PBM_GETPOS, 0, 0), 500);
  const MSG typed{w.fEdit, WM_KEYDOWN, 'A', 0, 0, {}};
  const MSG clicked{w.OnButton, WM_LBUTTONDOWN, MK_LBUTTON, 0, 0, {}};
  EXPECT_TRUE(w.SwallowsInput(typed));
  EXPECT_TRUE(w.SwallowsInput(clicked));
  SendMessageW(w.Handle(), WM_COMMAND, TGenerator::SaveWaveFile1, 0);  // no menu either
  EXPECT_EQ(synthesis_.started, 1);

  SendMessageW(w.Handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(w.Handle())) << "closed before the synthesis ended";
  EXPECT_EQ(synthesis_.cancels, 1);
  Tick();
  Pump();
  EXPECT_FALSE(IsWindow(w.Handle()));
  EXPECT_TRUE(output_.played.empty()) << "a cancelled start plays nothing";
}

TEST_F(Win32Window, TheSignalPlayedIsTheOneTheFieldsDefine) {
  TGenerator& w = *window_;
  // A sweep on the right channel of the second device.
  ShowPage(1);
  Type(w.Duration, L"2");
  SendMessageW(w.Channel, CB_SETCURSEL, 2, 0);
  SendMessageW(w.WaveDevice, CB_SETCURSEL, 1, 0);
  SendMessageW(w.Logarithmic, BM_SETCHECK, BST_CHECKED, 0);
  const SignalDefinition expected = w.Control().ReadSignalDefinition();
  EXPECT_EQ(expected.SampleCount, 2 * 44100);
  SendMessageW(w.OnButton, BM_CLICK, 0, 0);
  ASSERT_EQ(output_.played.size(), 1u);
  EXPECT_EQ(output_.played[0].device, 1);
  EXPECT_EQ(output_.played[0].channels, 2);
  SignalBuffer reference(w.Control().ChosenFormat());
  GenerateSignal(expected, reference);
  EXPECT_EQ(output_.played[0].bytes,
            std::vector<std::uint8_t>(reference.Data(), reference.Data() + reference.Size()));
}

TEST_F(Win32Window, TheAboutBoxDisablesTheWindowUntilItIsClosed) {
  TGenerator& w = *window_;
  TAboutBox box(w.Handle(), nullptr);
  w.OnAboutRequested([&] { box.ShowOverMainWindow(); });
  EXPECT_EQ(TextOf(box.AboutBox), "About");
  RECT client;
  GetClientRect(box.AboutBox, &client);
  EXPECT_EQ(std::make_pair(client.right, client.bottom), std::make_pair(193L, 195L));
  EXPECT_EQ(TextOf(box.ProductName), "Varimond");
  EXPECT_EQ(TextOf(box.Version), "Version 1.0");
  EXPECT_EQ(TextOf(box.OKButton), "OK");
  EXPECT_FALSE(IsWindowVisible(box.AboutBox)) << "made hidden";
  const auto about = [&] { SendMessageW(w.Handle(), WM_COMMAND, TGenerator::About1, 0); };
  // Each way out of the box but Esc enables the window again.
  const std::vector<std::pair<std::string, std::function<void()>>> closes = {
      {"OK", [&] { SendMessageW(box.OKButton, BM_CLICK, 0, 0); }},
      {"Enter",
       [&] {
         SetFocus(box.OKButton);
         MSG enter{box.OKButton, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
         if (!box.TakesMessage(enter)) DispatchMessageW(&enter);
       }},
      {"its close box", [&] { SendMessageW(box.AboutBox, WM_SYSCOMMAND, SC_CLOSE, 0); }},
  };
  for (const auto& [how, close] : closes) {
    about();
    EXPECT_TRUE(IsWindowVisible(box.AboutBox)) << how;
    EXPECT_FALSE(IsWindowEnabled(w.Handle())) << how;
    SendMessageW(box.AboutBox, WM_COMMAND, IDCANCEL, 0);  // Esc does nothing
    EXPECT_TRUE(IsWindowVisible(box.AboutBox)) << how;
    close();
    Pump();
    EXPECT_FALSE(IsWindowVisible(box.AboutBox)) << how;
    EXPECT_TRUE(IsWindowEnabled(w.Handle())) << how;
  }
  // A tone plays on while the box is shown.
  SendMessageW(w.OnButton, BM_CLICK, 0, 0);
  about();
  Tick();
  EXPECT_TRUE(output_.playing);
  SendMessageW(box.OKButton, BM_CLICK, 0, 0);
}

// The program's file carries its icon and the version resource.
TEST(Win32Program, CarriesItsIconAndVersion) {
  const std::wstring exe = Wide(SONAVEL_EXE);
  DWORD unused = 0;
  const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &unused);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  const auto text = [&](const wchar_t* name) {
    wchar_t* value = nullptr;
    UINT chars = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\080904E4\\") + name;
    if (!VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &chars))
      return std::string("(none)");
    return Utf8(value);
  };
  EXPECT_EQ(text(L"FileDescription"), "Sonavel");
  EXPECT_EQ(text(L"FileVersion"), "1.0.0.0");
  EXPECT_EQ(text(L"ProductName"), "Sonavel");
  EXPECT_EQ(text(L"ProductVersion"), "0.91");
  HMODULE program = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(program, nullptr);
  EXPECT_NE(FindResourceW(program, L"MAINICON", RT_GROUP_ICON), nullptr);
  FreeLibrary(program);
}

TEST(Win32Texts, TheErrorBoxTheTitleAndTheSaveTypeFollowTheirRules) {
  EXPECT_EQ(ErrorBoxText("'abc' is not a valid integer value"),
            L"'abc' is not a valid integer value.");
  EXPECT_EQ(ErrorBoxText("No sound output: it failed (busy)"),
            L"No sound output: it failed (busy)");
  EXPECT_EQ(ErrorBoxText(std::string("a\x01\tb.", 5)), L"a \tb.");
  EXPECT_EQ(ErrorBoxText("\xC3\xA9t\xC3\xA9"), L"\u00E9t\u00E9.");
  EXPECT_EQ(DefaultApplicationTitle(L"C:\\Program Files\\Sonavel\\SONAVEL.tar.exe"), L"Sonavel");
  EXPECT_EQ(DefaultApplicationTitle(L"C:\\x\\sonavel.exe"), L"sonavel");
  struct Case {
    const wchar_t* typed;
    SaveFormat chosen;
    const wchar_t* file;
    SaveFormat written;
  };
  const Case cases[] = {
      {L"C:\\a\\tone", SaveFormat::kPcmData, L"C:\\a\\tone.pcm", SaveFormat::kPcmData},
      {L"C:\\a\\tone", SaveFormat::kWavAudio, L"C:\\a\\tone.wav", SaveFormat::kWavAudio},
      {L"C:\\a\\tone.WAV", SaveFormat::kPcmData, L"C:\\a\\tone.WAV", SaveFormat::kWavAudio},
      {L"C:\\a\\tone.pcm", SaveFormat::kWavAudio, L"C:\\a\\tone.pcm", SaveFormat::kPcmData},
      {L"C:\\a.b\\tone", SaveFormat::kWavAudio, L"C:\\a.b\\tone.wav", SaveFormat::kWavAudio},
      {L"C:\\a\\tone.raw", SaveFormat::kWavAudio, L"C:\\a\\tone.raw", SaveFormat::kWavAudio},
  };
  for (const Case& c : cases) {
    const SaveFormat type = TypeOfName(c.typed, c.chosen);
    EXPECT_EQ(type, c.written) << Utf8(c.typed);
    EXPECT_EQ(WithExtension(c.typed, type), c.file);
  }
}

}  // namespace
}  // namespace sonavel::win32
