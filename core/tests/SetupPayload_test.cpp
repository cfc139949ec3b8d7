/*
 * Checks the line-based setup payload from three sides: reading it into a TSetupPayload, writing
 * it back, and finding and copying it behind the end of a PE image. The items have no names in the
 * text, only a fixed order, so a case about one item has to supply lines for all items before it.
 * Script() gives the four script lists and kTail the rest; joined they make a complete payload. A
 * list runs until a line holding just "$", which is why many cases are about that character. The
 * overlay tests work on real files in a temporary folder, and the writer tests feed the writer's
 * output back to the reader.
 */
#include "core/SetupPayload.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using List = TPayloadList;

// Items 5 to 22 after the four script lists, with recognisable values.
const char kTail[] =
    "{PRODUCT}\r\n"
    "Acme Tools\r\n"
    "PlugA\r\nPlugB\r\n$\r\n"
    "Acme Inc\r\nJane\r\nhttp://help\r\nhttp://update\r\nNo comment\r\n1.2.3\r\n"
    "web1\r\nsecret1\r\n$\r\n"
    "\r\nOFFLINE\\\r\n$\r\n"
    "  2 trailing words\r\n"
    "QORV-PREDEF-COMPONENT\r\n0\r\n$\r\n"
    "{REVISION}\r\n"
    "web1\r\na.txt\r\nsub\r\n$\r\n"
    "TRUE\r\n"
    "French\r\n"
    "0000ABCD\r\n1\r\n$\r\n"
    "NAME\r\nVALUE\r\n$\r\n"
    "4294968548\r\n"
    "main.qs*1\r\nmain.qs*2\r\n$\r\n"
    "123456789012\r\n"
    "0000ABCD\r\nNEWHEADER\r\nfile.dll\r\nbin\r\n$\r\n";

// The third list holds the dollar markers: a parameter "$" cannot stand as it is, because it would
// end the list. The marker must fill the whole line, so "$Wild_Dollar$x" stays a plain text. The
// fourth list begins with an empty line, which is an item and not an end.
std::string Script() {
  return "Comment\r\nDisplay Dialog\r\n$\r\n"
         "{K1}\r\n{K2}\r\n$\r\n"
         "{K1}\r\nhello\r\n{K2}\r\nWelcome\r\n$WILD_DOLLAR$\r\n$dollar$\r\n$Wild_Dollar$x\r\n$\r\n"
         "\r\nC\r\nextra\r\n$\r\n";
}

TEST(SetupPayloadTest, ReadsEveryItemInOrder) {
  TSetupPayload p;
  ReadSetupPayload(Script() + kTail, p);
  EXPECT_EQ(p.ScriptCommands, (List{"Comment", "Display Dialog"}));
  EXPECT_EQ(p.ScriptParamKeys, (List{"{K1}", "{K2}"}));
  // Both markers read as "$" whatever their case.
  EXPECT_EQ(p.ScriptParamList, (List{"{K1}", "hello", "{K2}", "Welcome", "$", "$", "$Wild_Dollar$x"}));
  EXPECT_EQ(p.ScriptLineFlags, (List{"", "C", "extra"}));
  EXPECT_EQ(p.ProductCode, "{PRODUCT}");
  EXPECT_EQ(p.ProductTitle, "Acme Tools");
  EXPECT_EQ(p.PluginCommandList, (List{"PlugA", "PlugB"}));
  EXPECT_EQ(p.ArpPublisher, "Acme Inc");
  EXPECT_EQ(p.ArpContact, "Jane");
  EXPECT_EQ(p.ArpHelpLink, "http://help");
  EXPECT_EQ(p.ArpUrlUpdateInfo, "http://update");
  EXPECT_EQ(p.ArpComments, "No comment");
  EXPECT_EQ(p.ProductVersion, "1.2.3");
  EXPECT_EQ(p.MediaSecrets, (List{"web1", "secret1"}));
  EXPECT_EQ(p.ScriptLineMedia, (List{"", "OFFLINE\\"}));
  // The line is "  2 trailing words": leading blanks and the text after the number are ignored.
  EXPECT_EQ(p.CacheMode, 2);
  EXPECT_EQ(p.ComponentSizes, (List{"QORV-PREDEF-COMPONENT", "0"}));
  EXPECT_EQ(p.RevisionCode, "{REVISION}");
  EXPECT_EQ(p.MediaFileMap, (List{"web1", "a.txt", "sub"}));
  EXPECT_TRUE(p.AskSetupLanguage);
  EXPECT_EQ(p.DefaultLanguage, "French");
  EXPECT_EQ(p.CommandHeaders, (List{"0000ABCD", "1"}));
  EXPECT_EQ(p.CompilerConstants, (List{"NAME", "VALUE"}));
  EXPECT_EQ(p.MediaCodePage, 1252u);  // 2^32 + 1252: only the low 32 bits count
  EXPECT_EQ(p.ScriptSourceRefs, (List{"main.qs*1", "main.qs*2"}));
  // The value does not fit in 32 bits, so it also proves that the total is read as a 64-bit
  // number.
  EXPECT_EQ(p.NativeProgressTotal, 123456789012);
  EXPECT_EQ(p.InstallFileTable, (List{"0000ABCD", "NEWHEADER", "file.dll", "bin"}));
}

// An empty list still takes its "$" line. With one of the four missing, the reader would take the
// start of kTail as list items.
TEST(SetupPayloadTest, EmptyScriptIsFourTerminators) {
  TSetupPayload p;
  ReadSetupPayload(std::string("$\r\n$\r\n$\r\n$\r\n") + kTail, p);
  EXPECT_TRUE(p.ScriptCommands.empty());
  EXPECT_TRUE(p.ScriptParamKeys.empty());
  EXPECT_TRUE(p.ScriptParamList.empty());
  EXPECT_TRUE(p.ScriptLineFlags.empty());
  EXPECT_EQ(p.ProductCode, "{PRODUCT}");
  // The last item coming out whole shows that nothing shifted on the way.
  EXPECT_EQ(p.InstallFileTable.size(), 4u);
}

TEST(SetupPayloadTest, BareLineFeedsAndCarriageReturnsEndLines) {
  // The four terminators end in LF, CR, CR LF and LF. The tail keeps CR LF, so counting that pair
  // as two line ends would insert empty lines and shift the later items.
  std::string text = std::string("$\n$\r$\r\n$\n") + kTail;
  TSetupPayload p;
  ReadSetupPayload(text, p);
  EXPECT_EQ(p.ProductCode, "{PRODUCT}");
  EXPECT_EQ(p.NativeProgressTotal, 123456789012);
}

TEST(SetupPayloadTest, AskLanguageOnlyForUpperCaseTrue) {
  for (const char* value : {"True", "true", "TRUE ", "", "1"}) {
    // These lines fill every item up to the language question: four empty lists, code, title, an
    // empty list, six texts, two empty lists, a number, an empty list, the revision and one more
    // empty list.
    std::string text = std::string("$\r\n$\r\n$\r\n$\r\nP\r\nT\r\n$\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n"
                                   "$\r\n$\r\n0\r\n$\r\nR\r\n$\r\n") + value + "\r\n";
    TSetupPayload p;
    ReadSetupPayload(text, p);
    EXPECT_FALSE(p.AskSetupLanguage) << value;
  }
}

TEST(SetupPayloadTest, EndInsideAListEndsItAndLaterItemsAreEmpty) {
  TSetupPayload p;
  // Neither a "$" nor a line end closes the text, yet "Set Variable" counts as an item.
  ReadSetupPayload(std::string("Comment\r\nSet Variable"), p);
  EXPECT_EQ(p.ScriptCommands, (List{"Comment", "Set Variable"}));
  EXPECT_TRUE(p.ScriptParamKeys.empty());
  EXPECT_EQ(p.ProductTitle, "");
  EXPECT_EQ(p.CacheMode, 0);
  EXPECT_EQ(p.MediaCodePage, 0u);
  EXPECT_EQ(p.NativeProgressTotal, 0);
  EXPECT_FALSE(p.AskSetupLanguage);
}

TEST(SetupPayloadTest, NumberItems) {
  // A line without a decimal number in range is not reported: it reads as 0 and the items after
  // it are read as they come.
  struct Case {
    // The number must be followed by a blank or the line end: "  -3 rest" gives -3 but "12abc"
    // gives 0. One above the 32-bit maximum gives 0 too, and is not wrapped like the code page.
    const char* line;
    int32_t value;
  } cases[] = {
      {"7", 7},           {"  -3 rest", -3}, {"", 0},     {"   ", 0},   {"2147483647", 2147483647},
      {"2147483648", 0},  {"x1", 0},         {"12abc", 0}, {"-", 0},
  };
  for (const auto& c : cases) {
    std::string text = std::string("$\r\n$\r\n$\r\n$\r\nP\r\nT\r\n$\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n"
                                   "$\r\n$\r\n") + c.line + "\r\nA\r\n$\r\nR\r\n";
    TSetupPayload p;
    ASSERT_NO_THROW(ReadSetupPayload(text, p)) << c.line;
    EXPECT_EQ(p.CacheMode, c.value) << c.line;
    // The items behind the number show that a bad line uses up exactly one line.
    EXPECT_EQ(p.ComponentSizes, (List{"A"})) << c.line;
    EXPECT_EQ(p.RevisionCode, "R") << c.line;
  }
}

// A minimal PE header block: "MZ", e_lfanew, "PE\0\0", file header, optional header, sections.
std::vector<uint8_t> MakeHeaders(uint16_t optionalSize, std::vector<std::pair<uint32_t, uint32_t>> sections) {
  uint32_t pe = 0x80;
  // 24 is the 4-byte signature plus the 20-byte file header, and each section entry takes 40
  // bytes. With 224 and two sections that is 128 + 24 + 224 + 80 = 456 bytes.
  std::vector<uint8_t> h(pe + 24 + optionalSize + 40 * sections.size(), 0);
  h[0] = 'M';
  h[1] = 'Z';
  // PE fields are little-endian, so the lowest byte goes first.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(60, pe);
  h[pe] = 'P';
  h[pe + 1] = 'E';
  // Only the low byte of the count is set, so a case can have at most 255 sections.
  h[pe + 6] = static_cast<uint8_t>(sections.size());
  h[pe + 20] = static_cast<uint8_t>(optionalSize);
  h[pe + 21] = static_cast<uint8_t>(optionalSize >> 8);
  size_t table = pe + 24 + optionalSize;
  for (size_t i = 0; i < sections.size(); ++i) {
    // A pair is given as file offset, then size, while the entry stores the size first.
    put32(table + 40 * i + 16, sections[i].second);  // SizeOfRawData
    put32(table + 40 * i + 20, sections[i].first);   // PointerToRawData
  }
  return h;
}

TEST(SetupPayloadTest, ImageEndIsTheLargestSectionEnd) {
  // The last entry of the table is not the last section in the file.
  auto h = MakeHeaders(224, {{0x400, 0x1000}, {0x3400, 0x200}, {0x1400, 0x2000}});
  // The ends are 0x1400, 0x3600 and 0x3400. The middle entry wins with 0x3400 + 0x200.
  EXPECT_EQ(GetImageEndOffset(h.data(), h.size()), 0x3600u);
}

TEST(SetupPayloadTest, ImageEndFollowsTheOptionalHeaderSize) {
  // A 64-bit optional header (240 bytes) moves the table; a fixed offset would misread it.
  auto h = MakeHeaders(240, {{0x400, 0x600}, {0xA00, 0x200}});
  EXPECT_EQ(GetImageEndOffset(h.data(), h.size()), 0xC00u);
}

TEST(SetupPayloadTest, ImageEndOfBrokenHeaders) {
  auto none = MakeHeaders(224, {});
  EXPECT_EQ(GetImageEndOffset(none.data(), none.size()), 0u);
  auto h = MakeHeaders(224, {{0x400, 0x100}, {0x500, 0x100}});
  // Only the first entry fits in the bytes given.
  EXPECT_EQ(GetImageEndOffset(h.data(), h.size() - 1), 0x500u);
  // 40 bytes end before e_lfanew at offset 60, so there is nothing to follow and the result is 0.
  EXPECT_EQ(GetImageEndOffset(h.data(), 40), 0u);
  // Together with the next line this makes e_lfanew 0x7F0000FF.
  h[60] = 0xFF;
  h[63] = 0x7F;  // e_lfanew far outside
  EXPECT_EQ(GetImageEndOffset(h.data(), h.size()), 0u);
  // 0xFFFFFF00 + 0x1000 exceeds 32 bits and would wrap to 0xF00, an offset near the start of the
  // file. The result is held at the largest value instead.
  auto huge = MakeHeaders(224, {{0xFFFFFF00u, 0x1000}});
  EXPECT_EQ(GetImageEndOffset(huge.data(), huge.size()), 0xFFFFFFFFu);
}

class OverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("payload_test_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::create_directories(dir_);
    src_ = (dir_ / "stub.bin").string();
    dst_ = (dir_ / "out.tmp").string();
    // 8 bytes of stub and 9 of payload, 17 in all. The temporary stream closes at the end of the
    // statement, so the file is complete before a test opens it. The target is not created here,
    // as one test checks that it stays missing.
    std::ofstream(src_, std::ios::binary) << "STUBSTUBpayload\r\n";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Read(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  std::filesystem::path dir_;
  std::string src_, dst_;
};

TEST_F(OverlayTest, CopiesTheBytesBehindTheOffset) {
  // The old content is longer than the payload, so bytes left over from it would show in the
  // comparison.
  std::ofstream(dst_, std::ios::binary) << "old content that is longer than the payload";
  ASSERT_TRUE(CopyFileOverlay(src_, dst_, 8));
  EXPECT_EQ(Read(dst_), "payload\r\n");
  EXPECT_EQ(PayloadFileSize(src_), 17);
}

TEST_F(OverlayTest, NothingBehindTheOffsetWritesNothing) {
  EXPECT_FALSE(CopyFileOverlay(src_, dst_, 17));   // size equals offset
  EXPECT_FALSE(CopyFileOverlay(src_, dst_, 5000)); // truncated file: image end beyond its size
  EXPECT_FALSE(CopyFileOverlay((dir_ / "missing").string(), dst_, 1));
  // A refused copy must not leave even an empty target behind.
  EXPECT_FALSE(std::filesystem::exists(dst_));
  EXPECT_EQ(PayloadFileSize((dir_ / "missing").string()), -1);
}

TEST_F(OverlayTest, ReadsThePayloadFromAFile) {
  std::ofstream(dst_, std::ios::binary) << "A\r\n$\r\n$\r\n$\r\n$\r\n{P}\r\n";
  TSetupPayload p;
  ReadSetupPayloadFile(dst_, p);
  EXPECT_EQ(p.ScriptCommands, (List{"A"}));
  EXPECT_EQ(p.ProductCode, "{P}");
  // A file that cannot be read throws, unlike a short text, which reads as a payload with empty
  // items.
  EXPECT_THROW(ReadSetupPayloadFile((dir_ / "missing").string(), p), EPayloadError);
}

}  // namespace

namespace {

// tools/mkpayload.py made this file from sample_payload.json beside it; the end-to-end run checks
// that the writer still produces these bytes, so writer and reader are held to one order.
TEST(SetupPayloadTest, ReadsTheWritersSample) {
  // Binary mode matters: on Windows, text mode would turn CR LF into LF and the data would no
  // longer be the file's bytes.
  std::ifstream f(std::string(ENGINE_TEST_DATA) + "/sample.payload", std::ios::binary);
  ASSERT_TRUE(f.good());
  std::string data((std::istreambuf_iterator<char>(f)), {});
  TSetupPayload p;
  ReadSetupPayload(data, p);
  EXPECT_EQ(p.ScriptCommands, (List{"Comment", "Display Dialog", "Display Dialog"}));
  ASSERT_EQ(p.ScriptParamKeys.size(), 3u);
  EXPECT_EQ(p.ScriptParamKeys[2], "{KEY-2}");
  // The first two keys are compared with the key list instead of being spelled out, so the test
  // ties both lists together.
  EXPECT_EQ(p.ScriptParamList,
            (List{p.ScriptParamKeys[0], "first line", p.ScriptParamKeys[1], "Welcome", "$", "FALSE",
                  "{KEY-2}", "Finish"}));
  EXPECT_EQ(p.ScriptLineFlags, (List{"", "", "C", "", "C"}));
  EXPECT_EQ(p.ProductTitle, "Acme Tools \xE9");  // code page 1252
  EXPECT_EQ(p.PluginCommandList, (List{"Zap Thing"}));
  EXPECT_EQ(p.ProductVersion, "1.0.2");
  EXPECT_EQ(p.ScriptLineMedia, (List{"", "OFFLINE\\", ""}));
  EXPECT_EQ(p.CacheMode, 2);
  EXPECT_EQ(p.ComponentSizes, (List{"QORV-PREDEF-COMPONENT", "0", "Docs", "4096"}));
  EXPECT_TRUE(p.AskSetupLanguage);
  EXPECT_EQ(p.DefaultLanguage, "French");
  EXPECT_EQ(p.CompilerConstants, (List{"SINGLEINSTANCE", "TRUE", "CACHESOURCES", ""}));
  EXPECT_EQ(p.MediaCodePage, 1252u);
  EXPECT_EQ(p.ScriptSourceRefs, (List{"script.qs*1", "script.qs*2", "other.qs*7"}));
  EXPECT_EQ(p.NativeProgressTotal, 123456789012);
  EXPECT_EQ(p.InstallFileTable, (List{"0000ABCD", "NEWHEADER", "bin\\a.dll", "bin"}));
}

}  // namespace

namespace {

// A missing file gives an empty string and no error, so the caller has to check for that.
std::string ReadFixture(const char* name) {
  std::ifstream f(std::string(ENGINE_TEST_DATA) + "/" + name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), {});
}

// The C++ writer gives the build tool's bytes for the same payload; only the code page line
// differs, as the reader keeps the low 32 bits of the tool's 64-bit number.
TEST(SetupPayloadWriterTest, WritesTheBuildToolsBytes) {
  std::string sample = ReadFixture("sample.payload");
  ASSERT_FALSE(sample.empty());
  TSetupPayload p;
  ReadSetupPayload(sample, p);
  std::string expected = sample;
  // The search includes both line ends, so it can match only a whole line. That makes 2 + 10 + 2 =
  // 14 characters to replace.
  size_t at = expected.find("\r\n4294968548\r\n");
  ASSERT_NE(at, std::string::npos);
  expected.replace(at, 14, "\r\n1252\r\n");
  EXPECT_EQ(WriteSetupPayload(p), expected);
}

TEST(SetupPayloadWriterTest, WhatItWritesReadsBackTheSame) {
  TSetupPayload p;
  ReadSetupPayload(Script() + kTail, p);
  // "$" is allowed here because the writer turns it into a marker; in the other lists it is
  // refused.
  p.ScriptParamList.push_back("$");
  p.ProductCode = "$";  // a lone "$" outside a list is a plain text
  p.CacheMode = -7;
  p.NativeProgressTotal = INT64_MIN;
  p.MediaCodePage = 0xFFFFFFFFu;
  p.AskSetupLanguage = false;
  // An empty text at the end of a list must come back as an item and not vanish before the "$".
  p.ComponentSizes.push_back("");
  std::string bytes = WriteSetupPayload(p);
  TSetupPayload back;
  ReadSetupPayload(bytes, back);
  EXPECT_TRUE(back == p);
  EXPECT_EQ(WriteSetupPayload(back), bytes);
  EXPECT_NE(bytes.find("\r\n$WILD_DOLLAR$\r\n$\r\n"), std::string::npos);  // the parameter "$"
  // An empty payload still writes its four list ends, 3 bytes each.
  EXPECT_EQ(WriteSetupPayload(TSetupPayload{}).substr(0, 12), "$\r\n$\r\n$\r\n$\r\n");
}

// The line format has no general escape. A line break would split one text into two lines, a lone
// "$" would end its list early, and a parameter spelled like a marker would come back as "$". The
// writer throws instead of producing such a payload.
TEST(SetupPayloadWriterTest, RefusesWhatWouldReadBackOtherwise) {
  struct Case {
    const char* what;
    void (*spoil)(TSetupPayload&);
  };
  const Case cases[] = {
      {"line feed in a text", [](TSetupPayload& p) { p.ProductTitle = "a\nb"; }},
      {"carriage return in a list", [](TSetupPayload& p) { p.ScriptCommands.push_back("a\rb"); }},
      {"lone $ in a list", [](TSetupPayload& p) { p.MediaFileMap.push_back("$"); }},
      {"parameter read as $", [](TSetupPayload& p) { p.ScriptParamList.push_back("$Dollar$"); }},
      {"parameter marker", [](TSetupPayload& p) { p.ScriptParamList.push_back("$wild_dollar$"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An untouched payload can be written, so the exception comes from the spoiled field alone.
    TSetupPayload p;
    c.spoil(p);
    EXPECT_THROW(WriteSetupPayload(p), EPayloadError);
  }
  // Outside the parameters the markers are plain texts and travel as they are.
  TSetupPayload p;
  p.MediaSecrets = {"$WILD_DOLLAR$", "$DOLLAR$"};
  TSetupPayload back;
  ReadSetupPayload(WriteSetupPayload(p), back);
  EXPECT_EQ(back.MediaSecrets, p.MediaSecrets);
}

}  // namespace
