// Basic types, exceptions, conversions and text helpers shared by every layer.
// Texts are 8-bit strings in the system code page (AnsiString = std::string). Character
// positions taken and returned by Pos/PosEx/Copy count from 1 like the rest of the engine's
// algorithms; 0 means "not found". Case folding in this unit covers A to Z only.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

using AnsiString = std::string;

// Root of the engine's exceptions; Message() is the text shown to the user.
class Exception : public std::exception {
public:
  explicit Exception(AnsiString message) : FMessage(std::move(message)) {}
  const AnsiString& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FMessage.c_str(); }
  virtual const char* ClassName() const noexcept { return "Exception"; }

private:
  AnsiString FMessage;
};

#define ENGINE_DECLARE_EXCEPTION(Name, Base)                                  \
  class Name : public Base {                                                  \
  public:                                                                     \
    using Base::Base;                                                         \
    const char* ClassName() const noexcept override { return #Name; }         \
  }

ENGINE_DECLARE_EXCEPTION(EConvertError, Exception);
ENGINE_DECLARE_EXCEPTION(EArgumentException, Exception);
ENGINE_DECLARE_EXCEPTION(EArgumentOutOfRangeException, EArgumentException);
ENGINE_DECLARE_EXCEPTION(ENotSupportedException, Exception);
ENGINE_DECLARE_EXCEPTION(EInOutError, Exception);

// A system call failed: ErrorCode() is the Win32 error code or HRESULT it gave, Message() the
// system's text for it. Raised only through RaiseOSError (base/OSError_w32.h).
class EOSError : public Exception {
public:
  EOSError(AnsiString message, uint32_t code) : Exception(std::move(message)), FErrorCode(code) {}
  uint32_t ErrorCode() const noexcept { return FErrorCode; }
  const char* ClassName() const noexcept override { return "EOSError"; }

private:
  uint32_t FErrorCode;
};

// printf-style formatting into an AnsiString (the C library's conversions: %d, %s, %u, %x ...).
AnsiString Format(const char* fmt, ...)
#if defined(__GNUC__) || defined(__clang__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Text to integer, as the class library's Val: optional leading blanks, optional sign, then
// decimal digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X". Nothing may follow
// the digits. Decimal must fit the signed range; hexadecimal may use all bits (so "$FFFFFFFF"
// is -1 for 32 bits). Failure raises EConvertError "'%s' is not a valid integer value".
int32_t StrToInt(const AnsiString& s);
// The value of one hexadecimal digit, -1 for any other character.
int HexDigit(char c);
int32_t StrToIntDef(const AnsiString& s, int32_t def);
bool TryStrToInt(const AnsiString& s, int32_t& value);
int64_t StrToInt64(const AnsiString& s);
int64_t StrToInt64Def(const AnsiString& s, int64_t def);
bool TryStrToInt64(const AnsiString& s, int64_t& value);
AnsiString IntToStr(int64_t value);
AnsiString IntToHex(uint64_t value, int digits);

// Case and comparison (A to Z only; other bytes are compared as they are).
AnsiString UpperCase(const AnsiString& s);
AnsiString LowerCase(const AnsiString& s);
char UpCase(char c);
int CompareStr(const AnsiString& a, const AnsiString& b);   // ordinal, <0, 0, >0
int CompareText(const AnsiString& a, const AnsiString& b);  // ordinal after folding A-Z
bool SameText(const AnsiString& a, const AnsiString& b);

// Blanks and control characters (bytes up to 0x20) at either end.
AnsiString Trim(const AnsiString& s);
AnsiString TrimLeft(const AnsiString& s);
AnsiString TrimRight(const AnsiString& s);

// 1-based positions; 0 when not found (an empty sub-text is never found).
size_t Pos(const AnsiString& sub, const AnsiString& s);
size_t PosEx(const AnsiString& sub, const AnsiString& s, size_t offset);
// Count characters from 1-based index; out-of-range parts are clipped.
AnsiString Copy(const AnsiString& s, size_t index, size_t count);

enum TReplaceFlags : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
AnsiString StringReplace(const AnsiString& s, const AnsiString& oldPattern,
                         const AnsiString& newPattern, unsigned flags);

// Double-quote helpers: quote doubles the inner quote characters; ExtractQuotedStr reads a
// quoted text from the front of s starting at index pos (0-based), advancing pos past the
// closing quote (or to the end when it is missing), and returns the text without the quotes.
AnsiString AnsiQuotedStr(const AnsiString& s, char quote);
AnsiString QuotedStr(const AnsiString& s);
AnsiString AnsiExtractQuotedStr(const AnsiString& s, size_t& pos, char quote);
AnsiString AnsiDequotedStr(const AnsiString& s, char quote);

// Windows path helpers on texts ("\" separates, "X:" is a drive).
AnsiString IncludeTrailingPathDelimiter(const AnsiString& s);
AnsiString ExcludeTrailingPathDelimiter(const AnsiString& s);
// The engine's own names: EnsureTrailingBackslash and AddTrailingBackslash append "\" unless the
// path ends with one, and leave an empty path empty (IncludeTrailingPathDelimiter gives "\");
// ExcludeTrailingBackslash is ExcludeTrailingPathDelimiter.
AnsiString EnsureTrailingBackslash(const AnsiString& path);
AnsiString AddTrailingBackslash(const AnsiString& path);
AnsiString ExcludeTrailingBackslash(const AnsiString& path);
AnsiString ExtractFilePath(const AnsiString& s);   // with the trailing delimiter
AnsiString ExtractFileDir(const AnsiString& s);    // without it
AnsiString ExtractFileName(const AnsiString& s);
AnsiString ExtractFileExt(const AnsiString& s);    // with the dot
AnsiString ChangeFileExt(const AnsiString& s, const AnsiString& ext);
