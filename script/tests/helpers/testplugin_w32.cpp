// A plug-in DLL for the plug-in tests. Its parameter text picks the behaviour:
//   set        answers the variables with PLUGGED=yes added and GREETING=changed
//   only       answers ONLY=1 alone (the store is replaced whole)
//   progress   reports progress every 50 ms until it is told to stop (at most 20 s), then
//              answers the variables with STOPPED=yes added
//   fail       the first call fails (-1)
//   huge       the first call gives a length no caller should allocate
//   empty      answers nothing (length 0)
//   odd        answers a name without its value
//   fault      the first call writes through a null pointer
//   raise      the first call raises an exception of its own code
//   throw      the first call raises what a C++ throw of the Windows compiler raises
//   fault2     the second call writes half of the answer, then through a null pointer
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

std::string g_answer;

// Kept out of the optimiser's sight, so the write is not folded into a trap.
int* volatile g_null = nullptr;

void Fault() { *g_null = 1; }

void Raise(const std::string& mode) {
  if (mode == "raise") RaiseException(0xE0C0FFEE, 0, 0, nullptr);
  // The Windows compiler's C++ throw: its code, its magic number and two object pointers.
  static int thrown = 0;
  const ULONG_PTR args[3] = {0x19930520, ULONG_PTR(&thrown), ULONG_PTR(&thrown)};
  RaiseException(0xE06D7363, EXCEPTION_NONCONTINUABLE, 3, args);
}

using TProgress = int32_t(__stdcall*)(int32_t, const char*);

std::string Answer(const std::string& variables, const std::string& mode, TProgress progress) {
  if (mode == "set") return variables + ",PLUGGED,yes,GREETING,changed";
  if (mode == "only") return "ONLY,1";
  if (mode == "odd") return "A,1,B";
  if (mode == "fault2") return variables + ",HALF,written";
  if (mode == "progress") {
    bool stopped = false;
    for (int i = 0; i < 400 && !stopped; ++i) {
      stopped = progress(i % 100, ("step " + std::to_string(i)).c_str()) == 0;
      Sleep(50);
    }
    return variables + ",STOPPED," + (stopped ? "yes" : "no");
  }
  return "";
}

}  // namespace

extern "C" __declspec(dllexport) int32_t __stdcall RunTimeExecute(HWND, const char* variables,
                                                                   const char* parameter,
                                                                   TProgress progress, int32_t*,
                                                                   char* buffer) {
  const std::string mode = parameter ? parameter : "";
  if (buffer == nullptr) {
    if (mode == "fail") return -1;
    if (mode == "fault") Fault();
    if (mode == "raise" || mode == "throw") Raise(mode);
    if (mode == "huge") return 0x7FFFFFF0;
    g_answer = Answer(variables ? variables : "", mode, progress);
    return int32_t(g_answer.size());
  }
  if (mode == "fault2") {
    std::memcpy(buffer, g_answer.c_str(), g_answer.size() / 2);
    Fault();
  }
  std::memcpy(buffer, g_answer.c_str(), g_answer.size() + 1);
  return int32_t(g_answer.size());
}
