// The class library's edit masks ("mask;save-literals;blank-char"), kept apart from any window:
// the mask edit shows its literals and blanks in the edit and lets each typed character through
// only where the mask allows it.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

enum class TMaskCharKind { Literal, Letter, AlphaNum, AnyChar, Digit, DigitOrSign };

// One position of the shown text.
struct TMaskSlot {
  TMaskCharKind kind = TMaskCharKind::Literal;
  bool required = false;
  char literal = 0;  // for Literal
  int charCase = 0;  // 1 upper, -1 lower, 0 as typed
};

class TEditMask {
 public:
  static constexpr size_t npos = std::string::npos;

  TEditMask() = default;
  explicit TEditMask(std::string_view editMask);

  bool Empty() const { return slots_.empty(); }  // no mask: a plain edit
  size_t Length() const { return slots_.size(); }
  const std::vector<TMaskSlot>& Slots() const { return slots_; }
  bool SaveLiterals() const { return saveLiterals_; }
  char Blank() const { return blank_; }
  bool TrimLeading() const { return trimLeading_; }

  bool IsEditable(size_t pos) const { return pos < slots_.size() && slots_[pos].kind != TMaskCharKind::Literal; }
  size_t NextEditable(size_t pos) const;  // at or after pos
  size_t PrevEditable(size_t pos) const;  // strictly before pos
  // The character stored for ch at an editable position (case applied), the blank for a space
  // in an optional position, or 0 when the position does not take it.
  char Accept(size_t pos, char ch) const;

  std::string EmptyText() const;  // literals and blanks only
  // The shown text for a value, with or without literals; characters the mask does not take
  // leave a blank.
  std::string Format(std::string_view value) const;
  // The text read back from the shown text: literals kept or stripped per the save flag,
  // blanks read as spaces (trailing ones, or leading ones with '!', dropped when stripped).
  std::string Text(std::string_view shown) const;
  // Every required position is filled.
  bool Complete(std::string_view shown) const;

  // Editing the shown text, selection in and out. A typed character goes to the next editable
  // position (a literal typed skips to past that literal); afterwards the next editable
  // position is selected, or the caret is put at the end when the mask is filled. False when
  // the character was refused (nothing changed).
  bool Type(std::string& shown, size_t& selStart, size_t& selLength, char ch) const;
  void Backspace(std::string& shown, size_t& selStart, size_t& selLength) const;
  void Delete(std::string& shown, size_t& selStart, size_t& selLength) const;

 private:
  void Erase(std::string& shown, size_t start, size_t length) const;
  void SelectFrom(size_t pos, size_t& selStart, size_t& selLength) const;

  std::vector<TMaskSlot> slots_;
  bool saveLiterals_ = true;
  char blank_ = '_';
  bool trimLeading_ = false;
};

}  // namespace ui
