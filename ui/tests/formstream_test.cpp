/*
 * Checks the conversion of dialogs between text and binary form. A corpus in the writer's own
 * layout goes to binary and back and must return unchanged; a binary fixture from another writer
 * is read and sent round once more. Extended reals are tested alone. The last two tests feed
 * damaged binary and text input and expect EReadError with a telling message.
 */
#include <gtest/gtest.h>

#include <string>

#include "ui/FormReader.h"
#include "ui/FormStream.h"

namespace ui {
namespace {

// The raw string below has bare line feeds where the writer ends lines with CR LF, so a CR goes in
// before each LF; otherwise the comparison would fail at the first line end.
std::string Crlf(std::string s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Every value kind the text form can express, in the writer's own layout.
const char* const kCorpus = R"(object PoolForm: TPoolForm
  Left = 0
  Top = -129
  Width = 40000
  Height = -2147483648
  Tag = 2147483648
  Caption = 'It''s'#13#10'two lines'
  Hint = 'caf'#233' '#8364
  Extended = 1.5
  Tiny = 1E-300
  Single = 0.25s
  Money = -12.3456c
  Date = 45000.5d
  Flag = True
  Off = False
  Ref = nil
  Nothing = Null
  Color = clBtnFace
  Font.Style = [fsBold, fsItalic]
  Empty = []
  Long = 
    'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa' +
    'bbbb'
  Items.Strings = (
    'one'
    ''
    'three')
  Nested = (
    1
    (
      'x'))
  NoItems = ()
  Picture.Data = {
    0954506E67496D61676589504E470D0A1A0A0000000D49484452000000010000
    0001}
  Blob = {}
  Columns = <
    item
      Width = 50
      Caption = 'A'
    end
    item [3]
    end>
  None = <>
  object Panel1: TPanel
    Left = 8
    object Button1: TButton [2]
      Caption = 'OK'
    end
  end
  inherited Old: TLabel
  end
  inline Frame1: TFrame1
  end
  object TTimer
  end
end
)";

TEST(FormStream, TextToBinaryAndBackIsIdentity) {
  const std::string text = Crlf(kCorpus);
  std::vector<uint8_t> file = FormTextToDialogFile(text);
  EXPECT_EQ(file[0], 0xFF);
  // The upper-cased class name starts at offset 3. The explicit length 10 keeps the closing zero
  // byte in the comparison: nine letters and the zero.
  EXPECT_EQ(std::string(file.begin() + 3, file.begin() + 13), std::string("TPOOLFORM\0", 10));
  EXPECT_EQ(DialogFileToFormText(file.data(), file.size()), text);
}

TEST(FormStream, BinaryKindsFromAnIndependentWriter) {
  // kinds.dfm is written by tools/dfm_fixture.py.
  std::string path = std::string(ENGINE_TEST_DATA) + "/kinds.dfm";
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> data(4096);
  data.resize(std::fread(data.data(), 1, data.size(), f));
  std::fclose(f);
  std::string text = DialogFileToFormText(data.data(), data.size());
  EXPECT_NE(text.find("Caption = 'Next '#8594"), std::string::npos) << text;   // UTF-8
  EXPECT_NE(text.find("Caption = 'Caf'#233' '#8364"), std::string::npos);      // ANSI 1252
  EXPECT_NE(text.find("Text = #252'ber'"), std::string::npos);                  // wide
  EXPECT_NE(text.find("HelpContext = 7"), std::string::npos);                   // int64
  EXPECT_NE(text.find("Frequency = 2.0"), std::string::npos);                   // double
  EXPECT_NE(text.find("object Label1: TLabel [0]"), std::string::npos);      // prefix
  // Text back to binary keeps the values, though the writer picks its own kinds.
  std::vector<uint8_t> again = FormTextToDialogFile(text);
  EXPECT_EQ(DialogFileToFormText(again.data(), again.size()), text);
}

TEST(FormStream, ExtendedRealsConvertBothWays) {
  // An extended has a wider mantissa and exponent than a double, so the comparison can be exact,
  // even for 5e-324, the smallest subnormal double.
  for (double v : {0.0, 1.0, -2.5, 1e-300, 3.141592653589793, 1e308, 5e-324}) {
    uint8_t b[10];
    DoubleToExtended(v, b);
    EXPECT_EQ(ExtendedToDouble(b), v);
  }
  const uint8_t one[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};  // 1.0 as the FPU stores it
  EXPECT_EQ(ExtendedToDouble(one), 1.0);
}

// Takes ints so that character literals and values above 127 can share one list without narrowing
// errors.
std::vector<uint8_t> Bytes(std::initializer_list<int> v) {
  std::vector<uint8_t> out;
  for (int b : v) out.push_back(static_cast<uint8_t>(b));
  return out;
}

TEST(FormStream, BadFilesFailClearly) {
  std::vector<uint8_t> good = FormTextToDialogFile("object F: TForm\n Caption = 'x'\nend\n");
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    const char* message;
  };
  std::vector<uint8_t> truncated(good.begin(), good.end() - 3);
  std::vector<uint8_t> hugeLen = good;
  // Offset 11 follows 3 leading bytes, 6 of name with its zero and 2 of flags.
  hugeLen[11] = hugeLen[12] = hugeLen[13] = hugeLen[14] = 0xFF;  // after "TFORM"  // size field
  std::vector<uint8_t> noSig = good;
  noSig[15] = 'X';
  // Kind byte 12 announces 0x7FFFFFFF bytes, low byte first, but one byte follows.
  std::vector<uint8_t> hugeString = WrapFormResource(
      Bytes({'T', 'P', 'F', '0', 1, 'F', 1, 'f', 1, 'C', 12, 0xFF, 0xFF, 0xFF, 0x7F, 0}), "F");
  // The count 0xFFFFFFFF is -1 as a signed 32-bit number, so the bounds check must hold for that
  // reading too.
  std::vector<uint8_t> hugeWide = WrapFormResource(
      Bytes({'T', 'P', 'F', '0', 1, 'F', 1, 'f', 1, 'C', 18, 0xFF, 0xFF, 0xFF, 0xFF, 0}), "F");
  std::vector<uint8_t> badType =
      WrapFormResource(Bytes({'T', 'P', 'F', '0', 1, 'F', 1, 'f', 1, 'C', 99, 0, 0}), "F");
  std::vector<uint8_t> deep = Bytes({'T', 'P', 'F', '0'});
  // Each round opens a component with class F, an empty name and no properties, and nothing closes
  // it. The depth limit must stop the reader before level 200, or the data would run out first.
  for (int i = 0; i < 200; ++i) {
    for (int b : {1, int('F'), 0, 0}) deep.push_back(static_cast<uint8_t>(b));
  }
  deep = WrapFormResource(deep, "F");
  Case cases[] = {
      {"empty", {}, "header"},
      {"wrong header", Bytes({0xFE, 10, 0, 'F', 0, 0, 0, 0, 0, 0, 0}), "header"},
      {"wrong type", Bytes({0xFF, 5, 0, 'F', 0, 0, 0, 0, 0, 0, 0}), "header"},
      {"truncated", truncated, "truncated"},
      {"huge length", hugeLen, "truncated"},
      {"no signature", noSig, "TPF0"},
      {"huge string", hugeString, "truncated"},
      {"huge wide string", hugeWide, "truncated"},
      {"bad value type", badType, "value type"},
      {"deep nesting", deep, "nested"},
  };
  for (const auto& c : cases) {
    try {
      DialogFileToFormText(c.data.data(), c.data.size());
      ADD_FAILURE() << c.what << " was accepted";
    } catch (const EReadError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.what << ": " << e.what();
    }
  }
}

TEST(FormStream, BadTextNamesTheLine) {
  const char* cases[] = {
      "object F: TForm\n  Caption = 'open\nend\n",
      "object F: TForm\n  Caption = \nend\n",
      "object F: TForm\n  Data = {0A0}\nend\n",
      "object F: TForm\n  Items = (\n 'a'\n",
      "object F: TForm\n  S = [a b]\nend\n",
      "object F: TForm\nend\nobject G: TForm\nend\n",
      "object F: TForm\n  Caption = #99999999\nend\n",
  };
  for (const char* text : cases) {
    try {
      ParseFormText(text);
      ADD_FAILURE() << text;
    } catch (const EReadError& e) {
      // rfind from position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(std::string(e.what()).rfind("Line ", 0), 0u) << e.what();
    }
  }
}

}  // namespace
}  // namespace ui
