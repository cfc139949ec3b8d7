// Worker threads and calls synchronised onto the main thread.
//
// A worker hands a call to the main thread with Synchronize and blocks until the main thread
// has run it. The main thread runs such calls wherever it waits: in the application's message
// handling (Forms_w32.h), in TThread::WaitFor and in the waits below. A queued call also posts
// WM_NULL to the hidden application window, so a modal loop that is not ours (a message box, a
// dialog) runs it too.
#pragma once

#include <windows.h>

#include <atomic>
#include <exception>
#include <functional>

#include "base/SysUtils.h"

// A thread used the wrong way round (started twice, waited for before it started, by itself).
ENGINE_DECLARE_EXCEPTION(EThread, Exception);

// The thread that started the process (taken during static initialisation).
DWORD MainThreadId();
bool IsMainThread();

class TThread {
 public:
  TThread();
  // Stops and waits for a thread that still runs (asks it to terminate first). Worker objects
  // of the engine are never freed, so this matters only for short-lived threads; a derived class
  // whose Execute uses its own members must Terminate and WaitFor in its own destructor.
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // The object never starts itself: a base constructor cannot safely start a thread that calls
  // the derived Execute. Call Start once the object is filled (a derived constructor may call it
  // last). Resume is the same call, for threads that are created, filled and then resumed.
  void Start();
  void Resume() { Start(); }

  // Cooperative stop request: Execute polls Terminated.
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }

  // Waits until Execute has returned and gives ReturnValue. On the main thread the wait still
  // runs synchronised calls and messages sent from other threads (nothing posted is handled), so
  // a worker blocked in Synchronize or in SendMessage cannot deadlock it.
  DWORD WaitFor();

  bool Started() const { return handle_ != nullptr; }
  bool Finished() const { return finished_; }
  HANDLE Handle() const { return handle_; }
  DWORD ThreadID() const { return threadId_; }

  // An exception that escaped Execute (the thread ends normally otherwise).
  std::exception_ptr FatalException() const { return fatal_; }

  // Runs call on the main thread and returns when it has run; an exception it throws is
  // rethrown here. On the main thread the call runs at once.
  void Synchronize(const std::function<void()>& call) { Synchronize(this, call); }
  static void Synchronize(TThread* caller, const std::function<void()>& call);

  int ReturnValue = 0;

 protected:
  virtual void Execute() = 0;

 private:
  static unsigned __stdcall ThreadProc(void* self);

  HANDLE handle_ = nullptr;
  DWORD threadId_ = 0;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::exception_ptr fatal_;
};

// Runs every synchronised call that is waiting; true when at least one ran. Main thread only.
bool CheckSynchronize();

// Auto-reset event set whenever a synchronised call is queued; waits on the main thread watch it.
HANDLE SyncEvent();

// Waits, on the main thread, until the thread has ended, running synchronised calls and
// delivering messages sent from other threads meanwhile; posted messages stay queued.
void WaitForThreadServing(HANDLE thread);

// Waits, on the main thread, until one of the handles is signalled, dispatching every window
// message and running synchronised calls meanwhile. Returns the index of the signalled handle
// (WAIT_OBJECT_0 + i), WAIT_TIMEOUT or WAIT_FAILED. At most MAXIMUM_WAIT_OBJECTS - 1 handles.
DWORD WaitForHandlesPumping(const HANDLE* handles, DWORD count, DWORD timeoutMs = INFINITE);

// The waiting loop in its plainest form: while done() is false, handles messages
// (Application.HandleMessage, blocking while nothing happens). Main thread only.
void PumpUntil(const std::function<bool()>& done);
