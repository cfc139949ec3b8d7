// The worker-thread pattern, once for every long step (programs, archives, file search,
// plug-ins, media, the native engine).
//
// A starter fills a new worker object with its inputs (one object per start: nothing is shared
// between starts), hands it to the slot of its kind and waits. The worker does its work on its
// own thread, then hands its end to the main thread through a synchronised call and wakes the
// waiting loop with a sent WM_NULL. The loop pumps messages (in silent mode it only waits for the
// thread, serving synchronised calls and sent messages), polls the cancel request and, after a
// cancel, arms the kind's watchdog, which gives up a worker that no longer reports.
//
// A given-up worker is never stopped (it may hold the variable store's lock): it is left to
// finish on its own, its object is never freed, and its late done signal is ignored, since the
// signal carries the generation of its start and the slot has moved on.
#pragma once

#include <windows.h>

#include <cstdint>
#include <exception>
#include <memory>

#include "base/SysUtils.h"
#include "base/Threads_w32.h"

enum class TWatchdogRule {
  Heartbeat,  // gives up at the first tick that finds no report since the previous look
  FirstTick,  // gives up at the first tick (run-program workers never report)
};

struct TWorkerKind {
  const char* watchdog;  // timer name on the shared-pieces form
  TWatchdogRule rule;
  bool forwardsScriptProgress;  // the wait re-publishes PROGRESS and PROGRESSTEXT each pass
  const char* cancelSource;     // source text of the standard cancel tail; null: no tail here
};

extern const TWorkerKind kRunAppWorker, kRunAsWorker, kDirectExtractWorker, kFindFilesWorker,
    kPluginWorker, kGrabMediaWorker, kExtractMediaWorker, kCopyMediaWorker, kNativeWorker;

struct TWorkerSlotState;

class TWorkerThread : public TThread {
 public:
  // The window of the dialog shown when the step started, woken at the end before the
  // application window (workers that have a progress window; the starter sets it).
  HWND ProgressWindow = nullptr;

  // What Work raised (null when it returned). Read on the main thread after the end.
  std::exception_ptr WorkError() const { return error_; }

 protected:
  // The work, on the worker thread. Write results into this object; a raise ends the work and
  // still signals done.
  virtual void Work() = 0;
  // On the main thread, inside the waiting loop, only while this start is the slot's current
  // one and not given up: the place to hand results over.
  virtual void SignalDone() {}
  // On the main thread, at every pass of the waiting loop while the cancel request stands.
  virtual void CancelRequested() {}

 private:
  friend class TWorkerSlot;
  void Execute() final;
  std::shared_ptr<TWorkerSlotState> slot_;
  uint32_t generation_ = 0;
  std::exception_ptr error_;
};

enum class TWorkerEnd {
  Signalled,  // the worker's done signal ran: its results are complete
  GivenUp,    // the watchdog gave it up: it may still run, read nothing from it
  Ended,      // the thread ended without its signal
};

enum class TCancelTail {
  None,   // no cancel request, or no tail for this kind
  GoOn,   // the box was shown (unless silent), ABORTEDONERROR is "TRUE": write the result
  Leave,  // ABORTONERROR: leave the statement loop, write no result
};

struct TWaitResult {
  TWorkerEnd end;
  TCancelTail tail;
};

// The block of one kind of worker: the current worker, its done flag and its generation.
class TWorkerSlot {
 public:
  explicit TWorkerSlot(const TWorkerKind& kind);
  ~TWorkerSlot();
  TWorkerSlot(const TWorkerSlot&) = delete;
  TWorkerSlot& operator=(const TWorkerSlot&) = delete;

  // Takes the filled worker, clears the done flag, sets WorkerBusy and starts the thread. The
  // previous worker of this slot is freed when its thread has ended, and leaked otherwise.
  void Start(std::unique_ptr<TWorkerThread> worker);

  // The waiting loop, then the watchdog off, the standard cancel tail (with cancelSource, or the
  // kind's source when null) and WorkerBusy cleared. Main thread.
  TWaitResult Wait(const char* cancelSource = nullptr);

  // The current start's worker (results readable after TWorkerEnd::Signalled or Ended).
  TWorkerThread* Current() const { return current_; }
  bool Done() const;
  uint32_t Generation() const;

  // The watchdog's tick (its timer's handler while this slot waits).
  void WatchdogTick();

 private:
  const TWorkerKind& kind_;
  std::shared_ptr<TWorkerSlotState> state_;
  TWorkerThread* current_ = nullptr;
};

// The standard tail after a cancelled wait: the "Setup cancelled" box (not in silent mode, not
// when ABORTEDONERROR is already "TRUE"), then ABORTONERROR decides. Main thread.
TCancelTail StandardCancelTail(const AnsiString& source);

// The native engine's rollback, run by the tail before leaving (set by the native engine).
extern void (*CancelRollback)();
