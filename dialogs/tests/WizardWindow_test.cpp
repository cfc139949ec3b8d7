// The wizard window's neutral rules: glass hit areas and their scaling, percent decoding, the
// meta refresh's file name and what a link click does.
#include "dialogs/WizardWindow.h"

#include <gtest/gtest.h>

namespace {

TEST(WizardWindowRules, GlassMarginsAreTheBandsOutsideTheInnerRectangle) {
  TGlassMargins glass{true, false, 10, 40, 20, 30};
  struct {
    int x, y;
    bool glass;
  } cases[] = {
      {9, 100, true},    {10, 100, false},  // left band ends at the margin
      {180, 100, false}, {181, 100, true},  // right band: client width 200 minus 20
      {100, 39, true},   {100, 40, false},  // top
      {100, 120, false}, {100, 121, true},  // bottom: client height 150 minus 30
      {0, 0, true},      {199, 149, true},  {100, 80, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OnGlassMargin(glass, c.x, c.y, 200, 150), c.glass) << c.x << "," << c.y;

  TGlassMargins sheet{true, true, 0, 0, 0, 0};
  EXPECT_TRUE(OnGlassMargin(sheet, 100, 80, 200, 150));
  TGlassMargins off{false, true, 10, 40, 20, 30};
  EXPECT_FALSE(OnGlassMargin(off, 0, 0, 200, 150));
  // Enabled without margins: the whole client area is the inner rectangle.
  TGlassMargins none{true, false, 0, 0, 0, 0};
  EXPECT_FALSE(OnGlassMargin(none, 0, 0, 200, 150));
}

TEST(WizardWindowRules, GlassMarginsScaleWithTheScreenResolution) {
  TGlassMargins designed{true, false, 7, 40, 3, 10};
  struct {
    int dpi;
    int left, top, right, bottom;
  } cases[] = {{96, 7, 40, 3, 10}, {120, 9, 50, 4, 13}, {144, 11, 60, 5, 15}, {192, 14, 80, 6, 20}};
  for (const auto& c : cases) {
    TGlassMargins s = ScaleGlassMargins(designed, c.dpi);
    EXPECT_EQ(s.left, c.left) << c.dpi;
    EXPECT_EQ(s.top, c.top) << c.dpi;
    EXPECT_EQ(s.right, c.right) << c.dpi;
    EXPECT_EQ(s.bottom, c.bottom) << c.dpi;
    EXPECT_TRUE(s.enabled);
    EXPECT_FALSE(s.sheet);
  }
}

TEST(WizardWindowRules, PercentEscapesAreDecodedInOnePass) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a%20b", "a b"},
      {"page%2541.htm", "page%41.htm"},  // a decoded "%" is not read again
      {"x%41%42", "xAB"},
      {"%41bc", "%41bc"},                // the first character never starts an escape
      {"a%4", "a%4"},                    // fewer than two characters behind it
      {"a%zz%41", "a%zz%41"},            // not hexadecimal: decoding ends there
      {"a%41%zz%42", "aA%zz%42"},
      {"a%e9", "a\xe9"},
      {"", ""},
      {"%", "%"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodePercentEscapes(c.in), c.out) << c.in;
}

TEST(WizardWindowRules, MetaRefreshUrlBecomesAFileName) {
  struct {
    const char* url;
    const char* file;
  } cases[] = {
      {"next.htm", "next.htm"},
      {"pages/next%20page.htm", "pages\\next page.htm"},
      {"FILE:///C|/setup/next.htm", "C:\\setup\\next.htm"},
      {"file://C:/setup/next.htm", "C:\\setup\\next.htm"},
      // Without a "/" the prefix stays (there is none to remove in a plain name).
      {"file:next.htm", "file:next.htm"},
      {"sub/file%3A%2F%2Fx", "sub\\x"},
  };
  for (const auto& c : cases) EXPECT_EQ(MetaRefreshFileName(c.url), c.file) << c.url;
}

TEST(WizardWindowRules, LinksAreSortedByWhatTheyName) {
  struct {
    const char* link;
    TLinkKind kind;
    const char* file;
    const char* args;
  } cases[] = {
      {"tools\\probe.exe --flag two", TLinkKind::Program, "tools\\probe.exe", "--flag two"},
      {"probe.EXE?x=1", TLinkKind::Program, "probe.EXE", "x=1"},
      {"C:\\x\\run.exe", TLinkKind::Program, "C:\\x\\run.exe", ""},
      {"file:///C:/media/ding.wav", TLinkKind::Sound, "file:///C:/media/ding.wav", ""},
      {"ding.wave", TLinkKind::Sound, "ding.wave", ""},  // the extension only begins with .WAV
      {"readme.htm", TLinkKind::Viewer, "readme.htm", ""},
      {"mailto:help@example.org", TLinkKind::Shell, "", ""},
      {"http://example.org/a.exe", TLinkKind::Shell, "", ""},
      {"c:notes.txt more", TLinkKind::Viewer, "c:notes.txt", "more"},  // a drive letter is local
      {"ftp://example.org/x", TLinkKind::Viewer, "", ""},
  };
  for (const auto& c : cases) {
    TLinkAction a = ClassifyLink(c.link);
    EXPECT_EQ(int(a.kind), int(c.kind)) << c.link;
    EXPECT_EQ(a.file, c.file) << c.link;
    EXPECT_EQ(a.arguments, c.args) << c.link;
  }
  // The argument text is at most 255 characters.
  EXPECT_EQ(ClassifyLink("run.exe " + std::string(300, 'a')).arguments, std::string(255, 'a'));
}

}  // namespace
