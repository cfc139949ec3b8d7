#include "base/Threads_w32.h"

#include <process.h>

#include <deque>

#include "base/Forms_w32.h"
#include "base/OSError_w32.h"

namespace {

DWORD g_mainThreadId = 0;
// Static initialisation runs on the thread that starts the process.
const DWORD g_mainThreadIdAtStart = MainThreadId();

// One queued call: lives on the stack of the thread that waits in Synchronize.
struct SyncRequest {
  const std::function<void()>* call;
  HANDLE done;
  std::exception_ptr error;
};

struct SyncQueue {
  CRITICAL_SECTION lock;
  HANDLE event;
  std::deque<SyncRequest*> pending;
  SyncQueue() {
    InitializeCriticalSection(&lock);
    event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  }
};

SyncQueue& Queue() {
  static SyncQueue q;  // first use decides; guarded by the compiler's thread-safe statics
  return q;
}
// Create the queue before any worker can race for it.
SyncQueue& g_queueAtStart = Queue();

}  // namespace

DWORD MainThreadId() {
  if (g_mainThreadId == 0) g_mainThreadId = GetCurrentThreadId();
  return g_mainThreadId;
}

bool IsMainThread() { return GetCurrentThreadId() == MainThreadId(); }

HANDLE SyncEvent() { return Queue().event; }

bool CheckSynchronize() {
  SyncQueue& q = Queue();
  bool ran = false;
  for (;;) {
    SyncRequest* r = nullptr;
    EnterCriticalSection(&q.lock);
    if (!q.pending.empty()) {
      r = q.pending.front();
      q.pending.pop_front();
    }
    LeaveCriticalSection(&q.lock);
    if (!r) return ran;
    ran = true;
    // Run outside the lock: the call may pump messages (a question box) and so come back here.
    try {
      (*r->call)();
    } catch (...) {
      // The error belongs to the worker that asked: Synchronize raises it again there.
      r->error = std::current_exception();
    }
    SetEvent(r->done);
  }
}

void TThread::Synchronize(TThread*, const std::function<void()>& call) {
  if (IsMainThread()) {
    call();
    return;
  }
  SyncRequest r{&call, CreateEventA(nullptr, TRUE, FALSE, nullptr), nullptr};
  if (!r.done) RaiseLastOSError("Synchronize: cannot create an event");
  SyncQueue& q = Queue();
  EnterCriticalSection(&q.lock);
  q.pending.push_back(&r);
  LeaveCriticalSection(&q.lock);
  SetEvent(q.event);
  // Wakes a modal loop of the main thread that knows nothing of the event; the application
  // window runs the call when it gets the message.
  if (HWND app = Application.Handle()) PostMessageA(app, WM_NULL, 0, 0);
  WaitForSingleObject(r.done, INFINITE);
  CloseHandle(r.done);
  if (r.error) std::rethrow_exception(r.error);
}

TThread::TThread() = default;

TThread::~TThread() {
  if (handle_) {
    if (!finished_ && GetCurrentThreadId() != threadId_) {
      Terminate();
      WaitFor();
    }
    CloseHandle(handle_);
  }
}

void TThread::Start() {
  if (handle_) throw EThread("thread already started");
  unsigned id = 0;
  // Suspended until the id is stored, so Execute sees ThreadID.
  uintptr_t h = _beginthreadex(nullptr, 0, &TThread::ThreadProc, this, CREATE_SUSPENDED, &id);
  if (!h) RaiseLastOSError("cannot create thread");
  handle_ = reinterpret_cast<HANDLE>(h);
  threadId_ = id;
  ResumeThread(handle_);
}

unsigned __stdcall TThread::ThreadProc(void* p) {
  auto* self = static_cast<TThread*>(p);
  try {
    self->Execute();
  } catch (...) {
    // Nothing may leave the thread function (the process would end); FatalException hands it on.
    self->fatal_ = std::current_exception();
  }
  unsigned rc = static_cast<unsigned>(self->ReturnValue);
  self->finished_ = true;
  return rc;
}

DWORD TThread::WaitFor() {
  if (!handle_) throw EThread("thread not started");
  if (GetCurrentThreadId() == threadId_) throw EThread("a thread cannot wait for itself");
  if (IsMainThread()) {
    WaitForThreadServing(handle_);
  } else {
    WaitForSingleObject(handle_, INFINITE);
  }
  DWORD code = 0;
  GetExitCodeThread(handle_, &code);
  return code;
}

void WaitForThreadServing(HANDLE thread) {
  HANDLE h[2] = {thread, SyncEvent()};
  for (;;) {
    CheckSynchronize();
    // Input already waiting counts too: a message sent before the wait began must not sleep.
    DWORD r = MsgWaitForMultipleObjectsEx(2, h, INFINITE, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
    if (r == WAIT_OBJECT_0) break;
    if (r == WAIT_FAILED) RaiseLastOSError("thread wait failed");
    if (r == WAIT_OBJECT_0 + 2) {
      // Delivers messages sent from other threads; posted ones stay queued.
      MSG m;
      PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
  }
  CheckSynchronize();
}

DWORD WaitForHandlesPumping(const HANDLE* handles, DWORD count, DWORD timeoutMs) {
  if (count >= MAXIMUM_WAIT_OBJECTS) return WAIT_FAILED;
  HANDLE h[MAXIMUM_WAIT_OBJECTS];
  for (DWORD i = 0; i < count; ++i) h[i] = handles[i];
  h[count] = SyncEvent();
  Application.Handle();
  const DWORD start = GetTickCount();
  for (;;) {
    Application.ProcessMessages();
    DWORD wait = INFINITE;
    if (timeoutMs != INFINITE) {
      DWORD spent = GetTickCount() - start;
      wait = spent >= timeoutMs ? 0 : timeoutMs - spent;
    }
    DWORD r = MsgWaitForMultipleObjectsEx(count + 1, h, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (r < WAIT_OBJECT_0 + count) return r;
    if (r == WAIT_TIMEOUT || r == WAIT_FAILED) return r;
  }
}

void PumpUntil(const std::function<bool()>& done) {
  while (!done()) Application.HandleMessage();
}
