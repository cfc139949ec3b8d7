// Threads, synchronised calls and the main thread's waits. A deadlock here would hang the whole
// test run, so every test runs under a guard that ends the process with a message instead.
#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Forms_w32.h"
#include "base/SyncObjs.h"
#include "base/Threads_w32.h"
#include "tests/support/HangGuard_w32.h"

namespace {

class ThreadsTest : public testing::Test {
 protected:
  HangGuard guard_{60000, 99};
};

// A thread whose body is a lambda.
class TLambdaThread : public TThread {
 public:
  explicit TLambdaThread(std::function<void(TLambdaThread&)> body) : body_(std::move(body)) {}
  ~TLambdaThread() override {
    if (Started()) {  // before body_ goes away
      Terminate();
      WaitFor();
    }
  }
  using TThread::ReturnValue;

 protected:
  void Execute() override { body_(*this); }

 private:
  std::function<void(TLambdaThread&)> body_;
};

// A main-thread window that records which thread ran its WM_APP handler.
std::atomic<DWORD> g_handlerThread{0};
std::atomic<bool> g_handlerRan{false};

LRESULT CALLBACK RecordingProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_APP) {
    g_handlerThread = GetCurrentThreadId();
    g_handlerRan = true;
    return 42;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

HWND MakeRecordingWindow() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = RecordingProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "ThreadsTestRecorder";
  RegisterClassA(&wc);
  g_handlerThread = 0;
  g_handlerRan = false;
  return CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                         wc.hInstance, nullptr);
}

// This process's top-level windows of a class and title (other test programs share the display).
struct OwnWindowSearch {
  std::string cls, title;
  std::vector<HWND> found;
};

BOOL CALLBACK MatchOwnWindow(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<OwnWindowSearch*>(p);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  char c[64] = {0}, t[256] = {0};
  GetClassNameA(w, c, sizeof c);
  GetWindowTextA(w, t, sizeof t);
  if (pid == GetCurrentProcessId() && s->cls == c && s->title == t) s->found.push_back(w);
  return TRUE;
}

std::vector<HWND> OwnWindows(const char* cls, const std::string& title) {
  OwnWindowSearch search{cls, title, {}};
  EnumWindows(MatchOwnWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

TEST_F(ThreadsTest, ApplicationWindowIsHiddenAndNamedAfterTheProgram) {
  HWND app = Application.Handle();
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(OwnWindows("TApplication", ApplicationTitle()), std::vector<HWND>{app});
  EXPECT_EQ(ApplicationTitle(), "base_tests");
  EXPECT_FALSE(IsWindowVisible(app));
  EXPECT_EQ(GetWindowThreadProcessId(app, nullptr), MainThreadId());
  EXPECT_EQ(MainThreadId(), GetCurrentThreadId());
}

// The worker pattern: results written, done flag set through a synchronised call, then blocking
// sends to the application window and to a window of the main thread. The main thread waits
// either by handling messages until the done flag is set, or (silent mode) for the thread.
struct WaitCase {
  const char* name;
  bool silent;
};

class WorkerPatternTest : public ThreadsTest, public testing::WithParamInterface<WaitCase> {};

TEST_P(WorkerPatternTest, SynchronisedCallRunsOnTheMainThreadAndNothingDeadlocks) {
  HWND wnd = MakeRecordingWindow();
  ASSERT_NE(wnd, nullptr);
  Application.Handle();
  bool done = false;  // written only on the main thread, as the engine's done flags are
  DWORD syncThread = 0;
  DWORD workerId = 0;
  bool ranBeforeReturn = false;
  LRESULT sendResult = 0;
  TLambdaThread t([&](TLambdaThread& self) {
    workerId = GetCurrentThreadId();
    self.Synchronize([&] {
      syncThread = GetCurrentThreadId();
      done = true;
    });
    ranBeforeReturn = syncThread != 0;
    SendMessageA(Application.Handle(), WM_NULL, 0, 0);
    sendResult = SendMessageA(wnd, WM_APP, 0, 0);
    self.ReturnValue = 5;
  });
  t.Start();
  if (GetParam().silent) {
    EXPECT_EQ(t.WaitFor(), 5u);
    EXPECT_TRUE(done);
  } else {
    PumpUntil([&] { return done; });
    EXPECT_EQ(t.WaitFor(), 5u);
  }
  EXPECT_EQ(syncThread, GetCurrentThreadId());
  EXPECT_NE(syncThread, workerId);
  EXPECT_TRUE(ranBeforeReturn) << "Synchronize returned before the call ran";
  EXPECT_EQ(g_handlerThread, GetCurrentThreadId());
  EXPECT_EQ(sendResult, 42);
  EXPECT_TRUE(t.Finished());
  DestroyWindow(wnd);
}

INSTANTIATE_TEST_SUITE_P(Waits, WorkerPatternTest,
                         testing::Values(WaitCase{"HandleMessage", false}, WaitCase{"Silent", true}),
                         [](const testing::TestParamInfo<WaitCase>& i) { return i.param.name; });

TEST_F(ThreadsTest, MessageSentFromAWorkerEndsTheMessageWait) {
  // The handler of a sent message sets the loop's condition; HandleMessage must return after
  // delivering it, although no posted message arrived.
  HWND wnd = MakeRecordingWindow();
  Application.Handle();
  for (int round = 0; round < 20; ++round) {
    g_handlerRan = false;
    TLambdaThread t([&](TLambdaThread&) { SendMessageA(wnd, WM_APP, 0, 0); });
    t.Start();
    PumpUntil([] { return g_handlerRan.load(); });
    t.WaitFor();
    EXPECT_EQ(g_handlerThread, GetCurrentThreadId());
  }
  DestroyWindow(wnd);
}

TEST_F(ThreadsTest, WorkerThatFinishesBeforeTheFirstPassEndsTheLoopAfterOnePass) {
  Application.Handle();
  bool done = false;
  HANDLE queued = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  TLambdaThread t([&](TLambdaThread& self) {
    SetEvent(queued);  // the call is queued right after this
    self.Synchronize([&] { done = true; });
  });
  t.Start();
  WaitForSingleObject(queued, INFINITE);
  int passes = 0;
  do {
    Application.HandleMessage();
    ++passes;
  } while (!done);
  EXPECT_EQ(passes, 1);
  t.WaitFor();
  CloseHandle(queued);
}

TEST_F(ThreadsTest, SynchronisedCallRunsInsideAModalLoopThatIsNotOurs) {
  // A message box or dialog runs its own GetMessage loop; the call reaches it through the
  // message posted to the application window.
  Application.Handle();
  bool ran = false;
  DWORD ranOn = 0;
  TLambdaThread t([&](TLambdaThread& self) {
    self.Synchronize([&] {
      ran = true;
      ranOn = GetCurrentThreadId();
    });
  });
  t.Start();
  MSG m;
  while (!ran && GetMessageA(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  EXPECT_TRUE(ran);
  EXPECT_EQ(ranOn, GetCurrentThreadId());
  t.WaitFor();
}

TEST_F(ThreadsTest, ExceptionOfASynchronisedCallReachesTheWorker) {
  std::string seen;
  TLambdaThread t([&](TLambdaThread& self) {
    try {
      self.Synchronize([] { throw std::runtime_error("question failed"); });
    } catch (const std::runtime_error& e) {
      seen = e.what();
    }
  });
  t.Start();
  t.WaitFor();
  EXPECT_EQ(seen, "question failed");
  EXPECT_FALSE(t.FatalException());
}

TEST_F(ThreadsTest, SynchronizeOnTheMainThreadRunsAtOnce) {
  bool ran = false;
  TThread::Synchronize(nullptr, [&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST_F(ThreadsTest, TerminateIsSeenByTheRunningWorker) {
  HANDLE running = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  TLambdaThread t([&](TLambdaThread& self) {
    SetEvent(running);
    while (!self.Terminated()) SwitchToThread();
    self.ReturnValue = 7;
  });
  EXPECT_FALSE(t.Terminated());
  t.Start();
  WaitForSingleObject(running, INFINITE);
  EXPECT_FALSE(t.Finished());
  t.Terminate();
  EXPECT_TRUE(t.Terminated());
  EXPECT_EQ(t.WaitFor(), 7u);
  EXPECT_NE(t.ThreadID(), 0u);
  CloseHandle(running);
}

TEST_F(ThreadsTest, ExceptionEscapingExecuteIsKeptAndTheThreadEnds) {
  TLambdaThread t([](TLambdaThread&) { throw std::runtime_error("worker failed"); });
  t.Start();
  t.WaitFor();
  ASSERT_TRUE(t.FatalException());
  try {
    std::rethrow_exception(t.FatalException());
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "worker failed");
  }
}

TEST_F(ThreadsTest, LockHeldByTheMainThreadBlocksAWorkerUntilReleased) {
  // The variable store's lock as workers meet it: held on the main thread while a worker
  // reports progress.
  TCriticalSection cs;
  cs.Enter();
  HANDLE tried = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  bool gotItWhileHeld = true;
  bool gotItLater = false;
  TLambdaThread t([&](TLambdaThread&) {
    gotItWhileHeld = cs.TryEnter();
    if (gotItWhileHeld) cs.Leave();
    SetEvent(tried);
    TLockGuard g(cs);  // blocks until the main thread leaves
    gotItLater = true;
  });
  t.Start();
  WaitForSingleObject(tried, INFINITE);
  EXPECT_FALSE(gotItWhileHeld);
  EXPECT_FALSE(gotItLater);
  cs.Leave();
  t.WaitFor();
  EXPECT_TRUE(gotItLater);
  CloseHandle(tried);
}

TEST_F(ThreadsTest, WaitForHandlesPumpingServesCallsUntilTheHandleIsSignalled) {
  Application.Handle();
  HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD ranOn = 0;
  TLambdaThread t([&](TLambdaThread& self) {
    self.Synchronize([&] { ranOn = GetCurrentThreadId(); });
    SetEvent(ev);
  });
  t.Start();
  HANDLE other = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE hs[2] = {other, ev};
  EXPECT_EQ(WaitForHandlesPumping(hs, 2), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(ranOn, GetCurrentThreadId());
  EXPECT_EQ(WaitForHandlesPumping(hs, 1, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  t.WaitFor();
  CloseHandle(ev);
  CloseHandle(other);
}

TEST_F(ThreadsTest, OnMessageSeesPostedMessagesAndCanSwallowThem) {
  HWND wnd = MakeRecordingWindow();
  int seen = 0;
  Application.OnMessage = [&](MSG& m, bool& handled) {
    if (m.hwnd == wnd && m.message == WM_APP) {
      ++seen;
      handled = m.wParam == 1;
    }
  };
  PostMessageA(wnd, WM_APP, 1, 0);
  Application.ProcessMessages();
  EXPECT_EQ(seen, 1);
  EXPECT_FALSE(g_handlerRan) << "a swallowed message was dispatched";
  PostMessageA(wnd, WM_APP, 0, 0);
  Application.ProcessMessages();
  EXPECT_EQ(seen, 2);
  EXPECT_TRUE(g_handlerRan);
  Application.OnMessage = nullptr;
  DestroyWindow(wnd);
}

}  // namespace
