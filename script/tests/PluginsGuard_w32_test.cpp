/*
 * Checks that RunGuarded passes on the result of a function that returns, and gives false and the
 * exception code for one that faults or raises. The small functions ahead of the tests are the
 * guarded calls, each with its own way to end. The tests also look at the thread's chain of
 * exception handlers, which must have the same head after a guarded call as before it.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include "script/PluginsGuard_w32.h"

namespace {

// On 32-bit Windows, fs:0 holds the head of the thread's handler chain. A guard that left its
// frame linked would show up as a different head.
void* ChainHead() {
  void* head;
  asm volatile("movl %%fs:0, %0" : "=r"(head));
  return head;
}

// Being volatile, the pointer and the zero are read at run time, so the compiler cannot work out
// the faults beforehand and drop them.
int* volatile g_null = nullptr;
volatile int g_zero = 0;

int32_t Returns(void* arg) { return *static_cast<int32_t*>(arg); }
int32_t WritesNull(void*) {
  *g_null = 7;
  return 0;
}
int32_t ReadsNull(void*) { return *g_null; }
int32_t DividesByZero(void*) { return 100 / g_zero; }
int32_t Raises(void* arg) {
  RaiseException(*static_cast<DWORD*>(arg), 0, 0, nullptr);
  return 0;
}
// After a non-continuable exception, execution cannot resume behind the raise, so the guard has to
// abandon the call.
int32_t RaisesNoncontinuable(void* arg) {
  const ULONG_PTR args[3] = {0x19930520, 0, 0};
  RaiseException(*static_cast<DWORD*>(arg), EXCEPTION_NONCONTINUABLE, 3, args);
  return 0;
}
// Reading room after the inner call keeps every level's frame on the stack, so the fault happens
// with all the outer levels still open.
__attribute__((noinline)) int32_t Recurse(int depth) {
  volatile char room[256];
  room[0] = char(depth);
  if (depth == 0) return *g_null + room[0];
  return Recurse(depth - 1) + room[0];
}
int32_t FaultsDeep(void*) { return Recurse(50); }

TEST(PluginsGuard, ExceptionsEndTheCallAndTheCallerGoesOn) {
  const struct {
    const char* what;
    TGuardedCall call;
    DWORD arg;
    bool returns;
    DWORD code;  // the exception's, when it does not return
  } cases[] = {
      {"a call that returns", &Returns, 42, true, 0},
      {"a write through null", &WritesNull, 0, false, EXCEPTION_ACCESS_VIOLATION},
      {"a read through null", &ReadsNull, 0, false, EXCEPTION_ACCESS_VIOLATION},
      {"an integer division by zero", &DividesByZero, 0, false, EXCEPTION_INT_DIVIDE_BY_ZERO},
      {"a raised exception", &Raises, 0xE0C0FFEE, false, 0xE0C0FFEE},
      {"a non-continuable C++ throw", &RaisesNoncontinuable, 0xE06D7363, false, 0xE06D7363},
      {"a fault fifty frames deep", &FaultsDeep, 0, false, EXCEPTION_ACCESS_VIOLATION},
  };
  // Values the caller holds across the call must survive the jump back.
  int survivors = 0;
  for (const auto& c : cases) {
    void* head = ChainHead();
    DWORD arg = c.arg;
    // No case returns -5, so an untouched result can be told from a written one.
    int32_t result = -5;
    uint32_t code = 0;
    const bool returned = RunGuarded(c.call, &arg, result, code);
    EXPECT_EQ(returned, c.returns) << c.what;
    if (c.returns) {
      EXPECT_EQ(result, int32_t(c.arg)) << c.what;
    } else {
      EXPECT_EQ(code, c.code) << c.what;
      EXPECT_EQ(result, -5) << c.what << ": no result from a call that did not return";
    }
    EXPECT_EQ(ChainHead(), head) << c.what << ": the handler chain is as before";
    ++survivors;
  }
  EXPECT_EQ(survivors, int(std::size(cases)));
}

// Returns 11 if the inner guard caught the access violation, 10 if it caught some other code, and
// 1 if the write went through.
int32_t GuardsItsOwnFault(void*) {
  int32_t result = 0;
  uint32_t code = 0;
  if (RunGuarded(&WritesNull, nullptr, result, code)) return 1;
  return code == EXCEPTION_ACCESS_VIOLATION ? 11 : 10;
}

// The inner guard's frame is linked last and is therefore asked first. To the outer guard the call
// simply returns.
TEST(PluginsGuard, TheCalleesOwnHandlerComesFirst) {
  int32_t result = 0;
  uint32_t code = 0;
  ASSERT_TRUE(RunGuarded(&GuardsItsOwnFault, nullptr, result, code));
  EXPECT_EQ(result, 11);
}

// A frame of the callee's that only counts the calls it gets, as a cleanup handler would.
struct TCountingFrame {
  // The system itself walks these two words, so the link must come first and the handler second.
  TCountingFrame* next;
  void* handler;
};
int g_searches = 0, g_unwinds = 0;

// The system calls a handler once to ask whether it takes the exception, and again with an
// unwinding flag when an outer frame has taken it. Declining lets the search go on to the guard.
EXCEPTION_DISPOSITION __cdecl CountCalls(EXCEPTION_RECORD* record, void*, CONTEXT*, void*) {
  if (record->ExceptionFlags & EXCEPTION_UNWINDING) ++g_unwinds;
  else ++g_searches;
  return ExceptionContinueSearch;
}

int32_t FaultsUnderACleanupFrame(void*) {
  TCountingFrame frame{static_cast<TCountingFrame*>(ChainHead()),
                       reinterpret_cast<void*>(&CountCalls)};
  // Links the frame by hand; the memory clobber makes the compiler store its fields before the
  // fault can use them.
  asm volatile("movl %0, %%fs:0" : : "r"(&frame) : "memory");
  *g_null = 1;
  asm volatile("movl %0, %%fs:0" : : "r"(frame.next) : "memory");
  return 0;
}

TEST(PluginsGuard, TheCalleesCleanupRunsBeforeTheCallIsAbandoned) {
  g_searches = g_unwinds = 0;
  int32_t result = 0;
  uint32_t code = 0;
  void* head = ChainHead();
  EXPECT_FALSE(RunGuarded(&FaultsUnderACleanupFrame, nullptr, result, code));
  EXPECT_EQ(code, uint32_t(EXCEPTION_ACCESS_VIOLATION));
  EXPECT_EQ(g_searches, 1) << "asked once whether it handles the fault";
  // Leaving the call by a bare jump, without unwinding, would keep this at 0.
  EXPECT_EQ(g_unwinds, 1) << "called once to clean up";
  EXPECT_EQ(ChainHead(), head);
}

// The plug-in worker's case: many faults on one thread leave it sound (no stack or chain lost).
TEST(PluginsGuard, ManyFaultsOnAWorkerThread) {
  int caught = 0, returned = 0;
  bool chainKept = true;
  std::thread worker([&] {
    void* head = ChainHead();
    // Even turns fault at once, odd turns fifty calls down, and a good call follows each fault, so
    // both counts should reach 500.
    for (int i = 0; i < 500; ++i) {
      int32_t result = 0;
      uint32_t code = 0;
      DWORD value = DWORD(i);
      if (!RunGuarded(i % 2 ? &FaultsDeep : &WritesNull, nullptr, result, code)) ++caught;
      if (RunGuarded(&Returns, &value, result, code) && result == i) ++returned;
      chainKept = chainKept && ChainHead() == head;
    }
  });
  // The worker writes plain variables, so they may be read only after the join.
  worker.join();
  EXPECT_EQ(caught, 500);
  EXPECT_EQ(returned, 500);
  EXPECT_TRUE(chainKept);
}

}  // namespace
