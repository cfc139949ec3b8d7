// The HTML model of our viewer: the parts readme and licence pages use.
#include <gtest/gtest.h>

#include "ui/HtmlDocument.h"

namespace ui {
namespace {

// The indexes in this test follow the markup: heading 0, paragraph 1, the unordered items 2 and 3,
// the ordered item 4, the rule 5, the image 6 and the table 7. A tag that made an extra block
// would shift the later checks.
TEST(HtmlDocument, BlocksRunsLinksAndTitle) {
  HtmlDocument d = ParseHtml(
      "<html><head><title>Read &amp; me</title></head><body bgcolor=#FFFFFF>"
      "<h1>Readme</h1><p>Some <b>bold</b>   text\nand a <a href='x.htm'>link</a>.</p>"
      "<ul><li>one<li>two</ul><ol><li>first</li></ol><hr><img src=\"a.bmp\" width=10 height=12>"
      "<table border=1><tr><th>H</th><td>cell <i>it</i></td></tr><tr><td>2</td></tr></table>"
      "<pre>a  b\nc</pre></body></html>");
  EXPECT_EQ(d.title, "Read & me");
  EXPECT_EQ(d.background, 0xFFFFFFu);
  // This stops the test before the fixed indexes up to 7 can run past the end; the preformatted
  // block is reached through back().
  ASSERT_GE(d.blocks.size(), 8u);
  EXPECT_EQ(d.blocks[0].kind, HtmlBlock::Heading);
  EXPECT_EQ(d.blocks[0].level, 1);
  const auto& p = d.blocks[1];
  ASSERT_EQ(p.kind, HtmlBlock::Paragraph);
  std::string text, linked;
  // Joining the runs checks the text across tag borders: three spaces and the line break each
  // collapse to one space.
  for (auto& r : p.runs) {
    text += r.text;
    if (!r.href.empty()) linked += r.text + "->" + r.href;
  }
  EXPECT_EQ(text, "Some bold text and a link.");
  EXPECT_EQ(linked, "link->x.htm");
  // "Some " is run 0, so the bold word must be run 1.
  EXPECT_TRUE(p.runs[1].bold);
  EXPECT_EQ(d.blocks[2].kind, HtmlBlock::ListItem);
  // The second item starts without a closing tag for the first, so a new item has to end the one
  // before it.
  EXPECT_EQ(d.blocks[3].runs[0].text, "two");
  EXPECT_TRUE(d.blocks[4].ordered);
  EXPECT_EQ(d.blocks[4].number, 1);
  EXPECT_EQ(d.blocks[5].kind, HtmlBlock::Rule);
  ASSERT_EQ(d.blocks[6].runs.size(), 1u);
  EXPECT_EQ(d.blocks[6].runs[0].kind, HtmlRun::Image);
  EXPECT_EQ(d.blocks[6].runs[0].src, "a.bmp");
  EXPECT_EQ(d.blocks[6].runs[0].height, 12);
  const auto& t = d.blocks[7];
  ASSERT_EQ(t.kind, HtmlBlock::Table);
  ASSERT_EQ(t.rows.size(), 2u);
  ASSERT_EQ(t.rows[0].size(), 2u);
  EXPECT_TRUE(t.rows[0][0].header);
  EXPECT_TRUE(t.rows[0][1].runs.back().italic);
  EXPECT_EQ(t.border, 1);
  ASSERT_EQ(d.blocks.back().kind, HtmlBlock::Preformatted);
  // Unlike the paragraph, this block keeps its double space and line break.
  EXPECT_EQ(d.blocks.back().runs[0].text, "a  b\nc");
}

TEST(HtmlDocument, MetaRefreshForms) {
  struct Case {
    const char* html;
    bool has;
    int delay;
    const char* url;
  } cases[] = {
      {"<meta http-equiv=\"refresh\" content=\"3; url=page2.htm\">", true, 3, "page2.htm"},
      {"<META HTTP-EQUIV=Refresh CONTENT=\"0;URL='file:///C|/x/a%20b.htm'\">", true, 0, "file:///C|/x/a%20b.htm"},
      {"<meta http-equiv=\"refresh\" content=\"5\">", true, 5, ""},
      {"<meta name=\"refresh\" content=\"5\">", false, 0, ""},
  };
  for (const auto& c : cases) {
    // A refresh counts only under http-equiv, in either letter case. The address loses its quotes,
    // but %20 stays encoded; without a refresh, delay and address are 0 and empty.
    HtmlDocument d = ParseHtml(c.html);
    EXPECT_EQ(d.hasRefresh, c.has) << c.html;
    EXPECT_EQ(d.refreshDelay, c.delay) << c.html;
    EXPECT_EQ(d.refreshUrl, c.url) << c.html;
  }
}

TEST(HtmlDocument, EntitiesAndBrokenInput) {
  EXPECT_EQ(DecodeHtmlEntities("a&lt;b&gt;&#65;&#x42;&copy;&bogus;&"), "a<b>AB\xA9&bogus;&");
  // Unclosed tags, stray brackets and comments never lose the text around them.
  HtmlDocument d = ParseHtml("<p>one < two <!-- hidden --> three<b>four<table><tr><td>x");
  std::string all;
  // Table text sits in the cells, not in the block's own runs, so both are gathered. The spaces on
  // either side of the removed comment collapse to one.
  for (auto& b : d.blocks) {
    for (auto& r : b.runs) all += r.text;
    for (auto& row : b.rows)
      for (auto& cell : row)
        for (auto& r : cell.runs) all += r.text;
  }
  EXPECT_EQ(all, "one < two threefourx");
}

}  // namespace
}  // namespace ui
