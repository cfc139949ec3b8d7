// The platform's IIS system under Wine: export calls into real libraries (the carried helper and
// a recording one beside the test program), and what a machine without IIS answers.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>

#include <memory>
#include <string>

#include "backends/iis/IisAdmin.h"

namespace {

// Returns the test program's folder with its trailing backslash, so a file name can be appended
// directly: "C:\t\a.exe" gives "C:\t\". A path without a backslash gives an empty string, because
// npos + 1 wraps to 0.
std::string BinDir() {
  char path[MAX_PATH] = {0};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p = path;
  return p.substr(0, p.rfind('\\') + 1);
}

TIisDllArg T(const char* t) { return {TIisDllArg::Kind::Text, t, 0}; }
TIisDllArg I(int v) { return {TIisDllArg::Kind::Int, "", v}; }

TEST(IisSystemW32, ExportsAreCalledWithTheirWordsInOrder) {
  TIisSystem* system = CreatePlatformIisSystem();
  const std::string dll = BinDir() + "fakeiishelper.dll";
  // Held here so its record of the last call outlives the engine's load and free.
  HMODULE held = LoadLibraryA(dll.c_str());
  ASSERT_NE(held, nullptr);
  // LastCall hands out the address of the helper's static buffer. The text behind the pointer
  // therefore changes with each recorded call, and it can be read only while held keeps the
  // library loaded.
  auto lastCall = reinterpret_cast<const char*(WINAPI*)()>(
      reinterpret_cast<void*>(GetProcAddress(held, "LastCall")));
  ASSERT_NE(lastCall, nullptr);

  // The helper prints neighbouring flags without separators: 1,0,1,0,1,0 after the path becomes
  // "101010", and 0,1,1 after the footer becomes "011". Alternating values make a shifted or
  // swapped argument show up in the text.
  std::vector<TIisDllArg> args = {T("app"), I(3), T("C:\\www"), I(1), I(0), I(1), I(0), I(1),
                                  I(0), I(2), I(1), I(1), T("index.htm"), T("foot"), I(0), I(1),
                                  I(1), T(".a=b"), T("Pool")};
  uint32_t result = 0;
  ASSERT_TRUE(system->CallExport(dll, "CreateIISSiteFolder", args, result));
  EXPECT_EQ(result, 0x11u);
  EXPECT_STREQ(lastCall(), "app|3|C:\\www|101010|2|1|1|index.htm|foot|011|.a=b|Pool");

  struct Case {
    int site;
    uint32_t result;
    std::string text;
  } cases[] = {
      {1, 0x100, std::string(kIisBufferSize, 'x')},  // no closing zero: the whole buffer
      {2, 0x101, "Root|Path"},
  };
  // The argument list is built anew for each case because the call replaces the Buffer argument's
  // text with the answer.
  for (const Case& c : cases) {
    // kIisBufferSize is given twice: as the Buffer argument's own value, and as the Int that the
    // helper receives as its size parameter. The two have to agree, since for site 1 the helper
    // fills exactly that many bytes.
    std::vector<TIisDllArg> property = {I(c.site), T("Root"), T("Path"),
                                        {TIisDllArg::Kind::Buffer, "", kIisBufferSize},
                                        I(kIisBufferSize)};
    ASSERT_TRUE(system->CallExport(dll, "GetIISProperty", property, result));
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(property[3].text, c.text);
  }
  // The helper answers site * 2, so 21 must come back as 42. The start value of -1 cannot be
  // mistaken for that answer.
  std::vector<TIisDllArg> state = {I(21), {TIisDllArg::Kind::OutInt, "", -1}};
  ASSERT_TRUE(system->CallExport(dll, "GetIISSiteState", state, result));
  EXPECT_EQ(state[1].value, 42);

  // Two ways a call can fail to happen: the recording helper loads but has no DeleteIISSite
  // export, and the second library does not exist. Both must give false rather than raise.
  std::vector<TIisDllArg> none = {I(1)};
  EXPECT_FALSE(system->CallExport(dll, "DeleteIISSite", none, result));
  EXPECT_FALSE(system->CallExport(BinDir() + "no_such_helper.dll", "DeleteIISSite", none, result));
  FreeLibrary(held);
}

TEST(IisSystemW32, TheCarriedHelperAnswersNotAvailable) {
  TIisSystem* system = CreatePlatformIisSystem();
  const std::string dll = BinDir() + "ahadmin_wrapper.dll";
  // Starts with a non-zero low byte, so a first call that left the result untouched would fail the
  // check below.
  uint32_t result = 7;
  auto buffer = [] { return TIisDllArg{TIisDllArg::Kind::Buffer, "", kIisBufferSize}; };
  auto out = [](int start) { return TIisDllArg{TIisDllArg::Kind::OutInt, "", start}; };
  struct Case {
    const char* name;
    std::vector<TIisDllArg> args;
    int outAt;  // index of the answer argument, -1 for none
    int out;
  } cases[] = {
      {"CreateIISSite", {T("c"), T("1"), T(""), T(""), T("80"), T(""), I(0), I(1), I(1), I(0),
                         I(0), I(0), I(0), I(0), I(0)}, -1, 0},
      {"CreateIISSiteFolder", {T("a"), I(1), T("p"), I(0), I(0), I(0), I(0), I(0), I(0), I(0),
                               I(0), I(0), T(""), T(""), I(0), I(0), I(0), T(""), T("")}, -1, 0},
      {"GetIISProperty", {I(1), T(""), T("Path"), buffer(), I(kIisBufferSize)}, -1, 0},
      {"SetIISProperty", {I(1), T(""), T("Path"), T("x")}, -1, 0},
      {"DeleteIISSiteFolder", {I(1), T("a")}, -1, 0},
      {"DeleteIISSite", {I(1)}, -1, 0},
      {"ControlIISSite", {I(1), I(0)}, -1, 0},
      {"GetIISSiteState", {I(1), out(5)}, 1, -1},
      {"GetIISSiteIndex", {T("c"), out(5)}, 1, 0},
      {"GetIISUniqueAccountID", {out(5)}, 0, -1},
      {"GetIISSiteList", {buffer(), I(kIisBufferSize)}, -1, 0},
      {"GetIISAnonUser", {buffer(), I(kIisBufferSize)}, -1, 0},
  };
  // Taken by non-const reference because CallExport writes the answers back into the case's own
  // arguments.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(system->CallExport(dll, c.name, c.args, result));
    // Only the low byte is compared, so the higher bits of the returned value may hold anything.
    EXPECT_EQ(result & 0xFF, 0u);
    if (c.outAt >= 0) {
      // Each answer argument starts at 5, while the expected answers are -1 or 0. An export that
      // wrote nothing would be caught here.
      EXPECT_EQ(c.args[c.outAt].value, c.out);
    }
    for (const TIisDllArg& a : c.args) {
      if (a.kind == TIisDllArg::Kind::Buffer) {
        EXPECT_EQ(a.text, "");
      }
    }
  }
}

TEST(IisSystemW32, WithoutIisNothingBindsAndNoVersionIsRead) {
  CoInitialize(nullptr);
  TIisSystem* system = CreatePlatformIisSystem();
  uint32_t major = 9, minor = 9;
  EXPECT_FALSE(system->ReadVersion(major, minor));
  EXPECT_ANY_THROW(system->Bind("IIS://localhost/w3svc"));
  EXPECT_ANY_THROW(system->CreateObject("MimeMap"));
  // No resource "DLL" in a test program: the write raises and leaves no file.
  const std::string target = BinDir() + "iis_written.dll";
  EXPECT_ANY_THROW(system->WriteHelperDll(target));
  // INVALID_FILE_ATTRIBUTES is what the system returns for a path that does not exist, so this
  // shows that no partial file stayed behind.
  EXPECT_EQ(GetFileAttributesA(target.c_str()), INVALID_FILE_ATTRIBUTES);
  CoUninitialize();
}

}  // namespace
