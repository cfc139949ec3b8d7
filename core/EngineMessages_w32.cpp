// Locale queries and the two virtual-machine probes.
#include <windows.h>

#include "core/EngineMessages.h"

#include <cstdlib>

uint32_t GetDefaultLangId(bool user, bool defaultLanguage) {
  char buf[16] = {};
  LCID locale = user ? LOCALE_USER_DEFAULT : LOCALE_SYSTEM_DEFAULT;
  if (!GetLocaleInfoA(locale, defaultLanguage ? LOCALE_IDEFAULTLANGUAGE : LOCALE_ILANGUAGE, buf, sizeof buf))
    return 0;
  char* end = nullptr;
  unsigned long value = std::strtoul(buf, &end, 16);
  if (end == buf || *end != '\0') return 0;
  return static_cast<uint32_t>(value);
}

std::string SystemEnglishLanguageName(uint32_t lcid) {
  char buf[128] = {};
  if (!GetLocaleInfoA(lcid, LOCALE_SENGLANGUAGE, buf, sizeof buf)) return std::string();
  return buf;
}

// The probes execute instructions that fault outside the virtual machines. GCC has no structured
// exception blocks, so a vectored handler recognises the fault by its address (a label inside the
// probe), repairs the registers and resumes after the instruction.
extern "C" {
uint32_t bw_vmware_probe();    // EBX after the back-door "get version" call
uint32_t bw_virtualpc_probe(); // EBX after the guest instruction (0 inside Virtual PC)
extern char bw_vmware_in[];
extern char bw_virtualpc_op[];
}

asm(R"(
  .text
  .globl _bw_vmware_probe
  .globl _bw_vmware_in
_bw_vmware_probe:
  pushl %ebx
  movl $0x564D5868, %eax
  xorl %ebx, %ebx
  movl $10, %ecx
  movl $0x5658, %edx
_bw_vmware_in:
  inl %dx, %eax
  movl %ebx, %eax
  popl %ebx
  ret

  .globl _bw_virtualpc_probe
  .globl _bw_virtualpc_op
_bw_virtualpc_probe:
  pushl %ebx
  xorl %ebx, %ebx
  movl $1, %eax
_bw_virtualpc_op:
  .byte 0x0F, 0x3F, 0x07, 0x0B
  movl %ebx, %eax
  popl %ebx
  ret
)");

namespace {

LONG CALLBACK ProbeFaultHandler(PEXCEPTION_POINTERS info) {
  auto* at = static_cast<char*>(info->ExceptionRecord->ExceptionAddress);
  CONTEXT* ctx = info->ContextRecord;
  if (at == bw_vmware_in) {
    ctx->Eip += 1;  // "in eax, dx" is one byte; EBX stays 0
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  if (at == bw_virtualpc_op) {
    ctx->Ebx = static_cast<DWORD>(-1);
    ctx->Eip += 4;
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

template <typename F>
uint32_t Guarded(F probe) {
  PVOID handler = AddVectoredExceptionHandler(1, ProbeFaultHandler);
  if (!handler) return 0xFFFFFFFFu;
  uint32_t ebx = probe();
  RemoveVectoredExceptionHandler(handler);
  return ebx;
}

}  // namespace

bool IsRunningInVMware() { return Guarded(bw_vmware_probe) == 0x564D5868u; }

bool IsRunningInVirtualPC() { return Guarded(bw_virtualpc_probe) == 0; }
