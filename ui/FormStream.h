// The class library's form stream ("TPF0") and its text form, as a tree of objects and
// property values; the resource header that dialog files carry around the stream.
// Platform-neutral. Texts in the tree are UTF-8; identifiers are ASCII. The reader hands
// texts to the model in the engine's 8-bit ANSI code page (see Utf8ToAnsi).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/Components.h"

namespace ui {

enum class TValueType : uint8_t {
  vaNull = 0, vaList = 1, vaInt8 = 2, vaInt16 = 3, vaInt32 = 4, vaExtended = 5, vaString = 6,
  vaIdent = 7, vaFalse = 8, vaTrue = 9, vaBinary = 10, vaSet = 11, vaLString = 12, vaNil = 13,
  vaCollection = 14, vaSingle = 15, vaCurrency = 16, vaDate = 17, vaWString = 18, vaInt64 = 19,
  vaUTF8String = 20, vaDouble = 21,
};

struct TFormProp;

struct TFormItem {  // one item of a collection
  bool hasIndex = false;
  int64_t index = 0;
  std::vector<TFormProp> props;
};

struct TFormValue {
  TValueType type = TValueType::vaNull;
  int64_t i = 0;      // integers, currency (scaled by 10000)
  double f = 0;       // extended, single, double, date
  std::string s;      // strings (UTF-8), identifiers
  // ANSI strings of a binary stream (vaString, vaLString): the stream's own bytes, which are
  // already texts of the ANSI code page and go to the model unchanged.
  bool hasRaw = false;
  std::string raw;
  std::vector<std::string> set;
  std::vector<TFormValue> list;
  std::vector<uint8_t> bin;
  std::vector<TFormItem> items;

  bool IsInteger() const;
  bool IsString() const;
};

struct TFormProp {
  std::string name;  // may be dotted: "Font.Style", "Items.Strings"
  TFormValue value;
};

enum TFilerFlag : uint8_t { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

struct TFormObject {
  uint8_t flags = 0;
  int64_t childPos = 0;
  std::string className;
  std::string name;
  std::vector<TFormProp> props;
  std::vector<TFormObject> children;
};

// The engine's texts are 8-bit texts of the system's ANSI code page, as the class library's
// are. Stream texts that are not ANSI (wide and UTF-8 strings, the text form) are converted
// through this hook; the Windows build sets it to the system conversion (CP_ACP). The default
// maps to Windows-1252. Characters the code page lacks become '?'.
using TAnsiEncoder = std::function<std::string(std::string_view utf8)>;
TAnsiEncoder SetAnsiEncoder(TAnsiEncoder encoder);  // returns the one it replaces
std::string Utf8ToAnsi(std::string_view utf8);
std::string Utf8ToCp1252(std::string_view utf8);
// The text a string value gives the model: the raw bytes of an ANSI stream string, else the
// conversion of its UTF-8 text.
std::string AnsiTextOf(const TFormValue& v);

// Nesting of objects, lists and collections that a stream may use; deeper input is refused.
constexpr int kMaxFormNesting = 64;

// Binary stream starting with "TPF0". Throws EReadError with a clear message on bad input.
TFormObject ParseFormStream(const uint8_t* data, size_t size);
std::vector<uint8_t> WriteFormStream(const TFormObject& root);

// Text form ("object Form1: TForm1 ... end"). Throws EReadError with the line number.
TFormObject ParseFormText(std::string_view text);
std::string WriteFormText(const TFormObject& root);

// The resource header of a dialog file around a stream; the resource name is the upper-cased
// root class name.
std::vector<uint8_t> WrapFormResource(const std::vector<uint8_t>& stream, std::string_view name);
// Returns the stream inside a dialog file's resource header; throws EReadError.
std::vector<uint8_t> UnwrapFormResource(const uint8_t* data, size_t size);

// Converters between the two forms (the dialog file, with its resource header).
std::vector<uint8_t> FormTextToDialogFile(std::string_view text);
std::string DialogFileToFormText(const uint8_t* data, size_t size);

// 80-bit extended reals as the stream stores them.
void DoubleToExtended(double v, uint8_t out[10]);
double ExtendedToDouble(const uint8_t in[10]);

}  // namespace ui
