// The small HTML model behind our HTML viewer: enough for readme and licence pages (text,
// headings, paragraphs, lists, links, images, tables, a title and a meta refresh).
// Platform-neutral: parsed here, laid out and painted by the viewer control.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace ui {

struct HtmlRun {
  enum Kind { Text, Image, Break };
  Kind kind = Text;
  std::string text;  // Text: the words (whitespace already collapsed unless pre)
  bool bold = false, italic = false, underline = false, pre = false;
  int heading = 0;    // 1..6 inside a heading, else 0
  int sizeStep = 0;   // <font size> / <big> / <small> steps relative to normal
  unsigned color = 0xFFFFFFFFu;  // 0x00RRGGBB from <font color>, or none
  std::string href;   // the link this run belongs to, empty when none
  std::string src;    // Image: the picture file as written
  int width = 0, height = 0;  // Image: the size attributes, 0 when absent
  std::string alt;
};

struct HtmlCell {
  std::vector<HtmlRun> runs;
  bool header = false;
};

struct HtmlBlock {
  enum Kind { Paragraph, Heading, ListItem, Rule, Table, Preformatted };
  Kind kind = Paragraph;
  int level = 0;         // Heading: 1..6; ListItem: nesting depth from 1
  bool ordered = false;  // ListItem: inside <ol>
  int number = 0;        // ListItem of an <ol>: its number
  int align = 0;         // 0 left, 1 centre, 2 right
  std::vector<HtmlRun> runs;
  std::vector<std::vector<HtmlCell>> rows;  // Table
  int border = 0;        // Table: border width
};

struct HtmlDocument {
  std::string title;
  std::vector<HtmlBlock> blocks;
  bool hasRefresh = false;
  int refreshDelay = 0;   // seconds
  std::string refreshUrl; // as written in the page (may be empty: reload the page itself)
  unsigned background = 0xFFFFFFFFu;  // <body bgcolor>, or none
};

HtmlDocument ParseHtml(std::string_view html);

// "&amp;" and its kin, numeric references included; unknown entities stay as written.
std::string DecodeHtmlEntities(std::string_view text);

// "#RRGGBB", "RRGGBB" or one of the basic colour names; 0xFFFFFFFF when not a colour.
unsigned ParseHtmlColor(std::string_view text);

}  // namespace ui
