/*
 * Turns an error code into readable text and throws it with the code attached; RaiseLastOSError
 * goes through RaiseOSError, which gets its text from SysErrorMessage.
 */
#include "base/OSError_w32.h"

AnsiString SysErrorMessage(DWORD code) {
  char* text = nullptr;
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  AnsiString message = n && text ? AnsiString(text, n) : AnsiString();
  // FormatMessageA allocated this buffer, so it is released once the text is copied.
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  // Also covers a system text that was nothing but line breaks and spaces.
  return message.empty() ? "Error " + IntToStr(code) : message;
}

void RaiseOSError(DWORD code, const AnsiString& what) {
  AnsiString text = SysErrorMessage(code);
  throw EOSError(what.empty() ? text : what + ": " + text, code);
}

void RaiseLastOSError(const AnsiString& what) { RaiseOSError(GetLastError(), what); }
