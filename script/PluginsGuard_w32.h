// A call into foreign code (a plug-in DLL) under a frame-based exception handler of our own,
// registered just below the callee's frames: an exception the callee does not handle itself
// (an access violation, an exception it raises, the Windows compiler's C++ throw) ends the call
// there instead of the thread and the process. The callee's own handlers still come first, and
// its unwind handlers run before the call is abandoned. A throw of a g++-built DLL raises no
// such exception: its own runtime ends the process before any frame of ours is asked.
#pragma once

#include <cstdint>

using TGuardedCall = int32_t (*)(void* arg);

// True with the callee's result when it returned; false with the exception's code when an
// exception ended it. Only 32-bit x86 Windows: the handler chain lives at fs:[0].
bool RunGuarded(TGuardedCall call, void* arg, int32_t& result, uint32_t& exceptionCode);
