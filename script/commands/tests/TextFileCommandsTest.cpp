// "Read from Text File" and "Write to Text File" on real files: line ends, the reader that
// goes on where it stopped, read-all mode, writes that restart the reader, and the run's end.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "script/commands/FileQueries.h"
#include "CommandLineRunner.h"

namespace {

// Files are written byte for byte into a temporary folder, the two text-file commands run on them,
// and the variables or the bytes on disk are compared. Reads share one process-wide reader,
// reached through ScriptTextFile(), which remembers its file and position from one command to the
// next; that is why the order of reads and writes inside a test matters. The last two tests leave
// the commands aside and check the line splitter and the folder-removal rule with tables.
class TextFileCommands : public ::testing::Test {
 public:
  CommandLineRunner runner;
  std::filesystem::path folder;

  TextFileCommands() {
    // Part of the fixture's address goes into the name, so fixtures alive at the same time in one
    // process normally get different folders.
    folder = std::filesystem::temp_directory_path() /
             ("textfiles_" + std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFFFF));
    std::filesystem::create_directories(folder);
  }
  ~TextFileCommands() override {
    // The reader outlives the fixture, and a file it still holds open could keep Windows from
    // deleting the folder.
    CloseScriptTextFile();
    std::error_code ec;
    // The error_code form does not report failures by throwing; an exception leaving a destructor
    // would end the process.
    std::filesystem::remove_all(folder, ec);
  }
  std::string File(const std::string& name, const std::string& content) {
    std::string path = (folder / name).string();
    // Binary mode keeps \n from becoming \r\n on Windows. The temporary stream closes at the end
    // of this statement, so the content is on disk before a command opens the file.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string Content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // One read: the line and end-of-file answers as "line|eof".
  std::string Read(const std::string& path) {
    runner.Run("Read from Text File", {path, "Line", "Eof"});
    return GetVariable("LINE") + "|" + GetVariable("EOF");
  }
};

TEST_F(TextFileCommands, LinesOneByOneThenAgainFromTheStart) {
  // The end is reported together with the last line, not by an extra empty read: "three" already
  // comes with TRUE, and the read after it starts over at "one".
  struct Case {
    const char* content;
    std::vector<std::string> reads;
  } cases[] = {
      {"one\r\ntwo\r\nthree\r\n", {"one|FALSE", "two|FALSE", "three|TRUE", "one|FALSE"}},
      // A lone LF ends a line too; a lone CR is part of its line; no final line end needed.
      {"a\nb\r\nc\rd", {"a|FALSE", "b|FALSE", "c\rd|TRUE", "a|FALSE"}},
      {"\r\n\r\nlast", {"|FALSE", "|FALSE", "last|TRUE"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string path = File("lines" + std::to_string(n++) + ".txt", c.content);
    SetVariable("LINE", "", "test");
    for (const std::string& expected : c.reads) EXPECT_EQ(Read(path), expected) << c.content;
  }
}

TEST_F(TextFileCommands, EmptyAndMissingFilesLeaveTheLineAndReportTheEnd) {
  std::string empty = File("empty.txt", "");
  SetVariable("LINE", "kept", "test");
  // With no line to give, the command sets only the end-of-file variable, and LINE keeps its old
  // value.
  EXPECT_EQ(Read(empty), "kept|TRUE");
  // An empty name shows that the reader holds no file after such a read.
  EXPECT_EQ(ScriptTextFile().Name(), "");
  EXPECT_EQ(Read((folder / "missing.txt").string()), "kept|TRUE");
  EXPECT_EQ(ScriptTextFile().Name(), "");
  // Without an end-of-file variable only the line variable is written (and made).
  runner.Run("Read from Text File", {File("one.txt", "x\r\n"), "Only", ""});
  EXPECT_EQ(GetVariable("ONLY"), "x");
}

TEST_F(TextFileCommands, ReadAllJoinsTheRestOfTheFile) {
  std::string path = File("two.txt", "first\r\nsecond\r\n");
  runner.Run("Read from Text File", {"#READALL\\" + path, "Line", "Eof"});
  // The lines are joined by the literal text $NEWLINE$, and the final line end adds no separator
  // after "second".
  EXPECT_EQ(GetVariable("LINE"), "first$NEWLINE$second");
  EXPECT_EQ(GetVariable("EOF"), "TRUE");
  // Read-all after one line takes only what is left; the open file is the same file.
  path = File("three.txt", "1\n2\n3\n");
  EXPECT_EQ(Read(path), "1|FALSE");
  runner.Run("Read from Text File", {"#READALL\\" + path, "Line", "Eof"});
  EXPECT_EQ(GetVariable("LINE"), "2$NEWLINE$3");
}

TEST_F(TextFileCommands, AnotherFileOrAWriteStartsAgainFromTheFirstLine) {
  std::string a = File("a.txt", "a1\r\na2\r\na3\r\n");
  std::string b = File("b.txt", "b1\r\nb2\r\n");
  EXPECT_EQ(Read(a), "a1|FALSE");
  EXPECT_EQ(Read(b), "b1|FALSE");
  // There is a single reader, so opening b gave up the place in a, and this read yields a1 instead
  // of a2.
  EXPECT_EQ(Read(a), "a1|FALSE");
  runner.Run("Write to Text File", {a, "a4", "FALSE"});
  // Without the write this read would give a2; writing to the file drops the reader's position.
  EXPECT_EQ(Read(a), "a1|FALSE");
  EXPECT_EQ(Content(a), "a1\r\na2\r\na3\r\na4\r\n");
}

TEST_F(TextFileCommands, WritesAppendInsertAndCreate) {
  std::string missing = (folder / "new.txt").string();
  runner.Run("Write to Text File", {missing, "only", "FALSE"});
  EXPECT_EQ(Content(missing), "only\r\n");

  std::string lf = File("lf.txt", "x\ny");  // rewritten with CR LF ends
  // TRUE puts the new text before the first line, while FALSE appends it.
  runner.Run("Write to Text File", {lf, "top", "TRUE"});
  EXPECT_EQ(Content(lf), "top\r\nx\r\ny\r\n");

  SetVariable("PART", "p", "test");
  // The undefined $NOSUCH$ does not count as TRUE, so the text goes to the end. $PART$ is expanded
  // in both halves, and the embedded \r\n yields two lines, p1 and p2.
  runner.Run("Write to Text File", {lf, "$PART$1\r\n$PART$2", "$NOSUCH$"});
  EXPECT_EQ(Content(lf), "top\r\nx\r\ny\r\np1\r\np2\r\n");
}

TEST_F(TextFileCommands, RunEndLetsGoOfTheFile) {
  std::string path = File("held.txt", "1\r\n2\r\n");
  ScriptRunFixture run;
  TestScript s;
  // One read of a two-line file leaves the reader in the middle, so it is the end of the run that
  // must close it, not reaching the last line.
  s.Add("Read from Text File", {path, "Line", "Eof"});
  run.RunTest(s);
  EXPECT_TRUE(run.host.errors.empty());
  EXPECT_EQ(GetVariable("LINE"), "1");
  EXPECT_EQ(ScriptTextFile().Name(), "");
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::remove(path, ec)) << ec.message();
}

// A line end closes a line and does not open another: "a\r\n" is one line, "a\r\n\r\n" is "a" plus
// an empty one, and empty text has none.
TEST(TextLines, SplitLikeTheReader) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {{"", {}},
               {"a", {"a"}},
               {"a\r\n", {"a"}},
               {"a\r\n\r\n", {"a", ""}},
               {"a\nb\r\nc", {"a", "b", "c"}},
               {"a\r\rb\n", {"a\r\rb"}}};
  for (const Case& c : cases) EXPECT_EQ(SplitTextLines(c.text), c.lines) << c.text;
}

TEST(RemovableTreeFolder, RootsAndRelativeNamesAreRefused) {
  struct Case {
    const char* folder;
    bool removable;
  } cases[] = {
      {"", false},
      {"sub\\", false},
      {"\\sub\\", false},
      {"C:", false},
      {"C:sub\\", false},
      {"C:\\", false},
      {"c:/", false},
      {"C:\\sub\\", true},
      {"c:/sub/deeper/", true},
      {"C:\\sub\\..\\", false},
      {"C:\\.\\", false},
      {"C:\\a\\\\b\\", false},
      {"\\\\server\\share\\", false},
      {"\\\\server\\share", false},
      {"\\\\server\\", false},
      {"\\\\server\\share\\sub\\", true},
      {"\\\\?\\C:\\", false},
      {"\\\\?\\C:\\sub\\", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsRemovableTreeFolder(c.folder), c.removable) << c.folder;
}

}  // namespace
