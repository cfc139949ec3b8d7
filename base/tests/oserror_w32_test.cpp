// Failed system calls as engine errors: the code survives, the text is the system's own.
#include <windows.h>

#include <gtest/gtest.h>

#include "base/OSError_w32.h"

namespace {

TEST(OSError, KeepsCodeAndSystemText) {
  struct Case {
    DWORD code;
    const char* what;
    bool textEverywhere;  // Wine's system texts cover the Win32 codes, not every HRESULT
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, "C:\\missing.exe", true},
      {ERROR_ACCESS_DENIED, "", true},
      {static_cast<DWORD>(E_NOINTERFACE), "type library", false},
  };
  for (const Case& c : cases) {
    const AnsiString text = SysErrorMessage(c.code);
    EXPECT_FALSE(text.empty()) << c.code;
    if (c.textEverywhere) {
      EXPECT_NE(text, "Error " + IntToStr(c.code)) << "the system has a text for " << c.code;
    }
    EXPECT_NE(text.back(), '\n') << "no line break at the end";
    EXPECT_NE(text.back(), ' ');
    try {
      RaiseOSError(c.code, c.what);
      ADD_FAILURE() << "no error raised for " << c.code;
    } catch (const Exception& e) {
      const auto* os = dynamic_cast<const EOSError*>(&e);
      ASSERT_NE(os, nullptr) << e.ClassName();
      EXPECT_EQ(os->ErrorCode(), c.code);
      EXPECT_STREQ(e.ClassName(), "EOSError");
      EXPECT_EQ(e.Message(), *c.what ? AnsiString(c.what) + ": " + text : text);
    }
  }
}

TEST(OSError, LastErrorIsReadBeforeAnythingElse) {
  try {
    SetLastError(ERROR_SHARING_VIOLATION);
    RaiseLastOSError("zim1\\setup.log");
    ADD_FAILURE() << "no error raised";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), static_cast<uint32_t>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(e.Message(), "zim1\\setup.log: " + SysErrorMessage(ERROR_SHARING_VIOLATION));
  }
}

TEST(OSError, CodeWithoutSystemTextIsNamedByNumber) {
  const DWORD unknown = 0x2000ABCD;  // customer bit set: no system message exists for it
  EXPECT_EQ(SysErrorMessage(unknown), "Error 536914893");
}

}  // namespace
