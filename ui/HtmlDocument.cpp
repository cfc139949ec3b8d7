/*
 * Turns HTML text into a flat list of blocks in one forward pass, without building a tree. Run
 * splits the input into text, which is entity-decoded and handed to Text, and tags, which ReadTag
 * reads and Handle acts on by changing style counters and stacks, opening or ending blocks, or
 * adding runs. Style reads that state whenever a run is made, so a tag affects only what follows
 * it. Target decides where runs land: the open table cell, else the open block, else a new
 * paragraph. Counters and stacks are guarded against closing tags that have no opening one.
 */
#include "ui/HtmlDocument.h"

#include <cctype>
#include <cstdlib>
#include <map>

namespace ui {
namespace {

// Works byte by byte and keeps the length, so an offset found in the lowered copy is valid in the
// original. The cast matters because tolower is undefined for negative char values.
std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

struct Tag {
  std::string name;  // lower case, without the slash
  bool closing = false;
  std::map<std::string, std::string> attrs;  // names lower case, values decoded
  // An absent attribute and one without a value both give an empty string.
  std::string Attr(const char* n) const {
    auto it = attrs.find(n);
    return it == attrs.end() ? std::string() : it->second;
  }
};

// Reads one tag starting after '<'; pos ends after '>'.
Tag ReadTag(std::string_view s, size_t& pos) {
  Tag t;
  if (pos < s.size() && s[pos] == '/') {
    t.closing = true;
    ++pos;
  }
  size_t start = pos;
  while (pos < s.size() && !IsSpace(s[pos]) && s[pos] != '>' && s[pos] != '/') ++pos;
  // The name ends at a slash too, so "<br/>" is read as br.
  t.name = Lower(s.substr(start, pos - start));
  while (pos < s.size() && s[pos] != '>') {
    while (pos < s.size() && (IsSpace(s[pos]) || s[pos] == '/')) ++pos;
    if (pos >= s.size() || s[pos] == '>') break;
    size_t ns = pos;
    while (pos < s.size() && !IsSpace(s[pos]) && s[pos] != '=' && s[pos] != '>') ++pos;
    std::string name = Lower(s.substr(ns, pos - ns));
    while (pos < s.size() && IsSpace(s[pos])) ++pos;
    std::string value;
    if (pos < s.size() && s[pos] == '=') {
      ++pos;
      while (pos < s.size() && IsSpace(s[pos])) ++pos;
      if (pos < s.size() && (s[pos] == '"' || s[pos] == '\'')) {
        char q = s[pos++];
        size_t vs = pos;
        while (pos < s.size() && s[pos] != q) ++pos;
        value = DecodeHtmlEntities(s.substr(vs, pos - vs));
        // Without a closing quote the value runs to the end of the input, and there is no quote to
        // step over.
        if (pos < s.size()) ++pos;
      } else {
        // An unquoted value ends only at whitespace or '>', so the slash in href=docs/a.htm stays
        // part of it.
        size_t vs = pos;
        while (pos < s.size() && !IsSpace(s[pos]) && s[pos] != '>') ++pos;
        value = DecodeHtmlEntities(s.substr(vs, pos - vs));
      }
    }
    // emplace keeps the first value when an attribute is repeated.
    if (!name.empty()) t.attrs.emplace(name, value);
    if (pos == ns) ++pos;  // a stray character: step over it
  }
  if (pos < s.size()) ++pos;  // '>'
  return t;
}

// Returns the codes of HtmlBlock::align. A missing or unknown value keeps the inherited alignment.
int AlignOf(const Tag& t, int inherited) {
  std::string a = Lower(t.Attr("align"));
  if (a == "center" || a == "middle") return 1;
  if (a == "right") return 2;
  if (a == "left") return 0;
  return inherited;
}

class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  // Moves the document out at the end, so a Parser is good for one run.
  HtmlDocument Run() {
    size_t pos = 0;
    while (pos < s_.size()) {
      char c = s_[pos];
      if (c == '<' && pos + 1 < s_.size()) {
        char n = s_[pos + 1];
        // Comments are tested before other "<!" constructs because they may contain '>'. An
        // unterminated comment swallows the rest of the input.
        if (s_.compare(pos, 4, "<!--") == 0) {
          size_t end = s_.find("-->", pos + 4);
          pos = end == std::string_view::npos ? s_.size() : end + 3;
          continue;
        }
        if (n == '!' || n == '?') {
          size_t end = s_.find('>', pos);
          pos = end == std::string_view::npos ? s_.size() : end + 1;
          continue;
        }
        if (std::isalpha(static_cast<unsigned char>(n)) || n == '/') {
          ++pos;
          Tag t = ReadTag(s_, pos);
          Handle(t, pos);
          continue;
        }
      }
      // Searching from pos + 1 takes a '<' that opens no tag as text and guarantees progress. "a <
      // b" arrives as "a " and "< b", which Text joins into one run again.
      size_t next = s_.find('<', pos + 1);
      if (next == std::string_view::npos) next = s_.size();
      Text(DecodeHtmlEntities(s_.substr(pos, next - pos)));
      pos = next;
    }
    return std::move(doc_);
  }

 private:
  // The returned pointer is good only until the document grows, so callers use it at once. Opening
  // the block here, on demand, means that text outside any block element still gets a paragraph
  // with the current alignment.
  std::vector<HtmlRun>* Target() {
    if (cell_) return &cell_->runs;
    if (!block_) {
      doc_.blocks.push_back({});
      doc_.blocks.back().kind = pre_ ? HtmlBlock::Preformatted : HtmlBlock::Paragraph;
      doc_.blocks.back().align = align_;
      block_ = &doc_.blocks.back();
    }
    return &block_->runs;
  }

  HtmlRun Style() const {
    HtmlRun r;
    r.bold = bold_ > 0 || heading_ > 0;
    r.italic = italic_ > 0;
    r.underline = underline_ > 0;
    r.pre = pre_ > 0;
    r.heading = heading_;
    r.sizeStep = sizes_.empty() ? 0 : sizes_.back();
    r.color = colors_.empty() ? 0xFFFFFFFFu : colors_.back();
    r.href = href_;
    return r;
  }

  void Text(std::string text) {
    // The title is tested before skip_, because it normally sits inside the head, whose other text
    // is dropped.
    if (inTitle_) {
      doc_.title += text;
      return;
    }
    if (skip_) return;
    if (!pre_) {
      std::string collapsed;
      for (char c : text) {
        if (IsSpace(c)) {
          if (collapsed.empty() || collapsed.back() != ' ') collapsed.push_back(' ');
        } else {
          // A non-breaking space becomes a plain one only after the collapsing test, so two of
          // them between words stay two spaces.
          collapsed.push_back(c == '\xA0' ? ' ' : c);
        }
      }
      text.swap(collapsed);
      // Between blocks whitespace means nothing.
      if (text == " " && !block_ && !cell_) return;
      if (text == " " && cell_ && cell_->runs.empty()) return;
    }
    // Leaves before Target, which would open a block for nothing.
    if (text.empty()) return;
    auto* runs = Target();
    // Collapsing continues across runs: in "a <b> b" the first run already ends in a space, so the
    // bold run starts with "b".
    if (!pre_ && text[0] == ' ' && !runs->empty() && runs->back().kind == HtmlRun::Text &&
        !runs->back().text.empty() && runs->back().text.back() == ' ') {
      text.erase(0, 1);
      if (text.empty()) return;
    }
    HtmlRun r = Style();
    // Text in the same style joins the previous run, so tags that change no style do not split it.
    if (!runs->empty() && runs->back().kind == HtmlRun::Text) {
      HtmlRun& last = runs->back();
      if (last.bold == r.bold && last.italic == r.italic && last.underline == r.underline &&
          last.href == r.href && last.heading == r.heading && last.sizeStep == r.sizeStep &&
          last.color == r.color && last.pre == r.pre) {
        last.text += text;
        return;
      }
    }
    r.text = std::move(text);
    runs->push_back(std::move(r));
  }

  void EndBlock() { block_ = nullptr; }

  // Inside a cell no block is made and block_ is left as it was, so callers must not assume that
  // it points to a new block.
  void NewBlock(HtmlBlock::Kind kind, int level, int align) {
    if (cell_) {  // blocks inside a table cell become line breaks
      if (!cell_->runs.empty()) Break();
      return;
    }
    doc_.blocks.push_back({});
    block_ = &doc_.blocks.back();
    block_->kind = kind;
    block_->level = level;
    block_->align = align;
  }

  void Break() {
    auto* runs = Target();
    HtmlRun r = Style();
    r.kind = HtmlRun::Break;
    runs->push_back(r);
  }

  void Handle(const Tag& t, size_t& pos) {
    const std::string& n = t.name;
    // The content of script and style is not markup, so it is skipped up to its own closing tag,
    // or to the end of the input when there is none.
    if (n == "script" || n == "style") {
      if (!t.closing) {
        std::string close = "</" + n;
        std::string lowerRest = Lower(s_.substr(pos));
        size_t end = lowerRest.find(close);
        if (end == std::string::npos) {
          pos = s_.size();
        } else {
          pos += end;
          size_t gt = s_.find('>', pos);
          pos = gt == std::string_view::npos ? s_.size() : gt + 1;
        }
      }
      return;
    }
    if (n == "title") {
      inTitle_ = !t.closing;
      return;
    }
    if (n == "head") {
      skip_ = !t.closing;
      return;
    }
    if (n == "meta" && !t.closing) {
      if (Lower(t.Attr("http-equiv")) == "refresh") ReadRefresh(t.Attr("content"));
      return;
    }
    if (n == "body" && !t.closing) {
      // The body tag ends the skipping even when the head was never closed.
      skip_ = false;
      doc_.background = ParseHtmlColor(t.Attr("bgcolor"));
      return;
    }
    if (n == "b" || n == "strong") { bold_ += t.closing ? (bold_ > 0 ? -1 : 0) : 1; return; }
    if (n == "i" || n == "em" || n == "cite") { italic_ += t.closing ? (italic_ > 0 ? -1 : 0) : 1; return; }
    if (n == "u") { underline_ += t.closing ? (underline_ > 0 ? -1 : 0) : 1; return; }
    if (n == "big" || n == "small" || n == "font") {
      if (t.closing) {
        if (!sizes_.empty()) sizes_.pop_back();
        if (n == "font" && !colors_.empty()) colors_.pop_back();
        return;
      }
      int step = sizes_.empty() ? 0 : sizes_.back();
      if (n == "big") step += 1;
      else if (n == "small") step -= 1;
      else {
        std::string sz = t.Attr("size");
        if (!sz.empty()) {
          int v = std::atoi(sz.c_str() + ((sz[0] == '+' || sz[0] == '-') ? 0 : 0));
          // A signed size is relative to the current step, a plain one is absolute with 3 as
          // normal: "+2" at step 1 gives 3, "5" gives 2.
          step = (sz[0] == '+' || sz[0] == '-') ? step + v : v - 3;
        }
        unsigned col = ParseHtmlColor(t.Attr("color"));
        // Each font tag pushes a colour, repeating the current one if it names none, so that its
        // closing tag can pop without knowing which attributes were given.
        colors_.push_back(col != 0xFFFFFFFFu ? col : (colors_.empty() ? 0xFFFFFFFFu : colors_.back()));
      }
      // The stack holds the resulting step, not the change, limited to -3..4; size 9 would be 6
      // and becomes 4.
      sizes_.push_back(step < -3 ? -3 : step > 4 ? 4 : step);
      return;
    }
    if (n == "a") {
      if (t.closing) href_.clear();
      else href_ = t.Attr("href");
      return;
    }
    if (n == "br" && !t.closing) { Break(); return; }
    if (n == "img" && !t.closing) {
      // The run takes the current style, href included, so a picture inside a link belongs to that
      // link.
      HtmlRun r = Style();
      r.kind = HtmlRun::Image;
      r.src = t.Attr("src");
      r.alt = t.Attr("alt");
      r.width = std::atoi(t.Attr("width").c_str());
      r.height = std::atoi(t.Attr("height").c_str());
      Target()->push_back(std::move(r));
      return;
    }
    if (n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6') {
      if (t.closing) {
        heading_ = 0;
        EndBlock();
      } else {
        // Set apart from the block because Style reads it: in a table cell, where no heading block
        // is made, the runs still carry the heading level.
        heading_ = n[1] - '0';
        NewBlock(HtmlBlock::Heading, heading_, AlignOf(t, align_));
      }
      return;
    }
    if (n == "p" || n == "div" || n == "center" || n == "blockquote" || n == "dd" || n == "dt") {
      // center changes align_ itself, so later blocks inherit it until the closing tag. An align
      // attribute on p or div holds for that one block, and text after the block falls back to
      // align_.
      if (n == "center") align_ = t.closing ? 0 : 1;
      if (t.closing) EndBlock();
      else NewBlock(HtmlBlock::Paragraph, 0, n == "center" ? 1 : AlignOf(t, align_));
      return;
    }
    if (n == "pre") {
      // While the count is above zero Text keeps whitespace, and Target opens preformatted blocks
      // rather than paragraphs.
      pre_ += t.closing ? (pre_ > 0 ? -1 : 0) : 1;
      if (t.closing) EndBlock();
      else NewBlock(HtmlBlock::Preformatted, 0, 0);
      return;
    }
    if (n == "hr" && !t.closing) {
      NewBlock(HtmlBlock::Rule, 0, 0);
      // Ends the rule at once so that following text does not become its runs.
      EndBlock();
      return;
    }
    if (n == "ul" || n == "ol") {
      if (t.closing) {
        if (!lists_.empty()) lists_.pop_back();
      } else {
        lists_.push_back({n == "ol", 0});
      }
      // Text after a list tag starts its own block instead of continuing the last item.
      EndBlock();
      return;
    }
    if (n == "li") {
      if (t.closing) {
        EndBlock();
        return;
      }
      // An item outside any list gets an implied unordered one, so level is at least 1 and back()
      // below has an entry.
      if (lists_.empty()) lists_.push_back({false, 0});
      NewBlock(HtmlBlock::ListItem, int(lists_.size()), align_);
      // In a table cell block_ can be null, since NewBlock adds at most a line break there.
      if (block_) {
        block_->ordered = lists_.back().ordered;
        // Each list keeps its own count, so after a nested list the outer one goes on: two items,
        // an inner list, then number 3.
        block_->number = ++lists_.back().count;
      }
      return;
    }
    if (n == "table") {
      if (t.closing) {
        // Only the closing tag of the outermost table ends the table; inner ones just lower the
        // depth.
        if (tableDepth_ > 0 && --tableDepth_ == 0) {
          cell_ = nullptr;
          table_ = -1;
          EndBlock();
        }
        return;
      }
      if (tableDepth_++ > 0) {  // nested tables flatten into the outer cell
        if (cell_ && !cell_->runs.empty()) Break();
        return;
      }
      // With a cell open NewBlock would make no table block, and the lines below rely on block_
      // being that block.
      cell_ = nullptr;
      NewBlock(HtmlBlock::Table, 0, AlignOf(t, align_));
      block_->border = std::atoi(t.Attr("border").c_str());
      table_ = int(doc_.blocks.size()) - 1;
      block_ = nullptr;
      return;
    }
    // Only tags at depth 1 build rows and cells. Those of nested tables fall through, and their
    // text lands in the outer cell.
    if (table_ >= 0 && tableDepth_ == 1) {
      HtmlBlock& tb = doc_.blocks[size_t(table_)];
      if (n == "tr" && !t.closing) {
        tb.rows.emplace_back();
        cell_ = nullptr;
        return;
      }
      if ((n == "td" || n == "th") && !t.closing) {
        if (tb.rows.empty()) tb.rows.emplace_back();
        tb.rows.back().push_back({});
        // Adding a cell may move the earlier ones in memory, so the pointer is taken again after
        // every push.
        cell_ = &tb.rows.back().back();
        cell_->header = n == "th";
        if (cell_->header) ++bold_;
        thOpen_ = cell_->header;
        return;
      }
      if ((n == "td" || n == "th" || n == "tr") && t.closing) {
        // thOpen_ limits this to the bold that th added. A b opened before the table survives a
        // closing td, and a closing th followed by a closing tr takes it off once.
        if (thOpen_ && bold_ > 0) --bold_;
        thOpen_ = false;
        cell_ = nullptr;
        return;
      }
    }
    if (tableDepth_ > 1 && (n == "tr") && !t.closing && cell_ && !cell_->runs.empty()) Break();
  }

  void ReadRefresh(const std::string& content) {
    // "3; url=page.htm" (the url part may be missing or quoted)
    doc_.hasRefresh = true;
    doc_.refreshDelay = std::atoi(content.c_str());
    if (doc_.refreshDelay < 0) doc_.refreshDelay = 0;
    // The lowered copy serves only to find "url"; the address is cut from the original to keep its
    // case. In "3; url=page.htm" url is at 3, '=' at 6, and the address starts at 7.
    std::string lower = Lower(content);
    size_t u = lower.find("url");
    if (u == std::string::npos) return;
    size_t p = u + 3;
    while (p < content.size() && IsSpace(content[p])) ++p;
    if (p >= content.size() || content[p] != '=') return;
    ++p;
    while (p < content.size() && IsSpace(content[p])) ++p;
    std::string url = content.substr(p);
    while (!url.empty() && IsSpace(url.back())) url.pop_back();
    // Quotes come off only as a matching pair.
    if (url.size() >= 2 && (url[0] == '\'' || url[0] == '"') && url.back() == url[0])
      url = url.substr(1, url.size() - 2);
    doc_.refreshUrl = url;
  }

  struct ListState {
    bool ordered;
    int count;
  };

  std::string_view s_;
  HtmlDocument doc_;
  // These point into doc_'s vectors and are set anew after each push. Null means that no block or
  // cell is open.
  HtmlBlock* block_ = nullptr;
  HtmlCell* cell_ = nullptr;
  // table_ is an index, not a pointer, because text between cells can add blocks and move the
  // table while it is still open.
  int table_ = -1, tableDepth_ = 0;
  bool thOpen_ = false;
  int bold_ = 0, italic_ = 0, underline_ = 0, pre_ = 0, heading_ = 0, align_ = 0;
  std::vector<int> sizes_;
  std::vector<unsigned> colors_;
  std::vector<ListState> lists_;
  std::string href_;
  bool inTitle_ = false, skip_ = false;
};

}  // namespace

// The named values are Windows-1252 bytes rather than Unicode numbers, hence 0x99 for trade.
std::string DecodeHtmlEntities(std::string_view text) {
  static const std::map<std::string, unsigned> named = {
      {"amp", '&'},   {"lt", '<'},    {"gt", '>'},    {"quot", '"'},  {"apos", '\''},
      {"nbsp", 0xA0}, {"copy", 0xA9}, {"reg", 0xAE},  {"trade", 0x99}, {"middot", 0xB7},
      {"laquo", 0xAB}, {"raquo", 0xBB}, {"hellip", 0x85}, {"ndash", 0x96}, {"mdash", 0x97},
      {"bull", 0x95}, {"euro", 0x80}, {"auml", 0xE4}, {"ouml", 0xF6}, {"uuml", 0xFC},
      {"Auml", 0xC4}, {"Ouml", 0xD6}, {"Uuml", 0xDC}, {"szlig", 0xDF}, {"eacute", 0xE9},
      {"egrave", 0xE8}, {"agrave", 0xE0}, {"ccedil", 0xE7}, {"deg", 0xB0}};
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out.push_back(text[i]);
      continue;
    }
    size_t semi = text.find(';', i + 1);
    // Looks only a short way ahead, so an ampersand in running text is not paired with a distant
    // semicolon.
    if (semi == std::string_view::npos || semi - i > 10) {
      out.push_back('&');
      continue;
    }
    std::string name(text.substr(i + 1, semi - i - 1));
    unsigned code = 0;
    bool ok = false;
    if (name.size() > 1 && name[0] == '#') {
      char* end = nullptr;
      bool hex = name[1] == 'x' || name[1] == 'X';
      const char* digits = name.c_str() + (hex ? 2 : 1);
      unsigned long v = std::strtoul(digits, &end, hex ? 16 : 10);
      // The digits must fill the whole reference: "&#12a;" and "&#x;" are not accepted.
      ok = end && *end == 0 && end != digits;
      code = ok ? unsigned(v) : 0;
    } else {
      auto it = named.find(name);
      ok = it != named.end();
      if (ok) code = it->second;
    }
    if (!ok) {
      // Only the ampersand is emitted and i stays, so the following characters are copied as
      // written.
      out.push_back('&');
      continue;
    }
    // Texts are 8-bit: characters beyond it become '?'.
    if (code == 0x2019 || code == 0x2018) code = '\'';
    else if (code == 0x201C || code == 0x201D) code = '"';
    else if (code == 0x2013 || code == 0x2014) code = '-';
    else if (code == 0x2022) code = 0x95;
    // "&#8364;" becomes '?', although "&euro;" gives 0x80, because numeric references are not
    // mapped through the table.
    out.push_back(code == 0 ? '?' : code < 256 ? char(code) : '?');
    // Resumes after the semicolon, so output is not decoded again: "&amp;lt;" gives "&lt;".
    i = semi;
  }
  return out;
}

unsigned ParseHtmlColor(std::string_view text) {
  std::string t = Lower(text);
  while (!t.empty() && IsSpace(t.back())) t.pop_back();
  static const std::map<std::string, unsigned> names = {
      {"black", 0x000000}, {"white", 0xFFFFFF}, {"red", 0xFF0000},    {"green", 0x008000},
      {"blue", 0x0000FF},  {"yellow", 0xFFFF00}, {"gray", 0x808080},  {"grey", 0x808080},
      {"silver", 0xC0C0C0}, {"navy", 0x000080},  {"maroon", 0x800000}, {"purple", 0x800080},
      {"teal", 0x008080},  {"olive", 0x808000},  {"lime", 0x00FF00},  {"aqua", 0x00FFFF},
      {"fuchsia", 0xFF00FF}, {"orange", 0xFFA500}};
  auto it = names.find(t);
  if (it != names.end()) return it->second;
  if (!t.empty() && t[0] == '#') t.erase(0, 1);
  // Six digits are required, so the short form "#FFF" counts as no colour. Six digits never exceed
  // 0xFFFFFF, so a real colour cannot equal the no-colour value.
  if (t.size() != 6) return 0xFFFFFFFFu;
  for (char c : t)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return 0xFFFFFFFFu;
  return unsigned(std::strtoul(t.c_str(), nullptr, 16));
}

HtmlDocument ParseHtml(std::string_view html) { return Parser(html).Run(); }

}  // namespace ui
