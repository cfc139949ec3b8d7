/*
 * Checks how WriteTraceLine creates, empties and extends the log file. Two globals steer it:
 * LogFilePath names the file, and SetupLogFresh stays true until a first line has been written.
 * The fixture resets both around each test, since they would otherwise carry over into the next
 * one.
 */
#include "core/TraceLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>
#include <vector>

namespace {

// Gives the UTF-16 little-endian bytes of a text by adding a zero byte to each character, which is
// right for ASCII only.
std::string Wide(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

class TraceLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / "trace_log_test";
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "run.log").string();
    SetupLogFresh = true;
  }
  void TearDown() override {
    LogFilePath.clear();
    SetupLogFresh = true;
    std::filesystem::remove_all(dir_);
  }
  std::string Read() {
    std::ifstream f(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  std::filesystem::path dir_;
  std::string path_;
};

TEST_F(TraceLogTest, WithoutAPathNothingIsWritten) {
  WriteTraceLine("<Brambleworks>");
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
  // A call without a path must not use up the first write, or a log named later would not be
  // emptied.
  EXPECT_TRUE(SetupLogFresh);
}

TEST_F(TraceLogTest, FirstLineEmptiesAnOldLogThenLinesAppend) {
  std::ofstream(path_, std::ios::binary) << "left from an earlier run";
  LogFilePath = path_;
  WriteTraceLine("<Brambleworks>");
  WriteTraceLine("    <SupportDir>");
  EXPECT_FALSE(SetupLogFresh);
  EXPECT_EQ(Read(), Wide("<Brambleworks>\r\n    <SupportDir>\r\n"));
}

TEST_F(TraceLogTest, LineSizesAndNul) {
  LogFilePath = path_;
  WriteTraceLine("0123456789");
  // 10 characters plus CR LF are 12 units of 2 bytes.
  EXPECT_EQ(Read().size(), 24u);  // 12 UTF-16 units with CR LF
  // The explicit length keeps the NUL in the string. The line is cut there, so "cd" is not
  // written.
  WriteTraceLine(std::string("ab\0cd", 5));
  EXPECT_EQ(Read(), Wide("0123456789\r\nab\r\n"));
  // With false the line stays in single bytes.
  EXPECT_EQ(EncodeTraceLine("x", false), "x\r\n");
}

TEST_F(TraceLogTest, UnwritableLogIsIgnoredAndRetried) {
  // The folder does not exist yet, so the file cannot be created.
  LogFilePath = (dir_ / "later" / "run.log").string();
  WriteTraceLine("lost");
  EXPECT_TRUE(SetupLogFresh);  // not emptied yet: the next line tries again
  std::filesystem::create_directories(dir_ / "later");
  WriteTraceLine("kept");
  std::ifstream f(LogFilePath, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), Wide("kept\r\n"));
}

// Only the run's first write creates the file: a log path changed later (LOGGED) is written
// only when that file exists, and is appended to, not emptied.
TEST_F(TraceLogTest, LaterLinesGoOnlyToAnExistingFile) {
  LogFilePath = path_;
  WriteTraceLine("first");
  const std::string other = (dir_ / "other.log").string();
  LogFilePath = other;
  WriteTraceLine("lost");
  EXPECT_FALSE(std::filesystem::exists(other));
  std::ofstream(other, std::ios::binary) << "kept";
  WriteTraceLine("appended");
  std::ifstream f(other, std::ios::binary);
  // The old bytes stay as they are, and the new line follows them in UTF-16.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "kept" + Wide("appended\r\n"));
  EXPECT_EQ(Read(), Wide("first\r\n"));
}

TEST_F(TraceLogTest, ConcurrentWritersNeitherLoseNorSplitLines) {
  LogFilePath = path_;
  // This line does the creating and emptying before the threads start, so they only append.
  WriteTraceLine("start");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 100; ++i) WriteTraceLine("thread " + std::to_string(t) + " line " + std::to_string(i));
    });
  for (auto& th : threads) th.join();
  std::string data = Read();
  // An odd size would mean a torn UTF-16 unit.
  ASSERT_EQ(data.size() % 2, 0u);
  std::string narrow;
  for (size_t i = 0; i < data.size(); i += 2) narrow += data[i];
  std::set<std::string> lines;
  size_t pos = 0, count = 0;
  while (pos < narrow.size()) {
    size_t end = narrow.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    lines.insert(narrow.substr(pos, end - pos));
    pos = end + 2;
    ++count;
  }
  // One start line and 4 times 100 from the threads.
  EXPECT_EQ(count, 401u);
  // The set drops duplicates, so an equal count means that all lines differ.
  EXPECT_EQ(lines.size(), 401u);
  EXPECT_TRUE(lines.count("thread 3 line 99"));
}

}  // namespace
