/*
 * Feeds dialog descriptions to the form reader and checks the component tree that comes out:
 * properties, parents, references, events and 8-bit texts. Most tests start from an empty TForm,
 * turn a text into a binary dialog file in memory, read that into the form and then compare the
 * tree and the collected trace lines. The tests keep two kinds of trouble apart: a bad property,
 * value, handler or reference is traced and reading goes on, while an unknown class, a duplicate
 * name or a missing file throws EReadError. The last test leaves the reader out and sets property
 * texts directly.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ui/FormReader.h"
#include "ui/FormStream.h"

namespace ui {
namespace {

// The null owner means that no other component will free the form, so the unique_ptr must. The
// cast is not checked at run time and relies on "TForm" naming a class derived from TComponent.
std::unique_ptr<TComponent> NewForm() {
  return std::unique_ptr<TComponent>(static_cast<TComponent*>(CreateObject("TForm", nullptr)));
}

// Nothing clears trace, so a second Read on the same object would add to the lines of the first.
// Tests that compare the trace therefore use a fresh Loaded for each text.
struct Loaded {
  std::unique_ptr<TComponent> form = NewForm();
  std::vector<std::string> trace;
  // The text takes the detour through the binary file form, so a failure here may lie in the
  // converter as well as in the reader. The buffer has to outlive the call, as the reader gets a
  // bare pointer and a size.
  void Read(const std::string& text) {
    TReadOptions opts;
    opts.trace = [this](const std::string& l) { trace.push_back(l); };
    std::vector<uint8_t> file = FormTextToDialogFile(text);
    ReadDialogInto(*form, file.data(), file.size(), opts);
  }
  // Gives null when no component has the name, so a test that depends on the result should assert
  // it first.
  TComponent* C(const char* name) { return form->FindComponent(name); }
};

// The text calls the root TSomeForm although the object read into is a TForm: the root already
// exists, so its class in the text need not match. The objects store no properties, which means
// the values compared below are those of freshly made components.
TEST(FormReader, EveryRegisteredClassLoadsAndReadsBackAsText) {
  std::string text = "object Dlg: TSomeForm\n  Caption = 'All'\n";
  int n = 0;
  // The running number makes the names C0, C1, C2 and so on. They have to differ, because a second
  // component of the same name ends the read with an error.
  for (const auto& cls : DialogControlClasses())
    text += "  object C" + std::to_string(n++) + ": " + cls + "\n  end\n";
  text += "end\n";
  Loaded l;
  l.Read(text);
  // One component per entry of DialogControlClasses(). Registering another dialog class there
  // means raising this number too.
  ASSERT_EQ(l.form->ComponentCount(), 44);
  for (TComponent* c : l.form->Components()) {
    auto props = c->PublishedProps();
    // With an empty list the loop below would pass without having compared anything.
    ASSERT_FALSE(props.empty()) << c->ClassName();
    for (const TPropInfo* p : props) {
      // Sub-objects such as Font are left out. References and events get half the check: their
      // text must be readable, but it is not written back.
      if (p->kind == TPropKind::Class) continue;
      std::string v = c->GetPropText(p->name);
      if (p->kind == TPropKind::Component || p->kind == TPropKind::Method) continue;
      // Writing the text back gives the same text.
      c->SetPropText(p->name, v);
      EXPECT_EQ(c->GetPropText(p->name), v) << c->ClassName() << "." << p->name;
    }
    EXPECT_FALSE(c->IsLoading()) << c->ClassName();
  }
  EXPECT_TRUE(l.trace.empty());
}

TEST(FormReader, PropertiesParentsReferencesAndEvents) {
  Loaded l;
  // Owned by the form from before the read and freed along with it, hence no delete in this test.
  auto* own = static_cast<TComponent*>(CreateObject("TTimer", l.form.get()));
  own->SetName("Timer1");
  // Has to come before Read, since handler names are looked up while reading: a name that is not
  // published gives a trace line, as NoSuchHandler does below. A null function is enough for the
  // name to be found.
  l.form->PublishMethod("Button1Click", nullptr);
  // Label1 names Edit1 before Edit1 has been created, so that reference can be set only later in
  // the read. The object cmpFormDesigner has a class that is not known, yet it must load, without
  // a parent, and its property Whatever must not be traced.
  l.Read(R"(object PoolForm: TPoolForm
  Caption = 'Setup'
  Color = 16777215
  GlassFrame.Enabled = True
  GlassFrame.Top = 40
  Font.Style = [fsBold]
  Font.Size = 10
  object Panel1: TPanel
    Left = 8
    object Label1: TLabel
      Caption = 'Folder:'
      FocusControl = Edit1
      Anchors = [akLeft, akTop, akRight]
      Layout = tlCenter
    end
    object Edit1: TEdit
      Hint = '$TARGETDIR$'
      Tag = 2
      PasswordChar = '*'
      OnChange = NoSuchHandler
    end
  end
  object Button1: TButton
    Caption = 'Next >'
    OnClick = Button1Click
    Bogus = 3
    Width = 'wide'
  end
  object cmpFormDesigner: TDesignerOfSomeoneElse
    Whatever = 1
  end
  object ListBox1: TListBox
    Items.Strings = (
      'one'
      'two')
  end
end
)");
  TComponent* f = l.form.get();
  // The name PoolForm from the text is not given to the form that is read into.
  EXPECT_EQ(f->Name(), "");
  EXPECT_EQ(f->GetPropText("Caption"), "Setup");
  // 16777215 is $FFFFFF, full red, green and blue, and reads back under its colour name.
  EXPECT_EQ(f->GetPropText("Color"), "clWhite");
  EXPECT_EQ(f->GetPropText("GlassFrame.Top"), "40");
  EXPECT_EQ(f->GetPropText("Font.Style"), "[fsBold]");
  // Font.Size counts points and Font.Height pixels: 10 * 96 / 72 = 13.3 at 96 dpi, rounded to 13.
  // The minus sign marks a character height, without the internal leading.
  EXPECT_EQ(f->GetPropText("Font.Height"), "-13");
  EXPECT_EQ(f->Components()[0], own);  // the form's own components stay, first
  TComponent* label = l.C("Label1");
  TComponent* edit = l.C("edit1");  // names without case
  ASSERT_TRUE(label && edit);
  EXPECT_EQ(label->Parent(), l.C("Panel1"));
  EXPECT_EQ(l.C("Panel1")->Parent(), f);
  EXPECT_EQ(label->GetRef("FocusControl"), edit);  // forward reference fixed up
  // Sets read back without the blanks that follow the commas in the text.
  EXPECT_EQ(label->GetPropText("Anchors"), "[akLeft,akTop,akRight]");
  EXPECT_EQ(label->GetPropText("Layout"), "tlCenter");
  EXPECT_EQ(edit->Hint(), "$TARGETDIR$");
  EXPECT_EQ(edit->Tag(), 2);
  EXPECT_EQ(edit->GetPropText("PasswordChar"), "*");
  EXPECT_EQ(edit->GetPropText("OnChange"), "");
  EXPECT_EQ(l.C("Button1")->GetPropText("OnClick"), "Button1Click");
  EXPECT_EQ(l.C("Button1")->GetPropText("Width"), "75");  // the bad value left the default
  // Each string is followed by a line break, the last one included.
  EXPECT_EQ(l.C("ListBox1")->GetPropText("Items.Strings"), "one\r\ntwo\r\n");
  TComponent* designer = l.C("cmpFormDesigner");
  ASSERT_NE(designer, nullptr);
  EXPECT_EQ(designer->Parent(), nullptr);
  // Comparing the whole list also catches additional lines, and it fixes their order as that of
  // the text: Edit1 comes before Button1.
  std::vector<std::string> want = {
      "Error reading Edit1.OnChange: Method NoSuchHandler not found.",
      "Error reading Button1.Bogus: Property Bogus does not exist.",
      "Error reading Button1.Width: Invalid property value.",
  };
  EXPECT_EQ(l.trace, want);
  // Events reach the published handler through the root.
  int clicks = 0;
  // Publishing the name again replaces the null handler. Button1 was bound during the read and is
  // not touched here, so the event must find its handler by name at the moment it fires.
  f->PublishMethod("Button1Click", [&](TComponent* sender, TEventArgs&) {
    EXPECT_EQ(sender, l.C("Button1"));
    ++clicks;
  });
  TEventArgs args;
  EXPECT_TRUE(l.C("Button1")->FireEvent("OnClick", args));
  EXPECT_EQ(clicks, 1);
}

TEST(FormReader, FailuresLeaveTheFormAsItWas) {
  // Pairs of a dialog text and a part of the expected message. The first two cases create the good
  // button A before they fail, so a count of 0 afterwards shows that it was removed again. The
  // other two fail on their first object.
  const char* cases[][2] = {
      {"object F: TForm\n object A: TButton\n end\n object B: TNoSuchClass\n end\nend\n",
       "Class TNoSuchClass not found"},
      {"object F: TForm\n object A: TButton\n end\n object A: TLabel\n end\nend\n",
       "A component named A already exists"},
      {"object F: TForm\n inherited X: TButton\n end\nend\n", "Ancestor for 'X' not found"},
      {"object F: TForm\n object A: TFont\n end\nend\n", "is not a component"},
  };
  for (const auto& c : cases) {
    Loaded l;
    try {
      l.Read(c[0]);
      // Reached only when Read did not throw.
      ADD_FAILURE() << c[0];
    } catch (const EReadError& e) {
      EXPECT_NE(std::string(e.what()).find(c[1]), std::string::npos) << e.what();
    }
    EXPECT_EQ(l.form->ComponentCount(), 0) << c[0];
    EXPECT_FALSE(l.form->IsLoading());
  }
}

TEST(FormReader, UnresolvedReferenceIsTracedAndLeftEmpty) {
  Loaded l;
  l.Read("object F: TForm\n object L: TLabel\n  FocusControl = Gone\n end\nend\n");
  EXPECT_EQ(l.C("L")->GetRef("FocusControl"), nullptr);
  // A wrong count has to stop the test, since the next line takes the first element.
  ASSERT_EQ(l.trace.size(), 1u);
  EXPECT_NE(l.trace[0].find("unresolved reference to Gone"), std::string::npos);
}

// The model holds 8-bit texts of the ANSI code page: ANSI stream strings keep their bytes, wide
// and UTF-8 ones go through the encoder (Windows-1252 when none is set).
TEST(FormReader, TextsReachTheModelInTheAnsiCodePage) {
  // The encoder is a global setting, so the previous one is kept here and put back at the end for
  // the tests that follow.
  TAnsiEncoder saved = SetAnsiEncoder(nullptr);
  std::string path = std::string(ENGINE_TEST_DATA) + "/kinds.dfm";  // tools/dfm_fixture.py
  {
    auto form = NewForm();
    LoadDialogFileInto(*form, path);
    EXPECT_EQ(form->FindComponent("Label1")->GetStr("Caption"), "Caf\xE9 \x80");  // ANSI bytes
    // The literal is split because a \x escape takes in as many hex digits as follow, and the b
    // and e of "ber" are hex digits.
    EXPECT_EQ(form->FindComponent("Edit1")->GetStr("Text"), "\xFC" "ber");        // wide
    EXPECT_EQ(form->FindComponent("Button1")->GetStr("Caption"), "Next ?");  // no arrow in 1252
    EXPECT_EQ(form->FindComponent("Memo1")->GetObject("Lines")->List("Strings"),
              (std::vector<std::string>{"one", "two"}));
  }
  {
    Loaded l;  // the text form: #233 and the euro sign #8364 become 1252 bytes
    // #233, #252 and #223 keep their numbers as bytes, E9, FC and DF. #8364 does not fit into a
    // byte and needs the code page's table, where the euro sign is 80.
    l.Read("object F: TForm\n  Caption = 'Caf'#233' '#8364'!'\n"
           "  object L: TLabel\n    Caption = 'Gr'#252#223'e'\n  end\nend\n");
    EXPECT_EQ(l.form->GetStr("Caption"), "Caf\xE9 \x80!");
    EXPECT_EQ(l.C("L")->GetStr("Caption"), "Gr\xFC\xDF" "e");
  }
  {
    // A system encoder (the Windows build's CP_ACP) takes over the non-ANSI texts only.
    std::vector<std::string> asked;
    // The fixed answer makes a converted text easy to tell from one whose bytes were kept. The
    // lambda refers to asked, which lives in this block, so it must be replaced before another
    // text is converted.
    SetAnsiEncoder([&](std::string_view u) {
      asked.emplace_back(u);
      return std::string("<acp>");
    });
    auto form = NewForm();
    LoadDialogFileInto(*form, path);
    EXPECT_EQ(form->FindComponent("Label1")->GetStr("Caption"), "Caf\xE9 \x80");
    EXPECT_EQ(form->FindComponent("Button1")->GetStr("Caption"), "<acp>");
    EXPECT_EQ(form->FindComponent("Edit1")->GetStr("Text"), "<acp>");
    // (Windowed tree views then convert their wide node texts too.)
    ASSERT_GE(asked.size(), 2u);
    // Texts arrive in the order of conversion, and as UTF-8 even where the file stores wide
    // characters.
    EXPECT_EQ(asked[0], "Next \u2192");
    EXPECT_EQ(asked[1], "\u00FC" "ber");
  }
  SetAnsiEncoder(saved);
}

// Font.Charset as the class library writes it: a GDI constant's name, or a number for the
// others. A value that is neither is skipped and the font keeps its charset.
TEST(FormReader, FontCharsetByNameOrNumber) {
  // For a refused value, charset is 1, the DEFAULT_CHARSET a new font starts with. The last rows
  // cover the edges: a name in lower case is found, 204 reads back as its name, 100 has no name
  // here and stays a number, and 256 and -1 lie outside 0 to 255.
  struct Case {
    const char* value;
    int64_t charset;
    const char* text;  // as read back; null: the value is refused
  } cases[] = {
      {"DEFAULT_CHARSET", 1, "DEFAULT_CHARSET"},   {"ANSI_CHARSET", 0, "ANSI_CHARSET"},
      {"RUSSIAN_CHARSET", 204, "RUSSIAN_CHARSET"}, {"EASTEUROPE_CHARSET", 238, "EASTEUROPE_CHARSET"},
      {"SHIFTJIS_CHARSET", 128, "SHIFTJIS_CHARSET"}, {"GB2312_CHARSET", 134, "GB2312_CHARSET"},
      {"CHINESEBIG5_CHARSET", 136, "CHINESEBIG5_CHARSET"}, {"HANGEUL_CHARSET", 129, "HANGEUL_CHARSET"},
      {"GREEK_CHARSET", 161, "GREEK_CHARSET"},     {"TURKISH_CHARSET", 162, "TURKISH_CHARSET"},
      {"HEBREW_CHARSET", 177, "HEBREW_CHARSET"},   {"ARABIC_CHARSET", 178, "ARABIC_CHARSET"},
      {"BALTIC_CHARSET", 186, "BALTIC_CHARSET"},   {"THAI_CHARSET", 222, "THAI_CHARSET"},
      {"SYMBOL_CHARSET", 2, "SYMBOL_CHARSET"},     {"OEM_CHARSET", 255, "OEM_CHARSET"},
      {"russian_charset", 204, "RUSSIAN_CHARSET"}, {"204", 204, "RUSSIAN_CHARSET"},
      {"100", 100, "100"},                         {"KLINGON_CHARSET", 1, nullptr},
      {"256", 1, nullptr},                         {"-1", 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Loaded l;
    // The value is stored twice, for the form and for the label, so a refused one leaves two trace
    // lines.
    l.Read(std::string("object F: TForm\n  Font.Charset = ") + c.value +
           "\n  object L: TLabel\n    Font.Charset = " + c.value + "\n  end\nend\n");
    for (TComponent* obj : {l.form.get(), l.C("L")}) {
      EXPECT_EQ(obj->GetOrd("Font.Charset"), c.charset);
      EXPECT_EQ(obj->GetPropText("Font.Charset"), c.text ? c.text : "DEFAULT_CHARSET");
    }
    EXPECT_EQ(l.trace.size(), c.text ? 0u : 2u);
    // The property text takes the same forms.
    auto form = NewForm();
    if (c.text) {
      form->SetPropText("Font.Charset", c.value);
      EXPECT_EQ(form->GetPropText("Font.Charset"), c.text);
    } else {
      // The reader turns a bad value into a trace line and goes on, but a direct call gets the
      // exception.
      EXPECT_THROW(form->SetPropText("Font.Charset", c.value), EPropertyError);
    }
  }
}

// What designers commonly store: every one of these names is read (none is traced as skipped),
// and the values are kept.
TEST(FormReader, PropertiesDesignersCommonlyStoreAreRead) {
  Loaded l;
  // Without this the event lines in the text would be traced as missing handlers and fail the
  // test.
  l.form->PublishMethod("Button1Click", nullptr);
  l.Read(R"(object Dlg: TDlg
  Padding.Left = 4
  Padding.Top = 5
  DefaultMonitor = dmDesktop
  HorzScrollBar.Visible = False
  VertScrollBar.Visible = False
  Font.Charset = RUSSIAN_CHARSET
  Font.Quality = fqClearType
  OnMouseWheel = Button1Click
  object Label1: TLabel
    AlignWithMargins = True
    Margins.Left = 8
    Margins.Bottom = 0
    EllipsisPosition = epPathEllipsis
    GlowSize = 4
    BiDiMode = bdRightToLeft
    ParentBiDiMode = False
    DragMode = dmAutomatic
    DragKind = dkDock
    DragCursor = crHandPoint
    HelpType = htKeyword
    HelpKeyword = 'setup'
    ParentCustomHint = False
    ExplicitLeft = 1
    ExplicitTop = 2
    ExplicitWidth = 30
    ExplicitHeight = 13
    OnContextPopup = Button1Click
    OnStartDrag = Button1Click
  end
  object Panel1: TPanel
    ShowCaption = False
    Padding.Right = 6
    FullRepaint = False
    Locked = True
    Ctl3D = False
    ParentCtl3D = False
    DesignSize = (
      185
      41)
    object Edit1: TEdit
      Alignment = taRightJustify
      TextHint = 'Folder'
      NumbersOnly = True
      BevelKind = bkFlat
      BevelInner = bvNone
      BevelEdges = [beBottom]
      ImeMode = imClose
      ImeName = 'x'
      OEMConvert = True
      Touch.InteractiveGestures = [igPan]
      Touch.ParentTabletOptions = False
    end
  end
  object Button1: TButton
    Style = bsCommandLink
    CommandLinkHint = 'Installs everything'
    ElevationRequired = True
    ImageIndex = 2
    ImageAlignment = iaRight
    ImageMargins.Left = 3
    OnDropDownClick = Button1Click
  end
  object BitBtn1: TBitBtn
    Style = bsNew
  end
  object ComboBox1: TComboBox
    AutoCloseUp = True
    TextHint = 'Pick one'
  end
  object ListBox1: TListBox
    ScrollWidth = 300
    TabWidth = 8
  end
  object PageControl1: TPageControl
    RaggedRight = True
    object TabSheet1: TTabSheet
    end
  end
  object TreeView1: TTreeView
    ChangeDelay = 50
  end
  object TrackBar1: TTrackBar
    BorderWidth = 2
    ThumbLength = 15
    PositionToolTip = ptTop
  end
end
)");
  // Turns each trace line into a failure of its own, so one run names whatever was skipped.
  for (const std::string& t : l.trace) ADD_FAILURE() << t;
  // Values are checked for a part of the names above; for the rest it counts that they left no
  // trace line. Margins.Top is not in the text and must keep its default of 3 although Left and
  // Bottom of the same Margins were set.
  struct Check {
    const char* component;  // null: the form
    const char* prop;
    const char* text;
  } checks[] = {
      {nullptr, "Padding.Left", "4"},          {nullptr, "Font.Charset", "RUSSIAN_CHARSET"},
      {nullptr, "Font.Quality", "fqClearType"}, {nullptr, "OnMouseWheel", "Button1Click"},
      {"Label1", "AlignWithMargins", "True"},  {"Label1", "Margins.Left", "8"},
      {"Label1", "Margins.Top", "3"},          {"Label1", "Margins.Bottom", "0"},
      {"Label1", "EllipsisPosition", "epPathEllipsis"},
      {"Label1", "ExplicitWidth", "30"},       {"Panel1", "ShowCaption", "False"},
      {"Panel1", "Padding.Right", "6"},        {"Panel1", "DesignSize", "185\r\n41\r\n"},
      {"Edit1", "Alignment", "taRightJustify"}, {"Edit1", "BevelEdges", "[beBottom]"},
      {"Button1", "Style", "bsCommandLink"},   {"Button1", "CommandLinkHint", "Installs everything"},
      {"BitBtn1", "Style", "bsNew"},           {"TrackBar1", "PositionToolTip", "ptTop"},
  };
  for (const Check& c : checks) {
    TComponent* obj = c.component ? l.C(c.component) : l.form.get();
    ASSERT_NE(obj, nullptr) << c.component;
    EXPECT_EQ(obj->GetPropText(c.prop), c.text) << (c.component ? c.component : "form") << "." << c.prop;
  }
  // Defaults of the class library where a file stores nothing.
  TComponent* button = static_cast<TComponent*>(CreateObject("TButton", l.form.get()));
  EXPECT_EQ(button->GetPropText("Style"), "bsPushButton");
  EXPECT_EQ(button->GetPropText("Margins.Left"), "3");
  EXPECT_EQ(button->GetPropText("Padding.Left"), "0");
  EXPECT_EQ(button->GetPropText("Font.Charset"), "DEFAULT_CHARSET");
  auto* panel = static_cast<TComponent*>(CreateObject("TPanel", l.form.get()));
  EXPECT_EQ(panel->GetPropText("ShowCaption"), "True");
  EXPECT_EQ(panel->GetPropText("BevelOuter"), "bvRaised");
  auto* filter = static_cast<TComponent*>(CreateObject("TFilterComboBox", l.form.get()));
  EXPECT_EQ(filter->GetPropText("Filter"), "All files (*.*)|*.*");
}

TEST(FormReader, MissingFileIsAClearError) {
  Loaded l;
  // The same exception type as for bad content, so a caller can handle both in one place.
  EXPECT_THROW(LoadDialogFileInto(*l.form, "/nonexistent/dir/Welcome.dfm"), EReadError);
}

TEST(PropertyText, ValuesInTheFormsOfTheClassLibrary) {
  RegisterModelClasses();
  auto form = NewForm();
  auto* c = static_cast<TComponent*>(CreateObject("TRzCheckBox", form.get()));
  auto* t = static_cast<TComponent*>(CreateObject("TTrackBar", form.get()));
  // "$10" is hexadecimal, so 16, and 99999999999 does not fit into 32 bits. The lowest byte of a
  // colour is red, which makes 255 clRed, while $00D6BFA9 has no name and stays hexadecimal.
  // Orientation also takes an ordinal: counting from 0, 1 is trVertical.
  struct Case {
    TComponent* obj;
    const char* prop;
    const char* in;
    const char* out;  // null: the text is refused
  } cases[] = {
      {c, "Checked", "True", "True"},      {c, "checked", "false", "False"},
      {c, "Checked", "yes", nullptr},      {t, "Position", "42", "42"},
      {t, "Position", "-7", "-7"},         {t, "Position", "$10", "16"},
      {t, "Position", "4x", nullptr},      {t, "Position", "99999999999", nullptr},
      {c, "Color", "clRed", "clRed"},      {c, "Color", "$00D6BFA9", "$00D6BFA9"},
      {c, "Color", "255", "clRed"},        {c, "Color", "clNoSuch", nullptr},
      {c, "Font.Style", "[fsBold, fsUnderline]", "[fsBold,fsUnderline]"},
      {c, "Font.Style", "[]", "[]"},       {c, "Font.Style", "[fsNope]", nullptr},
      {c, "Cursor", "crHandPoint", "crHandPoint"},
      {c, "Caption", "I agree", "I agree"}, {t, "Orientation", "trVertical", "trVertical"},
      {t, "Orientation", "1", "trVertical"}, {t, "Orientation", "sideways", nullptr},
      {c, "NoSuchProperty", "1", nullptr},
  };
  // The cases share two objects, so each one starts from the values that earlier cases left
  // behind.
  for (const auto& k : cases) {
    if (k.out) {
      k.obj->SetPropText(k.prop, k.in);
      EXPECT_EQ(k.obj->GetPropText(k.prop), k.out) << k.prop << " " << k.in;
    } else {
      EXPECT_THROW(k.obj->SetPropText(k.prop, k.in), EPropertyError) << k.prop << " " << k.in;
    }
  }
}

}  // namespace
}  // namespace ui
