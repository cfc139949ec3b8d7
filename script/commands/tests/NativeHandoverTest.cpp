// Create Folder and Delete Files lines reach the native engine with their positional lists, at
// once or queued, and a refused run leaves the statement loop.
#include <gtest/gtest.h>

#include "core/VariableManager.h"
#include "script/commands/NativeHandover.h"
#include "script/tests/ScriptTestSupport.h"

namespace {

// Runs short scripts through the statement loop with a recording hand-over in place of the native
// engine, then compares what was handed over and which lines ran. The fixture installs the
// recorder for its lifetime. A native line arrives in Run, which stores the action, its positional
// list as comma text, the line number and the deferred flag, and returns the preset answer.
// Memberwise equality lets a whole list of records be compared at once.
struct THanded {
  AnsiString action, params;
  int line;
  bool deferred;
  bool operator==(const THanded&) const = default;
};

class TRecordingHandover : public TNativeHandover {
 public:
  std::vector<THanded> seen;
  bool answer = true;
  bool Run(const AnsiString& action, TNativeLineParams& line, int lineNumber,
           bool deferred) override {
    seen.push_back({action, BuildNativeParams(action, &line), lineNumber, deferred});
    return answer;
  }
};

class NativeHandoverTest : public ::testing::Test, public ScriptRunFixture {
 protected:
  TRecordingHandover handover;
  NativeHandoverTest() { SetNativeHandover(&handover); }
  // Takes the recorder out before the member is destroyed, so the global hook does not outlive it.
  ~NativeHandoverTest() override { SetNativeHandover(nullptr); }
};

TEST_F(NativeHandoverTest, LinesReachTheEngine) {
  const struct {
    const char* engine;
    const char* delay;
    bool answer;
    std::vector<THanded> expected;
    std::vector<int> ran;
  } kCases[] = {
      {"FALSE", "FALSE", true, {}, {0, 1, 2, 3}},
      {"true",
       "FALSE",
       true,
       {{"Create Folder", "C:\\App\\Sub", 2, false},
        {"Delete Files", "C:\\D,*.tmp", 3, false}},
       {0, 1, 2, 3}},
      {"TRUE",
       "TRUE",
       true,
       {{"Create Folder", "C:\\App\\Sub", 2, true}, {"Delete Files", "C:\\D,*.tmp", 3, true}},
       {0, 1, 2, 3}},
      // Refused (cancelled with ABORTONERROR): the statement loop is left at once.
      {"TRUE", "FALSE", false, {{"Create Folder", "C:\\App\\Sub", 2, false}}, {0, 1}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.engine << " " << c.delay << " " << c.answer);
    // One fixture serves all cases, so records and properties of the previous case have to go
    // first.
    handover.seen.clear();
    handover.answer = c.answer;
    TestScript s;
    // APPDIR holds a doubled backslash that is collapsed on the way: the folder arrives as
    // C:\App\Sub. The last two parameters of "Delete Files" do not show up in its positional list.
    s.Add("Set Variable", {"APPDIR", "C:\\\\App"})
        .Add("Create Folder", {"$APPDIR$\\Sub"})
        .Add("Delete Files", {"C:\\D", "*.tmp", "TRUE", "FALSE"})
        .Add("Comment", {});
    CommandLineProperties.Clear();
    Property("NATIVE_ENGINE", c.engine);
    Property("DELAYUNTIL_APPLYCHANGES", c.delay);
    RunTest(s);
    EXPECT_EQ(handover.seen, c.expected);
    EXPECT_EQ(ran, c.ran);
  }
}

TEST_F(NativeHandoverTest, CopyMoveLocalFilesReachesTheEngine) {
  TestScript s;
  s.Add("Set Variable", {"SRC", "C:\\\\In"})
      .Add("Copy/Move Local Files", {"$SRC$", "*.txt", "C:\\Out", "", "FALSE", "0|TRUE"});
  CommandLineProperties.Clear();
  Property("NATIVE_ENGINE", "TRUE");
  Property("DELAYUNTIL_APPLYCHANGES", "TRUE");
  // The expected list ends in a comma because the empty new name still keeps its position.
  RunTest(s);
  // Source, mask, destination, copy (else move), recurse, new name.
  EXPECT_EQ(handover.seen,
            (std::vector<THanded>{
                {"Copy/Move Local Files", "C:\\In,*.txt,C:\\Out,FALSE,TRUE,", 2, true}}));
}

}  // namespace
