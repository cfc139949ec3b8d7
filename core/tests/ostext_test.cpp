// Text helpers of the file, process and system functions (host and Wine).
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "base/SysUtils.h"
#include "core/FileUtils.h"
#include "core/OsFunctions.h"
#include "core/SysInfo.h"

// One table drives four helpers. An empty path stays empty instead of becoming a lone backslash,
// which would mean the root. In "my.exetool.exe" the first ".exe" is the one removed, not the
// last, giving "mytool.exe". "D:name.txt" shows that a colon ends the folder part just as a
// backslash does.
TEST(PathText, TrailingBackslashAndNames) {
  struct Case { const char* in; const char* ensured; const char* noExt; const char* ext; };
  const Case cases[] = {
      {"", "", "", ""},
      {"C:\\", "C:\\", "", ""},
      {"C:\\a\\setup.exe", "C:\\a\\setup.exe\\", "setup", "exe"},
      {"C:\\a\\my.exetool.exe", "C:\\a\\my.exetool.exe\\", "mytool.exe", "exe"},
      {"C:\\a\\README", "C:\\a\\README\\", "README", ""},
      {"D:name.txt", "D:name.txt\\", "name", "txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(EnsureTrailingBackslash(c.in), c.ensured);
    EXPECT_EQ(AddTrailingBackslash(c.in), c.ensured);
    EXPECT_EQ(ExtractFileNameNoExt(c.in), c.noExt);
    EXPECT_EQ(ExtractFileExtNoDot(c.in), c.ext);
  }
  // Exactly one backslash goes, even from a drive root or when the path ends in two.
  EXPECT_EQ(ExcludeTrailingBackslash("C:\\"), "C:");
  EXPECT_EQ(ExcludeTrailingBackslash("C:\\a\\\\"), "C:\\a\\");
}

// The first three groups are reversed digit by digit (01234567 becomes 76543210, 89AB becomes
// BA98), while in the last two the digits swap within each pair (0123 becomes 1032). Braces are
// optional, letter case is kept, and a text that is no GUID gives an empty result.
TEST(OsText, PackGuid) {
  EXPECT_EQ(PackGuid("{01234567-89AB-CDEF-0123-456789ABCDEF}"), "76543210BA98FEDC1032547698BADCFE");
  EXPECT_EQ(PackGuid("01234567-89ab-cdef-0123-456789abcdef"), "76543210ba98fedc1032547698badcfe");
  EXPECT_EQ(PackGuid("not a guid"), "");
}

TEST(OsText, FormatGuidText) {
  // The first three fields are stored low byte first, so 67 45 23 01 prints as 01234567 and ab 89
  // as 89ab; the last eight bytes print in stored order.
  const unsigned char b[16] = {0x67, 0x45, 0x23, 0x01, 0xab, 0x89, 0xef, 0xcd,
                               0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
  EXPECT_EQ(FormatGuidText(b), "{01234567-89ab-cdef-0123-456789abcdef}");
}

TEST(OsText, SplitAndStarredParts) {
  std::string before, after = "stale";
  SplitAtText("a=b=c", before, after, "=");
  EXPECT_EQ(before, "a");
  EXPECT_EQ(after, "b=c");
  // Without a separator the whole text goes to the first part, and the second must be cleared, as
  // it still holds "b=c" from the call before.
  SplitAtText("abc", before, after, "=");
  EXPECT_EQ(before, "abc");
  EXPECT_EQ(after, "");
  SplitAtText("key::value", before, after, "::");
  EXPECT_EQ(before, "key");
  EXPECT_EQ(after, "value");

  struct Case { const char* text; const char* name; int number; };
  // The text is a path, a star and a number. The name loses its folder and its last extension
  // only, so "a.b.c" gives "a.b". Without a star both parts come back blank, and a number that
  // cannot be read gives 0. A leading zero does not mean octal: "010" is 10, not 8.
  const Case cases[] = {{"C:\\x\\setup.exe*3", "setup", 3},
                        {"setup*x", "setup", 0},
                        {"setup.exe", "", 0},
                        {"*12", "", 12},
                        {"a.b.c*-4", "a.b", -4},
                        {"main.zim*+7", "main", 7},
                        // decimal only: the hexadecimal forms of StrToInt are no number here
                        {"main.zim*$10", "main", 0},
                        {"main.zim*x10", "main", 0},
                        {"main.zim*0x10", "main", 0},
                        {"main.zim*-$10", "main", 0},
                        {"main.zim*010", "main", 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StarredNamePart(c.text), c.name);
    EXPECT_EQ(StarredNumberPart(c.text), c.number);
  }
}

// Each call cuts the leading component and its dot from the caller's string, so repeated calls
// walk "6.1.7600" as 6, 1, 7600 and then 0 once nothing is left.
TEST(OsText, TakeVersionNumberWalksTheComponents) {
  std::string v = "6.1.7600";
  EXPECT_EQ(TakeVersionNumber(v), 6);
  EXPECT_EQ(v, "1.7600");
  EXPECT_EQ(TakeVersionNumber(v), 1);
  EXPECT_EQ(TakeVersionNumber(v), 7600);
  EXPECT_EQ(v, "");
  EXPECT_EQ(TakeVersionNumber(v), 0);

  std::string tail = "10.beta";
  EXPECT_EQ(TakeVersionNumber(tail), 10);
  EXPECT_EQ(TakeVersionNumber(tail), 0);  // a last part that is no number reads as 0
  EXPECT_EQ(tail, "");

  // Decimal only: the hexadecimal forms of StrToInt are no number here.
  for (const char* hex : {"$10", "x10", "X10", "0x10", "-$1"}) {
    // The position decides how bad text is treated: as the last component "$10" reads as 0 and is
    // used up, but with ".2" behind it the same text raises.
    std::string last = hex;
    EXPECT_EQ(TakeVersionNumber(last), 0) << hex;
    EXPECT_EQ(last, "") << hex;
    std::string first = std::string(hex) + ".2";
    EXPECT_THROW(TakeVersionNumber(first), EConvertError) << hex;
  }
  std::string padded = "007.5";
  EXPECT_EQ(TakeVersionNumber(padded), 7);

  std::string bad = "x.1";
  EXPECT_THROW(TakeVersionNumber(bad), EConvertError);
  // An empty component before a dot raises, unlike a wholly empty string, which reads as 0.
  std::string empty = ".5";
  EXPECT_THROW(TakeVersionNumber(empty), EConvertError);
  std::string t = "v1.2";
  try {
    TakeVersionNumber(t);
    ADD_FAILURE() << "a component that is no number raises";
  } catch (const EConvertError& e) {
    // The message quotes the component alone, without the ".2" that followed it.
    EXPECT_EQ(e.Message(), "'v1' is not a valid integer value");
  }
}

TEST(OsText, LegalFileNames) {
  struct Case { const char* path; bool legal; };
  // Only the part after the last backslash or colon is judged. An empty name, as in "C:\dir\",
  // passes. The forward slash is not a separator but a forbidden character, so "C:\dir/" has the
  // name "dir/" and fails.
  const Case cases[] = {{"C:\\dir\\file.txt", true}, {"C:\\dir\\fi?le", false}, {"a*b", false},
                        {"C:\\dir\\a<b", false},     {"x\"y", false},          {"pipe|", false},
                        {"C:\\dir\\", true},         {"dir/name.txt", false},
                        {"a/b.txt", false},          {"C:\\dir/", false},    {"C:name", true},
                        {"C:\\dir\\a:b", true}};  // ":" splits the path: "b" is the name
  for (const auto& c : cases) EXPECT_EQ(IsLegalFileName(c.path), c.legal) << c.path;
}

// The result has one byte for every two characters, and an odd last digit is dropped. Conversion
// stops at the first bad pair and leaves the rest zero: "0aZZ10" gives 0A 00 00, although "10"
// would be valid.
TEST(OsText, HexToByteArray) {
  struct Case { const char* text; std::vector<uint8_t> bytes; };
  const Case cases[] = {{"0aFF", {0x0A, 0xFF}},
                        {"0aZZ10", {0x0A, 0x00, 0x00}},
                        {"abc", {0xAB}},
                        {"", {}},
                        {"g0", {0x00}}};
  for (const auto& c : cases) EXPECT_EQ(HexToByteArray(c.text), c.bytes) << c.text;
}

TEST(OsText, IsNon386ImageReadsTheMachineField) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / "ostext_image_test";
  fs::create_directories(dir);
  // Writes a 512-byte image with only the fields under test: "MZ", the header offset at byte 60
  // with the low byte first, the optional "PE" signature, and the machine value four bytes after
  // it. The stream is a temporary, so the file is closed before its path is returned.
  auto image = [&](const char* name, uint16_t machine, bool peSig, uint32_t offset) {
    std::vector<unsigned char> b(0x200, 0);
    b[0] = 'M';
    b[1] = 'Z';
    for (int i = 0; i < 4; ++i) b[60 + i] = static_cast<unsigned char>(offset >> (8 * i));
    // Keeps the writes inside the buffer. Offset 0x1F0 still passes, since 0x1F6 is below 0x200,
    // but signature and file header take 24 bytes and would end at 0x208.
    if (offset && offset + 6 < b.size()) {
      if (peSig) {
        b[offset] = 'P';
        b[offset + 1] = 'E';
      }
      b[offset + 4] = static_cast<unsigned char>(machine);
      b[offset + 5] = static_cast<unsigned char>(machine >> 8);
    }
    fs::path p = dir / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return p.string();
  };
  EXPECT_TRUE(IsNon386Image(image("x64.exe", 0x8664, true, 0x80)));
  EXPECT_FALSE(IsNon386Image(image("x86.exe", 0x14C, true, 0x80)));
  EXPECT_FALSE(IsNon386Image(image("nope.exe", 0x8664, false, 0x80)));
  EXPECT_FALSE(IsNon386Image(image("zero.exe", 0x8664, true, 0)));
  EXPECT_FALSE(IsNon386Image(image("short.exe", 0x8664, true, 0x1F0)));  // header runs past the end
  // At 67 characters the text fills a DOS header, so its content and not its length must cause the
  // false.
  std::ofstream(dir / "text.txt") << "just some text that is long enough to fill a DOS header of 64 bytes";
  EXPECT_FALSE(IsNon386Image((dir / "text.txt").string()));
  EXPECT_FALSE(IsNon386Image((dir / "missing.exe").string()));
  fs::remove_all(dir);
}

TEST(SysInfoText, WindowsVersionRules) {
  struct Case { uint32_t platform, major, minor, build; const char* csd; bool nt; uint32_t outMinor, sp; };
  // On platform 1 the high word of the build repeats the version: 0x40A08AE is 4.10 with build
  // 0x8AE (2222). Above 0x40A08AD the minor version becomes 11. The service pack is the whole
  // number at the end of the text, so "Service Pack 10" gives 10, and a text such as "A" gives 0.
  const Case cases[] = {
      {1, 4, 10, 0x40A08AE, "A", false, 11, 0},   // Windows 98 second edition
      {1, 4, 10, 0x40A07CE, "", false, 10, 0},    // first edition
      {1, 4, 10, 0x40A08AD, "", false, 10, 0},    // the limit itself is not above it
      {2, 4, 10, 0x40A08AE, "", true, 10, 0},     // only the 9x platform is adjusted
      {2, 4, 0, 1381, "Service Pack 6", true, 0, 6},
      {2, 6, 1, 7601, "Service Pack 1", true, 1, 1},
      {2, 5, 1, 2600, "Service Pack 10", true, 1, 10},
      {2, 5, 1, 2600, "", true, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.csd);
    TWindowsVersion v = ComputeWindowsVersion(c.platform, c.major, c.minor, c.build, c.csd);
    EXPECT_EQ(v.IsNT, c.nt);
    EXPECT_EQ(v.Major, c.major);
    EXPECT_EQ(v.Minor, c.outMinor);
    EXPECT_EQ(v.ServicePack, c.sp);
  }
}

TEST(SysInfoText, QuotesRoundingAndNumbers) {
  EXPECT_EQ(RemoveQuotes("\"C:\\a b\\\""), "C:\\a b\\");
  // Besides the quotes this one drops a single trailing backslash, which RemoveQuotes keeps.
  EXPECT_EQ(StripPathQuotes("\"C:\\a b\\\""), "C:\\a b");
  EXPECT_EQ(StripPathQuotes("C:\\\\"), "C:\\");
  // Minus 5 GiB does not fit in 32 bits, so a narrowed conversion would show here.
  EXPECT_EQ(Int64ToText(-5368709120LL), "-5368709120");
  const uint64_t MiB = 1048576;
  EXPECT_EQ(BytesToRoundedMiB(0), 0);
  EXPECT_EQ(BytesToRoundedMiB(MiB / 2), 0);            // half to even: 0
  EXPECT_EQ(BytesToRoundedMiB(MiB + MiB / 2), 2);      // 1.5 -> 2
  EXPECT_EQ(BytesToRoundedMiB(2 * MiB + MiB / 2), 2);  // 2.5 -> 2
  // One byte over the half is no longer a tie, so it rounds up to 3.
  EXPECT_EQ(BytesToRoundedMiB(2 * MiB + MiB / 2 + 1), 3);
  EXPECT_EQ(BytesToRoundedMiB(8192 * MiB), 8192);
}
