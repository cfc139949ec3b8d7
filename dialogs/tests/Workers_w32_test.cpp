// The worker pattern under Wine with a test worker that blocks, reports or throws on demand:
// waits that pump and silent waits, the watchdogs' give-up after a cancel, late done signals,
// and the standard cancel tail with its real "Setup cancelled" box.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Forms_w32.h"
#include "core/VariableManager.h"
#include "dialogs/ImageListPool_w32.h"
#include "dialogs/Progress.h"
#include "dialogs/Workers_w32.h"
#include "dialogs/uDlgAPI_w32.h"
#include "script/ScriptState.h"
#include "tests/support/HangGuard_w32.h"

namespace {

// What the test worker does, and what it saw.
struct TScript {
  int result = 0;              // written by the work
  bool throwAtEnd = false;
  DWORD sleepMs = 0;           // before it ends
  int reports = 0;             // one report a second, this many (ignores the stop request)
  HANDLE release = nullptr;    // blocks until set (ignores the stop request)
  std::function<void()> extra; // runs first on the worker thread
};

class TTestWorker : public TWorkerThread {
 public:
  TTestWorker(TScript script, int* handedOver, int* signals)
      : script_(std::move(script)), handedOver_(handedOver), signals_(signals) {}
  std::atomic<bool> stopSeen{false};

 protected:
  void Work() override {
    if (script_.extra) script_.extra();
    if (script_.release) WaitForSingleObject(script_.release, INFINITE);
    for (int i = 0; i < script_.reports; ++i) {
      Sleep(1000);
      ReportProgress("step " + std::to_string(i), i, script_.reports, 0);
      if (Terminated()) stopSeen = true;
    }
    if (script_.sleepMs) Sleep(script_.sleepMs);
    result_ = script_.result;
    if (script_.throwAtEnd) throw std::runtime_error("worker failed");
  }
  void SignalDone() override {
    ++*signals_;
    *handedOver_ = result_;
  }

 private:
  TScript script_;
  int result_ = 0;
  int* handedOver_;
  int* signals_;
};

class Workers : public testing::Test {
 protected:
  void SetUp() override {
    ClearVariables();
    SetVariable("QORV_IsCancelled", "FALSE", "test");
    SetVariable("ABORTONERROR", "FALSE", "test");
    SetVariable("ABORTEDONERROR", "TRUE", "test");  // no box unless a test asks for one
    SilentMode = false;
    ParentWindow = 0;
    Application.Handle();
  }
  void TearDown() override {
    SilentMode = false;
    ClearVariables();
  }
  std::unique_ptr<TTestWorker> Worker(TScript s) {
    return std::make_unique<TTestWorker>(std::move(s), &handedOver, &signals);
  }
  int handedOver = -1;
  int signals = 0;
};

// A thread timer that wakes the pumping wait every 100 ms, as a dialog's timer does: the loop
// then passes (and re-arms its watchdog) many times a second.
class Waker {
 public:
  Waker() : id_(SetTimer(nullptr, 0, 100, nullptr)) {}
  ~Waker() { KillTimer(nullptr, id_); }

 private:
  UINT_PTR id_;
};

TEST_F(Workers, EveryWaitEndsWithTheWorkersSignal) {
  struct Case {
    const char* what;
    bool silent;
    bool throws;
    DWORD sleepMs;
  } cases[] = {
      {"pumping", false, false, 50},
      {"pumping, worker raises", false, true, 50},
      {"pumping, ends before the first pass", false, false, 0},
      {"silent", true, false, 50},
      {"silent, worker raises", true, true, 50},
  };
  HangGuard guard(20000);
  TWorkerSlot slot(kFindFilesWorker);
  for (const Case& c : cases) {
    SilentMode = c.silent;
    handedOver = -1;
    signals = 0;
    TScript s;
    s.result = 42;
    s.throwAtEnd = c.throws;
    s.sleepMs = c.sleepMs;
    slot.Start(Worker(s));
    EXPECT_TRUE(WorkerBusy) << c.what;
    if (c.sleepMs == 0) Sleep(100);  // the worker is already blocked in its signal
    TWaitResult r = slot.Wait();
    EXPECT_EQ(r.end, TWorkerEnd::Signalled) << c.what;
    EXPECT_EQ(r.tail, TCancelTail::None) << c.what;
    EXPECT_EQ(signals, 1) << c.what;
    EXPECT_EQ(handedOver, 42) << c.what;
    EXPECT_EQ(slot.Current()->WorkError() != nullptr, c.throws) << c.what;
    EXPECT_FALSE(WorkerBusy) << c.what;
    EXPECT_TRUE(slot.Done()) << c.what;
  }
}

TEST_F(Workers, SilentWaitServesTheWorkersOwnSynchronisedCallsAndMessages) {
  HangGuard guard(20000);
  SilentMode = true;
  HWND app = Application.Handle();
  int onMain = 0;
  TScript s;
  s.result = 5;
  s.extra = [&] {
    TThread::Synchronize(nullptr, [&] { onMain += IsMainThread() ? 1 : 100; });
    SendMessageA(app, WM_NULL, 0, 0);
    TThread::Synchronize(nullptr, [&] { onMain += IsMainThread() ? 1 : 100; });
  };
  TWorkerSlot slot(kPluginWorker);
  slot.Start(Worker(s));
  EXPECT_EQ(slot.Wait().end, TWorkerEnd::Signalled);
  EXPECT_EQ(onMain, 2);
  EXPECT_EQ(handedOver, 5);
}

// After a cancel: silent workers are given up 5 s later, reporting ones only by the first-tick
// rule, whatever the loop does meanwhile (it re-arms the watchdog on every pass).
TEST_F(Workers, WatchdogGivesUpSilentWorkersAfterFiveSeconds) {
  struct Case {
    const char* what;
    const TWorkerKind* kind;
    int reports;
    TWorkerEnd end;
    DWORD minMs, maxMs;
  } cases[] = {
      {"heartbeat, never reports", &kDirectExtractWorker, 0, TWorkerEnd::GivenUp, 4500, 5500},
      {"heartbeat, reports every second", &kDirectExtractWorker, 7, TWorkerEnd::Signalled, 6900,
       9000},
      {"first tick, reports every second", &kRunAppWorker, 7, TWorkerEnd::GivenUp, 4500, 5500},
  };
  HangGuard guard(60000);
  Waker waker;
  SetVariable("QORV_IsCancelled", "TRUE", "test");
  for (const Case& c : cases) {
    TWorkerSlot* slot = new TWorkerSlot(*c.kind);  // a given-up worker may outlive it
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    TScript s;
    s.reports = c.reports;
    if (c.reports == 0) s.release = release;
    signals = 0;
    slot->Start(Worker(s));
    auto* worker = static_cast<TTestWorker*>(slot->Current());
    const DWORD start = GetTickCount();
    TWaitResult r = slot->Wait();
    const DWORD spent = GetTickCount() - start;
    EXPECT_EQ(r.end, c.end) << c.what;
    EXPECT_GE(spent, c.minMs) << c.what;
    EXPECT_LE(spent, c.maxMs) << c.what;
    EXPECT_EQ(signals, c.end == TWorkerEnd::Signalled ? 1 : 0) << c.what;
    if (c.reports) {
      EXPECT_TRUE(worker->stopSeen) << c.what << ": the stop request reached it";
    }
    EXPECT_FALSE(SharedPieces().Watchdog(c.kind->watchdog)->Enabled()) << c.what;
    SetEvent(release);
    // Its end still comes through the main thread; it must be ignored.
    while (WaitForSingleObject(worker->Handle(), 0) == WAIT_TIMEOUT) {
      Application.ProcessMessages();
      Sleep(10);
    }
    Application.ProcessMessages();
    EXPECT_EQ(signals, c.end == TWorkerEnd::Signalled ? 1 : 0) << c.what << ": late signal";
    delete slot;
  }
}

TEST_F(Workers, LateSignalOfAGivenUpWorkerDoesNotTouchTheNextStart) {
  HangGuard guard(30000);
  Waker waker;
  TWorkerSlot slot(kFindFilesWorker);
  HANDLE releaseFirst = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  TScript first;
  first.result = 111;
  first.release = releaseFirst;
  slot.Start(Worker(first));
  TWorkerThread* given = slot.Current();
  SetVariable("QORV_IsCancelled", "TRUE", "test");
  EXPECT_EQ(slot.Wait().end, TWorkerEnd::GivenUp);
  EXPECT_EQ(handedOver, -1) << "a given-up worker hands nothing over";
  const uint32_t firstGeneration = slot.Generation();

  // The next start lets the first one finish while it runs itself.
  SetVariable("QORV_IsCancelled", "FALSE", "test");
  TScript second;
  second.result = 222;
  second.extra = [&] {
    SetEvent(releaseFirst);
    WaitForSingleObject(given->Handle(), INFINITE);  // its late signal ran on the main thread
  };
  slot.Start(Worker(second));
  EXPECT_EQ(slot.Generation(), firstGeneration + 1);
  TWaitResult r = slot.Wait();
  EXPECT_EQ(r.end, TWorkerEnd::Signalled);
  EXPECT_EQ(handedOver, 222);
  EXPECT_EQ(signals, 1) << "only the second start's signal ran";
  EXPECT_TRUE(given->Finished()) << "the given-up object was kept, not freed";
}

// Finds the box on this thread, records its text and caption and presses OK.
struct BoxCloser {
  static std::vector<std::string>& Seen() {
    static std::vector<std::string> s;
    return s;
  }
  static BOOL CALLBACK Visit(HWND w, LPARAM) {
    char cls[32] = "", caption[256] = "", text[256] = "";
    GetClassNameA(w, cls, sizeof cls);
    if (std::string(cls) != "#32770" || !IsWindowVisible(w)) return TRUE;
    GetWindowTextA(w, caption, sizeof caption);
    GetDlgItemTextA(w, 65535, text, sizeof text);
    Seen().push_back(std::string(text) + " | " + caption + " | taskbar " +
                     GetVariable("PROGRESSMODE"));
    PostMessageA(w, WM_COMMAND, IDOK, 0);
    return FALSE;
  }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    EnumThreadWindows(GetCurrentThreadId(), &BoxCloser::Visit, 0);
  }
};

class TAvailableTaskbar : public TTaskbarButton {
 public:
  bool Available() override { return true; }
  void SetState(uintptr_t, TTaskbarState) override {}
  void SetValue(uintptr_t, uint64_t, uint64_t) override {}
};

int g_rollbacks = 0;

TEST_F(Workers, CancelTailShowsTheBoxOnceAndFollowsAbortOnError) {
  struct Case {
    const char* what;
    bool silent;
    const char* abortOnError;
    const char* abortedBefore;
    bool box;
    TCancelTail tail;
    const char* abortedAfter;
    int rollbacks;
  } cases[] = {
      {"abort on error", false, "TRUE", "FALSE", true, TCancelTail::Leave, "FALSE", 1},
      {"go on", false, "FALSE", "FALSE", true, TCancelTail::GoOn, "TRUE", 0},
      {"second cancel", false, "FALSE", "TRUE", false, TCancelTail::GoOn, "TRUE", 0},
      {"silent, abort on error", true, "TRUE", "FALSE", false, TCancelTail::Leave, "FALSE", 1},
      {"silent, go on", true, "FALSE", "FALSE", false, TCancelTail::GoOn, "TRUE", 0},
  };
  HangGuard guard(30000);
  TAvailableTaskbar taskbar;
  SetTaskbarButton(&taskbar);
  CancelRollback = [] { ++g_rollbacks; };
  SetVariable("TITLE", "Tail Test", "test");
  const UINT_PTR closer = SetTimer(nullptr, 0, 100, &BoxCloser::Tick);
  for (const Case& c : cases) {
    SilentMode = c.silent;
    SetVariable("ABORTONERROR", c.abortOnError, "test");
    SetVariable("ABORTEDONERROR", c.abortedBefore, "test");
    SetVariable("PROGRESSMODE", "", "test");
    SetVariable("QORV_IsCancelled", "FALSE", "test");
    BoxCloser::Seen().clear();
    g_rollbacks = 0;
    TWorkerSlot slot(kDirectExtractWorker);
    TScript s;
    s.extra = [] { SetVariable("QORV_IsCancelled", "TRUE", "worker"); };
    s.sleepMs = 200;
    slot.Start(Worker(s));
    TWaitResult r = slot.Wait();
    EXPECT_EQ(r.tail, c.tail) << c.what;
    EXPECT_EQ(GetVariable("ABORTEDONERROR"), c.abortedAfter) << c.what;
    EXPECT_EQ(g_rollbacks, c.rollbacks) << c.what;
    ASSERT_EQ(BoxCloser::Seen().size(), c.box ? 1u : 0u) << c.what;
    if (c.box) {
      EXPECT_EQ(BoxCloser::Seen()[0].substr(0, 18), "Setup cancelled | ") << c.what;
      EXPECT_NE(BoxCloser::Seen()[0].find("taskbar ERROR"), std::string::npos) << c.what;
    }
    EXPECT_EQ(GetVariable("PROGRESSMODE"), "") << c.what << ": restored after the box";
  }
  KillTimer(nullptr, closer);
  CancelRollback = nullptr;
  SetTaskbarButton(nullptr);
}

}  // namespace
