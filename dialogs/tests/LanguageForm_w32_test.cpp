// The language form under Wine: its texts come from the engine's current language, the
// preselected item is shown, and OK returns the item the user picked while Cancel returns none.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>

#include "core/EngineMessages.h"
#include "dialogs/LanguageForm_w32.h"

namespace {

// Drives the real form from a second thread while ShowLanguageForm holds the test thread in its
// modal loop. The helper thread polls for the form by its caption, copies what it shows into a
// TSeen, may change the selection and then posts the button's command, which ends the modal call.
// The test joins the thread before it looks at the TSeen, so no lock is needed. The engine's
// messages are global state, which is why the tests reset them.
struct TFind {
  const char* caption;
  HWND found = nullptr;
};

BOOL CALLBACK FindOwnWindow(HWND w, LPARAM lp) {
  auto* f = reinterpret_cast<TFind*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  char text[128] = {};
  GetWindowTextA(w, text, sizeof text);
  if (pid == GetCurrentProcessId() && std::string(text) == f->caption) f->found = w;
  // FALSE ends the enumeration, so the search stops at the first match.
  return f->found == nullptr;
}

// This process's form only: the end-to-end cases show forms of the same caption meanwhile.
HWND WaitForWindow(const char* caption) {
  TFind find{caption};
  // Up to 200 looks, 25 ms apart: about five seconds, then null if the form has not come up.
  for (int i = 0; i < 200 && !find.found; ++i) {
    EnumWindows(FindOwnWindow, reinterpret_cast<LPARAM>(&find));
    if (!find.found) Sleep(25);
  }
  return find.found;
}

std::string Text(HWND w) {
  // Zeroed, so a null handle reads as an empty text.
  char buf[256] = {};
  GetWindowTextA(w, buf, sizeof buf);
  return buf;
}

struct TSeen {
  std::string label, ok, cancel, combo;
  int items = 0;
  bool newerPicture = false, olderPicture = false;
};

// Reads the form, picks `pick` (or keeps the selection) and presses the button.
void Drive(const char* caption, int pick, int button, TSeen& seen) {
  HWND form = WaitForWindow(caption);
  ASSERT_NE(form, nullptr);
  HWND combo = FindWindowExA(form, nullptr, "ComboBox", nullptr);
  seen.items = int(SendMessageA(combo, CB_GETCOUNT, 0, 0));
  // Read before the pick below, so this is still the preselected item.
  seen.combo = Text(combo);
  seen.ok = Text(GetDlgItem(form, IDOK));
  seen.cancel = Text(GetDlgItem(form, IDCANCEL));
  seen.label = Text(GetDlgItem(form, 102));
  seen.newerPicture = IsWindowVisible(GetDlgItem(form, 101));
  seen.olderPicture = IsWindowVisible(GetDlgItem(form, 100));
  // CB_SETCURSEL sends no CBN_SELCHANGE: the form has to read the pick from the combo box itself.
  if (pick >= 0) SendMessageA(combo, CB_SETCURSEL, WPARAM(pick), 0);
  PostMessageA(form, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
}

TEST(LanguageForm, OkReturnsThePickAndCancelNothing) {
  ResetEngineMessages();
  const std::vector<AnsiString> names = {"English", "French", "German"};
  TSeen seen;
  int selected = 1;
  std::thread user([&] { Drive("Select Setup Language", 2, IDOK, seen); });
  EXPECT_TRUE(ShowLanguageForm(nullptr, names, selected));
  user.join();
  EXPECT_EQ(selected, 2);
  EXPECT_EQ(seen.items, 3);
  EXPECT_EQ(seen.combo, "French") << "the preselected item";
  EXPECT_EQ(seen.label, "Please select the language to use during the installation:");
  EXPECT_EQ(seen.ok, "&OK");
  EXPECT_EQ(seen.cancel, "&Cancel");
  EXPECT_TRUE(seen.newerPicture && !seen.olderPicture) << "Windows 7 shows the newer picture";

  selected = 0;
  // Item 2 is picked before Cancel, so a selection still at 0 shows that the pick was dropped.
  std::thread cancel([&] { Drive("Select Setup Language", 2, IDCANCEL, seen); });
  EXPECT_FALSE(ShowLanguageForm(nullptr, names, selected));
  cancel.join();
  EXPECT_EQ(selected, 0) << "a cancel leaves the selection alone";
}

TEST(LanguageForm, TextsFollowTheEngineLanguage) {
  std::string block;
  for (int line = 1; line <= kLanguageBlockLines; ++line) {
    const char* text = line == 89 ? "Langue d'installation" : line == 90 ? "Choisissez la langue :"
                     : line == 38 ? "&Valider" : line == 39 ? "&Annuler" : EngineMessageDefault(line);
    block += std::string(text) + "\r\n";
  }
  ASSERT_EQ(LoadLanguageText(block, "English"), 1);
  TSeen seen;
  int selected = 0;
  // The thread looks for the translated caption: a form with the default one would not be found.
  std::thread user([&] { Drive("Langue d'installation", -1, IDOK, seen); });
  EXPECT_TRUE(ShowLanguageForm(nullptr, {"English", "French"}, selected));
  user.join();
  ResetEngineMessages();
  EXPECT_EQ(seen.label, "Choisissez la langue :");
  EXPECT_EQ(seen.ok, "&Valider");
  EXPECT_EQ(seen.cancel, "&Annuler");
  EXPECT_EQ(selected, 0);
}

}  // namespace
