// g++ has no __try/__except, so the frame is registered by hand: a record on this function's
// stack frame at the head of the thread's chain (fs:[0]) while the callee runs. The handler
// unwinds the frames above it (the callee's cleanup runs) and jumps back into RunGuarded.
#include "script/PluginsGuard_w32.h"

#include <windows.h>

#if !defined(__i386__)
#error "frame-based exception registration exists on 32-bit x86 only"
#endif

namespace {

using THandler = EXCEPTION_DISPOSITION(__cdecl*)(EXCEPTION_RECORD*, void*, CONTEXT*, void*);

// The system walks the chain by these first two fields; the rest is ours.
struct TGuardFrame {
  TGuardFrame* next;
  THandler handler;
  void* resume[5];  // __builtin_setjmp's buffer
  DWORD code;
};

TGuardFrame* ChainHead() {
  TGuardFrame* head;
  asm volatile("movl %%fs:0, %0" : "=r"(head));
  return head;
}

void SetChainHead(TGuardFrame* head) { asm volatile("movl %0, %%fs:0" : : "r"(head) : "memory"); }

// x86 RtlUnwind is not bound to keep EBX, ESI and EDI (the C runtime's own unwind helper saves
// them around it too), so they are saved here.
__attribute__((noinline)) void UnwindTo(void* frame, EXCEPTION_RECORD* record) {
  void* unwind = reinterpret_cast<void*>(&RtlUnwind);
  asm volatile(
      "pushl %%ebx\n\t"
      "pushl %%esi\n\t"
      "pushl %%edi\n\t"
      "pushl %%ebp\n\t"
      "pushl $0\n\t"   // return value
      "pushl %1\n\t"   // exception record
      "pushl $0\n\t"   // target address: RtlUnwind returns here
      "pushl %0\n\t"   // target frame: unwinding stops below it
      "call *%2\n\t"   // stdcall: pops its four arguments
      "popl %%ebp\n\t"
      "popl %%edi\n\t"
      "popl %%esi\n\t"
      "popl %%ebx"
      :
      : "r"(frame), "r"(record), "r"(unwind)
      : "eax", "ecx", "edx", "memory", "cc");
}

EXCEPTION_DISPOSITION __cdecl CatchAtGuard(EXCEPTION_RECORD* record, void* frame, CONTEXT*,
                                           void*) {
  // The unwind calls of this frame (its own RtlUnwind, or an outer handler's) need nothing.
  if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
    return ExceptionContinueSearch;
  TGuardFrame* guard = static_cast<TGuardFrame*>(frame);
  guard->code = record->ExceptionCode;
  UnwindTo(frame, record);
  __builtin_longjmp(guard->resume, 1);
}

}  // namespace

__attribute__((noinline)) bool RunGuarded(TGuardedCall call, void* arg, int32_t& result,
                                          uint32_t& exceptionCode) {
  TGuardFrame guard;
  guard.handler = &CatchAtGuard;
  guard.code = 0;
  guard.next = ChainHead();
  if (__builtin_setjmp(guard.resume) == 0) {
    SetChainHead(&guard);
    const int32_t value = call(arg);
    SetChainHead(guard.next);
    result = value;
    return true;
  }
  // Back from the handler, which wrote through the frame's address: read it from memory. The
  // unwind left this record at the head of the chain.
  const volatile TGuardFrame& landed = guard;
  SetChainHead(landed.next);
  exceptionCode = landed.code;
  return false;
}
