#include "dialogs/Workers_w32.h"

#include "base/Forms_w32.h"
#include "core/EngineMessages.h"
#include "core/OsFunctions_w32.h"
#include "core/VariableManager.h"
#include "dialogs/ImageListPool_w32.h"
#include "dialogs/Progress.h"
#include "dialogs/uDlgAPI.h"

const TWorkerKind kRunAppWorker{"traTimer", TWatchdogRule::FirstTick, true,
                                "Cancel at Run-Program Time"};
const TWorkerKind kRunAsWorker{"traxTimer", TWatchdogRule::FirstTick, true,
                               "Cancel at Run-As Time"};
const TWorkerKind kDirectExtractWorker{"tdemTimer", TWatchdogRule::Heartbeat, false,
                                       "Cancel at Extract-7Zip Time"};
const TWorkerKind kFindFilesWorker{"tfafTimer", TWatchdogRule::Heartbeat, false,
                                   "Cancel at Find-Files Time"};
// The plug-in's starter runs the cancel tail itself, after the plug-in's answer has replaced
// the variable store.
const TWorkerKind kPluginWorker{"plugTimer", TWatchdogRule::Heartbeat, false, nullptr};
const TWorkerKind kGrabMediaWorker{"thyTimer", TWatchdogRule::Heartbeat, false, nullptr};
const TWorkerKind kExtractMediaWorker{"thxTimer", TWatchdogRule::Heartbeat, false, nullptr};
const TWorkerKind kCopyMediaWorker{"thzTimer", TWatchdogRule::Heartbeat, false, nullptr};
const TWorkerKind kNativeWorker{"spoolTimer", TWatchdogRule::Heartbeat, false,
                                "Cancel at Native Engine Time"};

void (*CancelRollback)() = nullptr;

// Shared by the slot and every worker it started, so a leaked worker's late signal finds it
// even when the slot itself is gone. Main thread only.
struct TWorkerSlotState {
  uint32_t generation = 0;
  bool done = true;
  bool givenUp = false;
  bool signalled = false;
};

void TWorkerThread::Execute() {
  try {
    Work();
  } catch (...) {
    error_ = std::current_exception();
  }
  std::shared_ptr<TWorkerSlotState> slot = slot_;
  const uint32_t generation = generation_;
  try {
    Synchronize([this, slot, generation] {
      // A given-up start, or one the slot has moved past: its results must not arrive.
      if (!slot || slot->generation != generation || slot->done) return;
      try {
        SignalDone();
      } catch (...) {
        if (!error_) error_ = std::current_exception();
      }
      slot->signalled = true;
      slot->done = true;
    });
  } catch (...) {
    // The loop also ends on the thread's end; nothing may leave a thread function.
  }
  // Wakes the waiting loop's message wait; there is no handler of its own.
  if (ProgressWindow && IsWindow(ProgressWindow)) SendMessageA(ProgressWindow, WM_NULL, 0, 0);
  if (HWND app = Application.Handle()) SendMessageA(app, WM_NULL, 0, 0);
}

TWorkerSlot::TWorkerSlot(const TWorkerKind& kind)
    : kind_(kind), state_(std::make_shared<TWorkerSlotState>()) {}

TWorkerSlot::~TWorkerSlot() {
  if (current_ && current_->Finished()) delete current_;
  // A worker that may still run stays allocated: freeing it would wait for it or pull its
  // object away under it.
}

bool TWorkerSlot::Done() const { return state_->done; }
uint32_t TWorkerSlot::Generation() const { return state_->generation; }

void TWorkerSlot::Start(std::unique_ptr<TWorkerThread> worker) {
  if (current_ && current_->Finished()) delete current_;
  current_ = nullptr;
  ++state_->generation;
  state_->done = false;
  state_->givenUp = false;
  state_->signalled = false;
  worker->slot_ = state_;
  worker->generation_ = state_->generation;
  WorkerBusy = true;
  current_ = worker.release();
  try {
    current_->Start();
  } catch (...) {
    state_->done = true;
    WorkerBusy = false;
    throw;
  }
}

void TWorkerSlot::WatchdogTick() {
  ui::win::TTimer* timer = SharedPieces().Watchdog(kind_.watchdog);
  if (timer) timer->SetEnabled(false);
  if (state_->done) return;
  if (kind_.rule == TWatchdogRule::Heartbeat && TakeHeartbeat()) {
    if (timer) timer->SetEnabled(true);  // reported since the last look: another interval
    return;
  }
  state_->givenUp = true;
  state_->done = true;
}

TWaitResult TWorkerSlot::Wait(const char* cancelSource) {
  TWaitResult result{TWorkerEnd::Ended, TCancelTail::None};
  TWorkerThread* worker = current_;
  ui::win::TTimer* timer = SharedPieces().Watchdog(kind_.watchdog);
  if (timer) timer->OnTimer = [this](ui::win::TTimer*) { WatchdogTick(); };
  bool armed = false;
  try {
    while (worker) {
      if (kind_.forwardsScriptProgress) {
        // The script's own progress stays visible while the program runs; a value that is
        // not a number shows as 0 rather than abandon a running worker.
        ReportProgress(GetVariable("PROGRESSTEXT"), StrToInt64Def(GetVariable("PROGRESS"), 0),
                       100, 0);
      }
      WaitOrPump(worker->Handle(), SilentMode);
      if (CancelRequested()) {
        if (!armed) {
          // The watchdog's first look starts from the heartbeat as it stands now; later
          // passes leave it to the ticks, or a worker that reports would be given up.
          if (kind_.rule == TWatchdogRule::Heartbeat) CopyHeartbeat();
          armed = true;
        }
        worker->Terminate();
        if (timer) timer->SetEnabled(true);  // an enabled timer keeps running as it is
        worker->CancelRequested();
      }
      if (state_->done) break;
      if (WaitForSingleObject(worker->Handle(), 0) == WAIT_OBJECT_0) {
        state_->done = true;  // ended without its signal
        break;
      }
    }
  } catch (...) {
    if (timer) timer->SetEnabled(false);
    WorkerBusy = false;
    throw;
  }
  if (timer) timer->SetEnabled(false);
  result.end = state_->signalled ? TWorkerEnd::Signalled
               : state_->givenUp ? TWorkerEnd::GivenUp
                                 : TWorkerEnd::Ended;
  const char* source = cancelSource ? cancelSource : kind_.cancelSource;
  try {
    if (source && CancelRequested()) result.tail = StandardCancelTail(source);
  } catch (...) {
    WorkerBusy = false;
    throw;
  }
  WorkerBusy = false;
  return result;
}

TCancelTail StandardCancelTail(const AnsiString& source) {
  if (!TextToBool(GetVariable("ABORTEDONERROR")) && !SilentMode) {
    SetTaskbarProgressState(true, true, false);
    MessageBoxA(reinterpret_cast<HWND>(ParentWindow), EngineMessage(116).c_str(),
                GetWizardTitle().c_str(), MB_OK | MB_ICONERROR);
    SetTaskbarProgressState(false, false, false);
  }
  if (TextToBool(GetVariable("ABORTONERROR"))) {
    if (CancelRollback) CancelRollback();
    return TCancelTail::Leave;
  }
  SetVariableChecked("ABORTEDONERROR", "TRUE", source);
  return TCancelTail::GoOn;
}
