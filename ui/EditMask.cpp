/*
 * Parses an edit-mask string into one slot per shown character, then uses those slots to check
 * typed characters and to convert between a stored value and the text on screen. The constructor
 * builds the slots and the other methods just read them; the shown text and the selection belong
 * to the caller, who passes them in to be changed. Format turns a value into shown text and Text
 * goes back. The editing methods first refit a text whose length differs from the slot count, then
 * work by slot index.
 */
#include "ui/EditMask.h"

#include <algorithm>

namespace ui {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// ANSI code-page letters above 0x7F count as letters, as the system's own test does for the
// Western pages.
bool IsLetter(char c) {
  // Plain char may be signed, which would make bytes from 0x80 up negative and fail the 0xC0 test.
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= 0xC0 && u != 0xD7 && u != 0xF7);
}

// Changes ASCII letters alone; accented letters that IsLetter accepts keep the case they were
// typed in.
char ApplyCase(char c, int charCase) {
  if (charCase > 0 && c >= 'a' && c <= 'z') return char(c - 'a' + 'A');
  if (charCase < 0 && c >= 'A' && c <= 'Z') return char(c - 'A' + 'a');
  return c;
}

}  // namespace

// For example "!99/99;0;_" gives the mask "!99/99", literals left out of the value, and '_' as the
// blank. An empty save field keeps the literals.
TEditMask::TEditMask(std::string_view editMask) {
  // Fields are split at unescaped ';': the mask, the save flag, the blank character.
  std::vector<size_t> semis;
  // Stopping at two separators lets ';' itself be the blank character, as in "00;1;;".
  for (size_t i = 0; i < editMask.size(); ++i) {
    if (editMask[i] == '\\') ++i;
    else if (editMask[i] == ';' && semis.size() < 2) semis.push_back(i);
  }
  std::string_view mask = editMask.substr(0, semis.empty() ? editMask.size() : semis[0]);
  if (!semis.empty()) {
    std::string_view save = editMask.substr(semis[0] + 1, semis.size() > 1 ? semis[1] - semis[0] - 1 : npos);
    saveLiterals_ = save.empty() || save[0] != '0';
  }
  if (semis.size() > 1 && semis[1] + 1 < editMask.size()) blank_ = editMask[semis[1] + 1];

  int charCase = 0;
  for (size_t i = 0; i < mask.size(); ++i) {
    char c = mask[i];
    TMaskSlot s;
    // Each slot keeps the case mode in force where it stands, so '>' or '<' affects the slots
    // after it until the next switch; "<>" or "><" ends the conversion.
    s.charCase = charCase;
    switch (c) {
      case '\\':
        if (i + 1 >= mask.size()) continue;  // a trailing escape has nothing to escape
        s.literal = mask[++i];
        break;
      case '>':
        if (i + 1 < mask.size() && mask[i + 1] == '<') {
          ++i;
          charCase = 0;
        } else {
          charCase = 1;
        }
        continue;
      case '<':
        if (i + 1 < mask.size() && mask[i + 1] == '>') ++i, charCase = 0;
        else charCase = -1;
        continue;
      case '!':
        trimLeading_ = true;
        continue;
      case 'L': case 'l': s.kind = TMaskCharKind::Letter; break;
      case 'A': case 'a': s.kind = TMaskCharKind::AlphaNum; break;
      case 'C': case 'c': s.kind = TMaskCharKind::AnyChar; break;
      case '0': s.kind = TMaskCharKind::Digit, s.required = true; break;
      case '9': s.kind = TMaskCharKind::Digit; break;
      case '#': s.kind = TMaskCharKind::DigitOrSign; break;
      default: s.literal = c; break;
    }
    // Capital letter codes demand a character, their small forms leave it optional; '0' was marked
    // in its own case above.
    if (c == 'L' || c == 'A' || c == 'C') s.required = true;
    slots_.push_back(s);
  }
}

size_t TEditMask::NextEditable(size_t pos) const {
  for (size_t i = pos; i < slots_.size(); ++i)
    if (IsEditable(i)) return i;
  return npos;
}

// Looks strictly before pos, whereas NextEditable includes pos itself.
size_t TEditMask::PrevEditable(size_t pos) const {
  for (size_t i = std::min(pos, slots_.size()); i-- > 0;)
    if (IsEditable(i)) return i;
  return npos;
}

// Returns the character to store, with the slot's case applied, or 0 when it is refused. A space
// typed into an optional slot returns the blank, which clears it.
char TEditMask::Accept(size_t pos, char ch) const {
  if (!IsEditable(pos) || ch == 0) return 0;
  const TMaskSlot& s = slots_[pos];
  if (ch == ' ' && s.kind != TMaskCharKind::AnyChar) return s.required ? 0 : blank_;
  bool ok = false;
  switch (s.kind) {
    case TMaskCharKind::Letter: ok = IsLetter(ch); break;
    case TMaskCharKind::AlphaNum: ok = IsLetter(ch) || IsDigit(ch); break;
    case TMaskCharKind::AnyChar: ok = static_cast<unsigned char>(ch) >= 0x20; break;
    case TMaskCharKind::Digit: ok = IsDigit(ch); break;
    case TMaskCharKind::DigitOrSign: ok = IsDigit(ch) || ch == '+' || ch == '-'; break;
    case TMaskCharKind::Literal: break;
  }
  return ok ? ApplyCase(ch, s.charCase) : 0;
}

std::string TEditMask::EmptyText() const {
  std::string r;
  for (const TMaskSlot& s : slots_) r += s.kind == TMaskCharKind::Literal ? s.literal : blank_;
  return r;
}

// With "!999;0;_" the value "12" is padded to " 12" and shown as "_12". With "99/99" both "1234"
// and "12/34" give "12/34". A character its slot refuses is used up and the slot stays blank.
std::string TEditMask::Format(std::string_view value) const {
  if (Empty()) return std::string(value);
  std::string r = EmptyText();
  std::string padded;
  if (trimLeading_ && !saveLiterals_) {
    // Stripped leading blanks come back in front, so the value stays right-aligned.
    size_t editable = size_t(std::count_if(slots_.begin(), slots_.end(),
                                           [](const TMaskSlot& s) { return s.kind != TMaskCharKind::Literal; }));
    if (value.size() < editable) padded.assign(editable - value.size(), ' ');
  }
  padded += value;
  size_t v = 0;
  for (size_t i = 0; i < slots_.size() && v < padded.size(); ++i) {
    if (!IsEditable(i)) {
      if (padded[v] == slots_[i].literal) ++v;  // a value with literals: take them as they are
      continue;
    }
    char c = padded[v++];
    char a = c == blank_ ? 0 : Accept(i, c);
    if (a) r[i] = a;
  }
  return r;
}

// Literals come from the mask, not from the shown text, and slots beyond its end read as blank.
std::string TEditMask::Text(std::string_view shown) const {
  if (Empty()) return std::string(shown);
  std::string r;
  for (size_t i = 0; i < slots_.size(); ++i) {
    char c = i < shown.size() ? shown[i] : blank_;
    if (IsEditable(i)) r += c;
    else if (saveLiterals_) r += slots_[i].literal;
  }
  if (!saveLiterals_) {
    // When all is blank, both branches empty the string: min clamps npos to the size, and npos + 1
    // wraps to 0.
    if (trimLeading_) r.erase(0, std::min(r.find_first_not_of(blank_), r.size()));
    else r.erase(r.find_last_not_of(blank_) + 1);
  }
  // Must follow the trimming, which searches for the blank character. Without literals "1_/2_"
  // becomes "1_2_", then "1_2", then "1 2".
  std::replace(r.begin(), r.end(), blank_, ' ');
  return r;
}

bool TEditMask::Complete(std::string_view shown) const {
  for (size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].required && (i >= shown.size() || shown[i] == blank_ || shown[i] == ' ')) return false;
  return true;
}

void TEditMask::Erase(std::string& shown, size_t start, size_t length) const {
  for (size_t i = start; i < start + length && i < shown.size(); ++i)
    if (IsEditable(i)) shown[i] = blank_;
}

// pos is a copy, so callers may pass their selStart both as pos and as the output. Past the last
// editable slot the caret goes to the end with nothing selected.
void TEditMask::SelectFrom(size_t pos, size_t& selStart, size_t& selLength) const {
  size_t next = NextEditable(pos);
  if (next == npos) {
    selStart = slots_.size();
    selLength = 0;
  } else {
    selStart = next;
    selLength = 1;
  }
}

// In "99/99", typing '1' at 0 gives "1_/__" and selects slot 1; typing '/' there is refused by the
// digit slot, so the selection jumps to slot 3. False means the character had no use and the
// selection is unchanged.
bool TEditMask::Type(std::string& shown, size_t& selStart, size_t& selLength, char ch) const {
  if (shown.size() != slots_.size()) shown = Format(Text(shown));
  size_t pos = NextEditable(selStart);
  char a = pos == npos ? 0 : Accept(pos, ch);
  if (!a) {
    // A separator typed moves on to past the next literal that is the same character.
    for (size_t i = selStart; i < slots_.size(); ++i) {
      if (!IsEditable(i) && slots_[i].literal == ch) {
        SelectFrom(i + 1, selStart, selLength);
        return true;
      }
    }
    return false;
  }
  // Clears the whole selection before writing, because the range can include pos.
  Erase(shown, selStart, selLength);
  shown[pos] = a;
  SelectFrom(pos + 1, selStart, selLength);
  return true;
}

void TEditMask::Backspace(std::string& shown, size_t& selStart, size_t& selLength) const {
  if (shown.size() != slots_.size()) shown = Format(Text(shown));
  // A selection of one slot is the usual caret here, so it deletes backwards like an empty one;
  // only a longer selection is erased as a range.
  if (selLength > 1) {
    Erase(shown, selStart, selLength);
    SelectFrom(selStart, selStart, selLength);
    return;
  }
  // Literals are stepped over: from position 3 in "99/99" this clears slot 1.
  size_t p = PrevEditable(selStart);
  if (p == npos) return;
  shown[p] = blank_;
  selStart = p;
  selLength = 1;
}

void TEditMask::Delete(std::string& shown, size_t& selStart, size_t& selLength) const {
  if (shown.size() != slots_.size()) shown = Format(Text(shown));
  // An empty selection counts as one slot. Later characters do not move left, since each belongs
  // to its own slot.
  Erase(shown, selStart, std::max<size_t>(selLength, 1));
  SelectFrom(selStart, selStart, selLength);
}

}  // namespace ui
