// The native engine's bench fixture: a temporary tree, a trace log, an undo log in the tree's
// cache folder, and a fresh variable store and queue for each test. Lines are handed to the
// engine as the interpreter hands them over.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include "backends/native/NativeEngine_w32.h"
#include "backends/native/UndoLog.h"
#include "base/Forms_w32.h"
#include "core/FileUtils_w32.h"
#include "core/TraceLog.h"
#include "core/VariableManager.h"
#include "core/tests/w32_temp_dir.h"
#include "dialogs/uDlgAPI.h"

namespace {

class TBenchUndoContext : public TUndoContext {
 public:
  AnsiString Root;
  AnsiString ProductCode() override { return "{B4A1F0C2-0000-4000-8000-0000000ENGINE}"; }
  AnsiString RevisionCode() override { return "{REV-ENGINE}"; }
  AnsiString LogCacheRoot() override { return Root; }
};

// A line as the interpreter hands it over.
class TLine : public TNativeLineParams {
 public:
  explicit TLine(std::vector<AnsiString> p) : p_(std::move(p)) {}
  AnsiString Raw(int n) override {
    return n >= 1 && n <= static_cast<int>(p_.size()) ? p_[n - 1] : AnsiString();
  }

 private:
  std::vector<AnsiString> p_;
};

std::vector<std::string> ReadTrace(const std::string& file) {
  std::vector<std::string> lines;
  HANDLE h = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return lines;
  std::string bytes(GetFileSize(h, nullptr), '\0');
  DWORD got = 0;
  ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  CloseHandle(h);
  std::string text;
  for (size_t i = 0; i + 1 < got; i += 2) text += bytes[i];  // UTF-16LE of ASCII
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

class NativeEngineBench : public ::testing::Test {
 protected:
  TempTree tree{"native_engine"};
  TBenchUndoContext ctx;
  std::string trace;
  void SetUp() override {
    ClearVariables();
    ClearPendingUndoEntries();
    ResetNativeQueue();
    SetVariable("NATIVE_ENGINE", "TRUE", "test");
    SetVariable("QORV_IsCancelled", "FALSE", "test");
    SetVariable("ABORTONERROR", "FALSE", "test");
    SetVariable("ABORTEDONERROR", "TRUE", "test");  // no "Setup cancelled" box
    SetVariable("NATIVE_PROGRESS", "0", "test");
    SilentMode = false;
    ParentWindow = 0;
    Application.Handle();
    ctx.Root = tree.Path() + "cache\\";
    SetUndoContext(&ctx);
    trace = tree.Path() + "trace.log";
    LogFilePath = trace;
    SetupLogFresh = true;
    BeginUndoRun();
  }
  void TearDown() override {
    LogFilePath.clear();
    SilentMode = false;
    ClearPendingUndoEntries();
    SetUndoContext(nullptr);
    ClearVariables();
  }
  bool Run(const AnsiString& action, std::vector<AnsiString> params, bool deferred = false) {
    TLine line(std::move(params));
    return RunNativeCommand(action, &line, 12, deferred);
  }
  // A folder that cannot be made: its parent is a file.
  std::string Blocked() {
    tree.File("blocker");
    return tree.Path() + "blocker\\sub";
  }
};

}  // namespace
