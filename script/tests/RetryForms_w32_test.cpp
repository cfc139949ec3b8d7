// The retry questions on the bench: their texts, the answers read back, and the time-out that
// answers OK with the choice the form stands on.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>

#include "core/EngineMessages.h"
#include "script/RetryForms_w32.h"
#include "tests/support/HangGuard_w32.h"

namespace {

// What the driver does once the form is up (on the form's own thread, inside its modal loop).
std::function<void(HWND)> g_drive;
// Cleared at the start of each tick and set by FindForm, so a handle left over from an earlier
// form is never driven again.
HWND g_form = nullptr;

// Returning FALSE ends the enumeration, so the first visible window of the standard dialog class
// "#32770" is taken. Hidden dialogs are passed over because the form may exist before it is shown.
BOOL CALLBACK FindForm(HWND w, LPARAM) {
  char cls[32] = "";
  GetClassNameA(w, cls, sizeof cls);
  if (std::string(cls) != "#32770" || !IsWindowVisible(w)) return TRUE;
  g_form = w;
  return FALSE;
}

// While no form is up, the tick returns with the timer still running and tries again 50 ms later.
// Once the form is found, the timer is killed and g_drive is emptied before the drive runs, so
// each drive runs once even if its messages let another tick in.
void CALLBACK DriveTick(HWND, UINT, UINT_PTR id, DWORD) {
  g_form = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindForm, 0);
  if (!g_form || !g_drive) return;
  KillTimer(nullptr, id);
  auto drive = std::move(g_drive);
  g_drive = nullptr;
  drive(g_form);
}

std::string Text(HWND form, int id) {
  char buffer[512] = "";
  GetDlgItemTextA(form, id, buffer, sizeof buffer);
  return buffer;
}

class RetryForms : public ::testing::Test {
 protected:
  HangGuard guard{60000};
  // Read when the fixture is constructed, before SetUp overwrites the global, so TearDown can put
  // the original value back.
  UINT savedTimeout = RetryFormTimeout;
  void SetUp() override { RetryFormTimeout = 60000; }
  void TearDown() override {
    RetryFormTimeout = savedTimeout;
    g_drive = nullptr;
  }
  // Must come before the Ask call: that call blocks in the form's modal loop, and it is this loop
  // that dispatches the timer. With no window given, the system picks the timer id, which is why
  // DriveTick kills the id it is handed.
  void Drive(std::function<void(HWND)> f) {
    g_drive = std::move(f);
    SetTimer(nullptr, 0, 50, DriveTick);
  }
};

TEST_F(RetryForms, ResumeQuestionAnswersTheChoiceMade) {
  struct Case {
    int click;  // button clicked before the answer (0: none)
    int answer;
    bool ok, resume;
  } cases[] = {
      {0, IDOK, true, true},
      {kRetrySecondChoice, IDOK, true, false},
      {kRetrySecondChoice, IDCANCEL, false, true},
  };
  for (const Case& c : cases) {
    std::string caption, label;
    // Capturing by reference works because the drive runs inside the Ask call below, while these
    // locals are alive.
    Drive([&](HWND f) {
      char text[128] = "";
      GetWindowTextA(f, text, sizeof text);
      caption = text;
      label = Text(f, kRetryFirstChoice);
      if (c.click) SendDlgItemMessageA(f, c.click, BM_CLICK, 0, 0);
      // The click is sent, so the choice is already made when the answer is queued; the answer is
      // posted, so the drive returns before the form closes.
      PostMessageA(f, WM_COMMAND, c.answer, 0);
    });
    // Starting from true lets the cancel row show that a choice clicked before cancelling is not
    // copied out.
    bool resume = true;
    EXPECT_EQ(AskRetryResumeForm(nullptr, resume), c.ok) << c.click << " " << c.answer;
    EXPECT_EQ(resume, c.resume) << c.click << " " << c.answer;
    EXPECT_EQ(caption, "Retry Download?");
    EXPECT_EQ(label, EngineMessage(51));
  }
}

TEST_F(RetryForms, TimeOutAnswersOk) {
  // The drives below post no answer, so only the time-out can end the forms.
  RetryFormTimeout = 300;
  // The resume question keeps the choice shown ...
  Drive([](HWND f) { SendDlgItemMessageA(f, kRetrySecondChoice, BM_CLICK, 0, 0); });
  bool resume = true;
  EXPECT_TRUE(AskRetryResumeForm(nullptr, resume));
  EXPECT_FALSE(resume);
  // ... the extraction question goes back to a fresh download first.
  Drive([](HWND f) { SendDlgItemMessageA(f, kRetrySecondChoice, BM_CLICK, 0, 0); });
  // Starts as the opposite of the expected result, so the check proves that the form wrote it.
  bool fresh = false;
  EXPECT_TRUE(AskRetryExtractForm(nullptr, fresh));
  EXPECT_TRUE(fresh);
}

TEST_F(RetryForms, ExtractAgainAndCancel) {
  Drive([](HWND f) {
    SendDlgItemMessageA(f, kRetrySecondChoice, BM_CLICK, 0, 0);
    PostMessageA(f, WM_COMMAND, IDOK, 0);
  });
  bool fresh = true;
  EXPECT_TRUE(AskRetryExtractForm(nullptr, fresh));
  EXPECT_FALSE(fresh);
  Drive([](HWND f) { PostMessageA(f, WM_COMMAND, IDCANCEL, 0); });
  EXPECT_FALSE(AskRetryExtractForm(nullptr, fresh));
}

TEST_F(RetryForms, ProxyQuestionShowsAndReturnsTheSettings) {
  TDownloadSettings s{"old.proxy", "8080", "", "", true};
  std::string shownServer;
  Drive([&](HWND f) {
    shownServer = Text(f, kRetryServer);
    SetDlgItemTextA(f, kRetryServer, "127.0.0.1");
    SetDlgItemTextA(f, kRetryPort, "3128");
    SetDlgItemTextA(f, kRetryUser, "u");
    SetDlgItemTextA(f, kRetryPassword, "p");
    PostMessageA(f, WM_COMMAND, IDOK, 0);
  });
  EXPECT_TRUE(AskRetryProxyForm(nullptr, s));
  EXPECT_EQ(shownServer, "old.proxy");
  EXPECT_EQ(s.proxyServer, "127.0.0.1");
  EXPECT_EQ(s.proxyPort, "3128");
  EXPECT_EQ(s.proxyUser, "u");
  EXPECT_EQ(s.proxyPassword, "p");
  // The drive never touches this flag; it must come back as it went in.
  EXPECT_TRUE(s.resume);
  // No: nothing changes.
  Drive([](HWND f) {
    // The edit before the cancel shows that changed fields are dropped.
    SetDlgItemTextA(f, kRetryServer, "other");
    PostMessageA(f, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_FALSE(AskRetryProxyForm(nullptr, s));
  EXPECT_EQ(s.proxyServer, "127.0.0.1");
}

}  // namespace
