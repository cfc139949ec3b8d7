// The model classes of the dialog-file vocabulary: the persistents that controls carry as
// nested properties, the form, and the 44 control classes with the class tree of the class
// library (so binding code that asks "is this a TButton" gets the answers dialog authors expect).
#include <mutex>

#include "ui/Components.h"

namespace ui {

namespace {

// Font size and height are two views of one value (96 dots per inch).
class TFontObj : public TPersistent {
 public:
  using TPersistent::TPersistent;
  // Setting Size or Height recomputes the other, so both agree after either assignment. Changes to
  // other font properties do nothing here. The new value must already be stored when this runs,
  // because it is read back with GetOrd and not passed in.
  void PropertyChanged(const TPropInfo& p) override {
    // The SetOrd calls below change this same object, and a notification that comes back from them
    // ends here. Without the flag a given height could drift: Height -14 gives Size 11, and Size
    // 11 would give back Height -15.
    if (busy_) return;
    busy_ = true;
    if (p.name == "Size") {
      int64_t size = GetOrd("Size");
      // Points to pixels, rounded to nearest by adding half of 72 before the integer division.
      // Size 8 gives (768 + 36) / 72 = 11, so Height becomes -11, the same pair that TFont has as
      // its defaults. The minus sign follows the Windows font convention, where a negative height
      // measures the characters and a positive one the whole cell.
      SetOrd("Height", -((size * 96 + 36) / 72));
    } else if (p.name == "Height") {
      int64_t h = GetOrd("Height");
      // Height may have either sign, and only its magnitude counts for the size: 16 and -16 both
      // give Size 12.
      int64_t px = h < 0 ? -h : h;
      // Pixels to points, rounded with half of 96. Height -13 gives (936 + 48) / 96 = 10.
      SetOrd("Size", (px * 72 + 48) / 96);
    }
    busy_ = false;
  }

 private:
  // True only while PropertyChanged is updating the partner property. It belongs to one font
  // object, so an update of one font does not block another.
  bool busy_ = false;
};

// T needs a constructor that takes the class info alone. The owner argument is ignored, because a
// nested property is not created as an owned component. The lambda keeps the pointer, so the class
// info must stay at its address for as long as the factory can be called.
template <class T>
TFactory PersistentFactory(const TClassInfo* ci) {
  return [ci](TComponent*) -> TPersistent* { return new T(*ci); };
}

// One C++ class serves for all component classes: a TButton and a TTimer are both TComponent
// objects and differ only in the class info they are given. The same lifetime rule holds for ci as
// in PersistentFactory.
TFactory ComponentFactory(const TClassInfo* ci) {
  return [ci](TComponent* owner) -> TPersistent* { return new TComponent(*ci, owner); };
}

// Register calls this before it registers any class, so each enum name used in a property string
// is already known by then. The lists keep their values in declaration order, so a new value
// should not be slipped into the middle or the order changed.
void Enums(TClassRegistry& r) {
  r.Enum("TAlign", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"});
  // Set types are registered in the same way as plain enums. What makes a property a set is the
  // Set(...) in its property string, as with Anchors, whose default is [akLeft,akTop].
  r.Enum("TAnchors", {"akLeft", "akTop", "akRight", "akBottom"});
  r.Enum("TAlignment", {"taLeftJustify", "taRightJustify", "taCenter"});
  r.Enum("TLeftRight", {"taLeftJustify", "taRightJustify"});
  r.Enum("TTextLayout", {"tlTop", "tlCenter", "tlBottom"});
  r.Enum("TFontStyles", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"});
  r.Enum("TFontPitch", {"fpDefault", "fpVariable", "fpFixed"});
  r.Enum("TFontQuality", {"fqDefault", "fqDraft", "fqProof", "fqNonAntialiased", "fqAntialiased",
                          "fqClearType", "fqClearTypeNatural"});
  r.Enum("TBorderStyle", {"bsNone", "bsSingle"});
  // Value names are not unique across types: bsNone and bsSingle also belong to TBorderStyle. A
  // name can therefore be resolved only together with the type of the property it is assigned to.
  r.Enum("TFormBorderStyle",
         {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"});
  r.Enum("TBorderIcons", {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"});
  r.Enum("TPosition", {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly",
                       "poScreenCenter", "poDesktopCenter", "poMainFormCenter",
                       "poOwnerFormCenter"});
  r.Enum("TFormStyle", {"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"});
  r.Enum("TWindowState", {"wsNormal", "wsMinimized", "wsMaximized"});
  r.Enum("TEditCharCase", {"ecNormal", "ecUpperCase", "ecLowerCase"});
  r.Enum("TScrollStyle", {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"});
  r.Enum("TBevelShape", {"bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine",
                         "bsRightLine", "bsSpacer"});
  r.Enum("TBevelStyle", {"bsLowered", "bsRaised"});
  r.Enum("TPanelBevel", {"bvNone", "bvLowered", "bvRaised", "bvSpace"});
  r.Enum("TShapeType", {"stRectangle", "stSquare", "stRoundRect", "stRoundSquare", "stEllipse",
                        "stCircle"});
  r.Enum("TPenStyle", {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear",
                       "psInsideFrame", "psUserStyle", "psAlternate"});
  r.Enum("TBrushStyle", {"bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal",
                         "bsBDiagonal", "bsCross", "bsDiagCross"});
  r.Enum("TGaugeKind", {"gkText", "gkHorizontalBar", "gkVerticalBar", "gkPie", "gkNeedle"});
  r.Enum("TTabPosition", {"tpTop", "tpBottom", "tpLeft", "tpRight"});
  r.Enum("TTabStyle", {"tsTabs", "tsButtons", "tsFlatButtons"});
  r.Enum("TTrackBarOrientation", {"trHorizontal", "trVertical"});
  r.Enum("TTickMark", {"tmBottomRight", "tmTopLeft", "tmBoth"});
  r.Enum("TTickStyle", {"tsNone", "tsAuto", "tsManual"});
  r.Enum("TProgressBarOrientation", {"pbHorizontal", "pbVertical"});
  r.Enum("TProgressBarStyle", {"pbstNormal", "pbstMarquee"});
  r.Enum("TProgressBarState", {"pbsNormal", "pbsError", "pbsPaused"});
  r.Enum("TUDAlignButton", {"udLeft", "udRight"});
  r.Enum("TUDOrientation", {"udHorizontal", "udVertical"});
  r.Enum("TCommonAVI", {"aviNone", "aviFindFolder", "aviFindFile", "aviFindComputer",
                        "aviCopyFiles", "aviCopyFile", "aviRecycleFile", "aviEmptyRecycle",
                        "aviDeleteFile"});
  r.Enum("TListBoxStyle", {"lbStandard", "lbOwnerDrawFixed", "lbOwnerDrawVariable", "lbVirtual",
                           "lbVirtualOwnerDraw"});
  r.Enum("TComboBoxStyle", {"csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed",
                            "csOwnerDrawVariable"});
  r.Enum("TBitBtnKind", {"bkCustom", "bkOK", "bkCancel", "bkHelp", "bkYes", "bkNo", "bkClose",
                         "bkAbort", "bkRetry", "bkIgnore", "bkAll"});
  r.Enum("TButtonLayout", {"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"});
  r.Enum("TButtonStyle", {"bsAutoDetect", "bsWin31", "bsNew"});
  r.Enum("TCheckBoxState", {"cbUnchecked", "cbChecked", "cbGrayed"});
  r.Enum("TStaticBorderStyle", {"sbsNone", "sbsSingle", "sbsSunken"});
  r.Enum("TSortType", {"stNone", "stData", "stText", "stBoth"});
  // Used as a set by TFileListBox, despite the singular name, so several kinds of file can be
  // chosen together.
  r.Enum("TFileType", {"ftReadOnly", "ftHidden", "ftSystem", "ftVolumeID", "ftDirectory",
                       "ftArchive", "ftNormal"});
  r.Enum("TTextCase", {"tcLowerCase", "tcUpperCase"});
  r.Enum("THTMLBorderStyle", {"htFocused", "htNone", "htSingle"});
  r.Enum("TEllipsisPosition", {"epNone", "epPathEllipsis", "epEndEllipsis", "epWordEllipsis"});
  // TButton's own style (TBitBtn has the older TButtonStyle).
  r.Enum("TCustomButtonStyle", {"bsPushButton", "bsCommandLink", "bsSplitButton"});
  r.Enum("TImageAlignment", {"iaLeft", "iaRight", "iaTop", "iaBottom", "iaCenter"});
  r.Enum("TBiDiMode", {"bdLeftToRight", "bdRightToLeft", "bdRightToLeftNoAlign",
                       "bdRightToLeftReadingOnly"});
  r.Enum("TDragMode", {"dmManual", "dmAutomatic"});
  r.Enum("TDragKind", {"dkDrag", "dkDock"});
  r.Enum("THelpType", {"htKeyword", "htContext"});
  r.Enum("TBevelKind", {"bkNone", "bkTile", "bkSoft", "bkFlat"});
  r.Enum("TBevelEdges", {"beLeft", "beTop", "beRight", "beBottom"});
  r.Enum("TImeMode", {"imDisable", "imClose", "imOpen", "imDontCare", "imSAlpha", "imAlpha",
                      "imHira", "imSKata", "imKata", "imChinese", "imSHanguel", "imHanguel"});
  r.Enum("TDefaultMonitor", {"dmDesktop", "dmPrimary", "dmMainForm", "dmActiveForm"});
  r.Enum("TPopupMode", {"pmNone", "pmAuto", "pmExplicit"});
  r.Enum("TScrollBarStyle", {"ssRegular", "ssFlat", "ssHotTrack"});
  r.Enum("TPositionToolTip", {"ptNone", "ptTop", "ptLeft", "ptBottom", "ptRight"});
  r.Enum("TInteractiveGestures", {"igZoom", "igPan", "igRotate", "igTwoFingerTap", "igPressAndTap"});
  r.Enum("TInteractiveGestureOptions",
         {"igoPanSingleFingerHorizontal", "igoPanSingleFingerVertical", "igoPanInertia",
          "igoPanGutter", "igoParentPassthrough"});
  r.Enum("TTabletOptions", {"toPenBarrelFeedback", "toPenTapFeedback", "toPressAndHold",
                            "toSmoothScrolling", "toFlicks", "toTouchUIForceOn",
                            "toTouchUIForceOff"});
}

// Property groups shared by many classes. Designers store what differs from these defaults:
// every name here is read, whether or not it changes what a dialog shows.
constexpr const char* kControl =
    "Left:Int=0; Top:Int=0; Width:Int=0; Height:Int=0; Cursor:Cursor=crDefault; Hint:Str; "
    "HelpContext:Int=0; Align:Enum(TAlign)=alNone; Anchors:Set(TAnchors)=[akLeft,akTop]; "
    "Constraints:Class(TSizeConstraints); Enabled:Bool=True; Visible:Bool=True; "
    "ShowHint:Bool; ParentShowHint:Bool=True; OnClick:Event; OnDblClick:Event; "
    "OnMouseDown:Event; OnMouseMove:Event; OnMouseUp:Event; OnMouseEnter:Event; "
    "OnMouseLeave:Event; "
    "AlignWithMargins:Bool; Margins:Class(TMargins); BiDiMode:Enum(TBiDiMode)=bdLeftToRight; "
    "ParentBiDiMode:Bool=True; DragCursor:Cursor=crDrag; DragKind:Enum(TDragKind)=dkDrag; "
    "DragMode:Enum(TDragMode)=dmManual; PopupMenu:Ref(TComponent); Action:Ref(TComponent); "
    "HelpKeyword:Str; HelpType:Enum(THelpType)=htContext; CustomHint:Ref(TComponent); "
    "ParentCustomHint:Bool=True; Touch:Class(TTouchManager); OnContextPopup:Event; "
    "OnDragDrop:Event; OnDragOver:Event; OnEndDock:Event; OnEndDrag:Event; OnStartDock:Event; "
    "OnStartDrag:Event; OnMouseActivate:Event; OnMouseWheel:Event; OnMouseWheelDown:Event; "
    "OnMouseWheelUp:Event; OnResize:Event; OnCanResize:Event; OnConstrainedResize:Event; "
    "OnGesture:Event; ~ExplicitLeft:Int=0; ~ExplicitTop:Int=0; ~ExplicitWidth:Int=0; "
    "~ExplicitHeight:Int=0";
// Kept apart from kControl because not every control has these: TImage, TBevel and TProgressBar,
// for example, are registered without this group. A class that wants a different default must
// restate the name in a group listed after this one.
constexpr const char* kFontColor =
    "Color:Color=clBtnFace; Font:Class(TFont); ParentColor:Bool=True; ParentFont:Bool=True";
// Added once, at TWinControl, so windowed controls inherit it and descendants of TGraphicControl,
// such as TLabel or TImage, have no TabOrder or TabStop. The bevel defaults here are not those of
// a panel, which is why TCustomPanel states its own.
constexpr const char* kWin =
    "TabOrder:Int=-1; TabStop:Bool; DoubleBuffered:Bool; ParentDoubleBuffered:Bool=True; "
    "OnEnter:Event; OnExit:Event; OnKeyDown:Event; OnKeyPress:Event; OnKeyUp:Event; "
    "Padding:Class(TPadding); Ctl3D:Bool=True; ParentCtl3D:Bool=True; "
    "BevelEdges:Set(TBevelEdges)=[beLeft,beTop,beRight,beBottom]; "
    "BevelInner:Enum(TPanelBevel)=bvRaised; BevelOuter:Enum(TPanelBevel)=bvLowered; "
    "BevelKind:Enum(TBevelKind)=bkNone; BevelWidth:Int=1; BorderWidth:Int=0; DockSite:Bool; "
    "UseDockManager:Bool; "
    "OnDockDrop:Event; OnDockOver:Event; OnGetSiteInfo:Event; OnUnDock:Event; "
    "OnAlignInsertBefore:Event; OnAlignPosition:Event; ~DesignSize:Ints";
// Color and ParentColor restate what kFontColor declares, and TabStop restates kWin. The False has
// to be written out here, since kFontColor gives ParentColor a default of True. PasswordChar #0 is
// the character with code zero, meaning that the text is shown unmasked.
constexpr const char* kEdit =
    "AutoSelect:Bool=True; AutoSize:Bool=True; BorderStyle:Enum(TBorderStyle)=bsSingle; "
    "CharCase:Enum(TEditCharCase)=ecNormal; Color:Color=clWindow; ParentColor:Bool=False; "
    "HideSelection:Bool=True; MaxLength:Int=0; PasswordChar:Char=#0; ReadOnly:Bool; Text:Str; "
    "TabStop:Bool=True; OnChange:Event; Alignment:Enum(TAlignment)=taLeftJustify; TextHint:Str; "
    "ImeMode:Enum(TImeMode)=imDontCare; ImeName:Str; OEMConvert:Bool";
// GlowSize starts at 0 for labels in general, and TGlowLabel restates it as 10.
constexpr const char* kLabel =
    "Alignment:Enum(TAlignment)=taLeftJustify; AutoSize:Bool=True; Caption:Str; "
    "FocusControl:Ref(TWinControl); Layout:Enum(TTextLayout)=tlTop; ShowAccelChar:Bool=True; "
    "Transparent:Bool; WordWrap:Bool; EllipsisPosition:Enum(TEllipsisPosition)=epNone; "
    "GlowSize:Int=0";
// ItemIndex -1 means that no item is selected, since items count from 0. As in kEdit, the window
// color and ParentColor False replace the values of kFontColor.
constexpr const char* kListBox =
    "BorderStyle:Enum(TBorderStyle)=bsSingle; Color:Color=clWindow; ParentColor:Bool=False; "
    "Columns:Int=0; ExtendedSelect:Bool=True; IntegralHeight:Bool; ItemHeight:Int=13; "
    "ItemIndex:Int=-1; Items:Class(TStrings); MultiSelect:Bool; Sorted:Bool; "
    "Style:Enum(TListBoxStyle)=lbStandard; TabStop:Bool=True; AutoComplete:Bool=True; "
    "ScrollWidth:Int=0; TabWidth:Int=0; ImeMode:Enum(TImeMode)=imDontCare; ImeName:Str; "
    "OnDrawItem:Event; OnMeasureItem:Event; OnData:Event";
// Much of this repeats kListBox and kEdit, because a combo box descends from TWinControl directly
// and inherits from neither. A change to a shared name such as ItemHeight has to be made in both
// places.
constexpr const char* kComboBox =
    "AutoComplete:Bool=True; AutoDropDown:Bool; CharCase:Enum(TEditCharCase)=ecNormal; "
    "Color:Color=clWindow; ParentColor:Bool=False; DropDownCount:Int=8; ItemHeight:Int=13; "
    "ItemIndex:Int=-1; Items:Class(TStrings); MaxLength:Int=0; Sorted:Bool; "
    "Style:Enum(TComboBoxStyle)=csDropDown; Text:Str; TabStop:Bool=True; OnChange:Event; "
    "OnSelect:Event; OnDropDown:Event; OnCloseUp:Event; AutoCloseUp:Bool; TextHint:Str; "
    "ImeMode:Enum(TImeMode)=imDontCare; ImeName:Str; OnDrawItem:Event; OnMeasureItem:Event";
// Holds only what a memo adds to an edit. TCustomMemo descends from TCustomEdit, so Text, ReadOnly
// and MaxLength come from there and Lines stands beside Text.
constexpr const char* kMemo =
    "Alignment:Enum(TAlignment)=taLeftJustify; Lines:Class(TStrings); "
    "ScrollBars:Enum(TScrollStyle)=ssNone; WantReturns:Bool=True; WantTabs:Bool; "
    "WordWrap:Bool=True";
// Four separate pictures, one for each state of the button. TAeroPngImage shows a single one and
// so declares its own PngImage instead of using this group.
constexpr const char* kPngButton =
    "PngImage:Class(TPngImage); PngImageDisabled:Class(TPngImage); "
    "PngImageDown:Class(TPngImage); PngImageHot:Class(TPngImage)";
// Brings its own Color and Font entries, so the three shell bases that use it are registered
// without kFontColor.
constexpr const char* kShell =
    "Color:Color=clWindow; Font:Class(TFont); ParentColor:Bool=False; ParentFont:Bool=True; "
    "BorderStyle:Enum(TBorderStyle)=bsSingle; Path:Str; ShowHidden:Bool; OnChange:Event";

// Registers a class and its properties but sets no factory. The caller has to add one, since only
// it knows which C++ class stands behind the name.
TClassInfo& Persistent(TClassRegistry& r, const char* name, const char* parent, const char* props) {
  TClassInfo& c = r.Register(name, parent);
  // Null means that the class adds nothing to its parent, as with TStringList or TBitmap.
  if (props) c.AddProps(props);
  return c;
}

// Registers a component class under a parent that must already be registered; the calls below are
// ordered so that each parent comes first. With concrete false the class gets no factory: it
// exists to hold shared properties and to answer questions about the class tree.
TClassInfo& Comp(TClassRegistry& r, const char* name, const char* parent,
                 std::initializer_list<const char*> groups, bool concrete = true) {
  TClassInfo& c = r.Register(name, parent);
  // Groups are added from left to right. Callers put the general group first and the one that
  // restates its names last, as in {kFontColor, kEdit}, so this order has to be kept.
  for (const char* g : groups) c.AddProps(g);
  // The factory keeps the address of the registry's own entry. Entries must therefore not move
  // when later classes are registered.
  if (concrete) c.factory = ComponentFactory(&c);
  return c;
}

// Fills the registry in dependency order: enums, then persistents, then components from the root
// down to the leaves. It has no guard against a second run of its own, so it is reached only
// through RegisterModelClasses.
void Register() {
  auto& r = TClassRegistry::Instance();
  Enums(r);

  // Persistents carried as nested properties.
  TClassInfo& pers = r.Register("TPersistent", "");
  // TPersistent is the root of the tree: every other class registered below descends from it,
  // directly or through its parents.
  pers.factory = PersistentFactory<TPersistent>(&pers);
  // For persistents that only store values and need no behavior of their own. The object is a
  // plain TPersistent whose properties come entirely from its class info.
  auto plain = [&](const char* name, const char* parent, const char* props) {
    TClassInfo& c = Persistent(r, name, parent, props);
    c.factory = PersistentFactory<TPersistent>(&c);
    return &c;
  };
  // Height -11 and Size 8 have to match the conversion in TFontObj, because a font that sets
  // neither of them keeps both defaults as they stand. If one is changed, work out the other with
  // the formula there.
  TClassInfo& font = Persistent(r, "TFont", "TPersistent",
                                "Charset:Charset=DEFAULT_CHARSET; Color:Color=clWindowText; "
                                "Height:Int=-11; Name:Str=Tahoma; Orientation:Int=0; "
                                "Pitch:Enum(TFontPitch)=fpDefault; Size:Int=8; "
                                "Style:Set(TFontStyles)=[]; Quality:Enum(TFontQuality)=fqDefault");
  // TFontObj and not TPersistent, since a font has to keep Size and Height in step.
  font.factory = PersistentFactory<TFontObj>(&font);
  TClassInfo& strings = Persistent(r, "TStrings", "TPersistent", "~Strings:Strings");
  strings.factory = PersistentFactory<TStrings>(&strings);
  TClassInfo& sl = Persistent(r, "TStringList", "TStrings", nullptr);
  // TStringList shares the C++ class TStrings. Only the class info differs, so a test for the
  // class name still tells them apart.
  sl.factory = PersistentFactory<TStrings>(&sl);
  TClassInfo& coll = Persistent(r, "TCollection", "TPersistent", nullptr);
  // A collection needs its own C++ class, while its items are plain persistents.
  coll.factory = PersistentFactory<TCollection>(&coll);
  plain("TCollectionItem", "TPersistent", nullptr);
  plain("TSizeConstraints", "TPersistent",
        "MaxHeight:Int=0; MaxWidth:Int=0; MinHeight:Int=0; MinWidth:Int=0");
  plain("TMargins", "TPersistent", "Left:Int=3; Top:Int=3; Right:Int=3; Bottom:Int=3");
  plain("TPadding", "TPersistent", "Left:Int=0; Top:Int=0; Right:Int=0; Bottom:Int=0");
  plain("TImageMargins", "TPersistent", "Left:Int=0; Top:Int=0; Right:Int=0; Bottom:Int=0");
  plain("TControlScrollBar", "TPersistent",
        "ButtonSize:Int=0; Color:Color=clBtnHighlight; Increment:Int=8; Margin:Int=0; "
        "ParentColor:Bool=True; Position:Int=0; Range:Int=0; Smooth:Bool; Size:Int=0; "
        "Style:Enum(TScrollBarStyle)=ssRegular; ThumbSize:Int=0; Tracking:Bool; "
        "Visible:Bool=True");
  // GestureManager refers to TComponent, which is registered only further down. A Ref therefore
  // has to be kept as a name that can be resolved later, not looked up while the string is read.
  plain("TTouchManager", "TPersistent",
        "GestureManager:Ref(TComponent); InteractiveGestures:Set(TInteractiveGestures)=[]; "
        "InteractiveGestureOptions:Set(TInteractiveGestureOptions)=[]; "
        "ParentTabletOptions:Bool=True; TabletOptions:Set(TTabletOptions)=[]");
  plain("TGlassFrame", "TPersistent",
        "Enabled:Bool; Left:Int=0; Top:Int=0; Right:Int=0; Bottom:Int=0; SheetOfGlass:Bool");
  plain("TPen", "TPersistent", "Color:Color=clBlack; Style:Enum(TPenStyle)=psSolid; Width:Int=1");
  plain("TBrush", "TPersistent", "Color:Color=clWhite; Style:Enum(TBrushStyle)=bsSolid");
  // The picture is kept as raw binary data. The image classes below inherit Data and add no
  // property, so their class name alone tells which kind of graphic it is.
  plain("TGraphic", "TPersistent", "~Data:Bin");
  plain("TBitmap", "TGraphic", nullptr);
  plain("TIcon", "TGraphic", nullptr);
  plain("TPngImage", "TGraphic", nullptr);
  plain("TJPEGImage", "TGraphic", nullptr);
  // Declares its own Data because a picture is a holder for a graphic and not a graphic itself: it
  // descends from TPersistent, not TGraphic.
  plain("TPicture", "TPersistent", "~Data:Bin");
  plain("TTreeNodes", "TPersistent", "~Data:Bin; ~NodeData:Bin");
  plain("TRzButtonBitmaps", "TPersistent",
        "Up:Class(TBitmap); Down:Class(TBitmap); Disabled:Class(TBitmap); Hot:Class(TBitmap)");

  // Components.
  TClassInfo& comp = r.Register("TComponent", "TPersistent");
  // Comp never sets this flag, so descendants can have it only by way of this class. It is set
  // before the first of them is registered.
  comp.isComponent = true;
  comp.AddProps("Name:Str; Tag:Int=0");
  comp.factory = ComponentFactory(&comp);
  // Position, size, anchors and mouse events enter the tree here. Components that descend straight
  // from TComponent, such as TTimer and TImageList, have none of them.
  Comp(r, "TControl", "TComponent", {kControl}, false);
  Comp(r, "TGraphicControl", "TControl", {}, false);
  Comp(r, "TWinControl", "TControl", {kWin}, false);
  Comp(r, "TCustomControl", "TWinControl", {}, false);
  Comp(r, "TScrollingWinControl", "TWinControl", {}, false);
  Comp(r, "TCustomForm", "TScrollingWinControl", {}, false);
  // The form comes with ParentColor and ParentFont set to False in its second group, against the
  // True of kFontColor, since it is the top of the parent chain. BorderStyle uses the form's own
  // enum, in which bsSizeable exists. It is concrete but not part of DialogControlClasses.
  Comp(r, "TForm", "TCustomForm",
       {kFontColor,
        "Caption:Str; ClientHeight:Int=0; ClientWidth:Int=0; "
        "BorderIcons:Set(TBorderIcons)=[biSystemMenu,biMinimize,biMaximize]; "
        "BorderStyle:Enum(TFormBorderStyle)=bsSizeable; FormStyle:Enum(TFormStyle)=fsNormal; "
        "Position:Enum(TPosition)=poDefaultPosOnly; WindowState:Enum(TWindowState)=wsNormal; "
        "GlassFrame:Class(TGlassFrame); Icon:Class(TIcon); KeyPreview:Bool; "
        "OldCreateOrder:Bool; PixelsPerInch:Int=96; TextHeight:Int=13; Scaled:Bool=True; "
        "AutoScroll:Bool; AlphaBlend:Bool; AlphaBlendValue:Int=255; ParentColor:Bool=False; "
        "ParentFont:Bool=False; OnCreate:Event; OnShow:Event; OnPaint:Event; "
        "OnCanResize:Event; OnCloseQuery:Event; OnClose:Event; OnDestroy:Event; "
        "OnActivate:Event; OnResize:Event; OnDeactivate:Event; OnHide:Event; OnHelp:Event; "
        "OnShortCut:Event; DefaultMonitor:Enum(TDefaultMonitor)=dmActiveForm; "
        "HorzScrollBar:Class(TControlScrollBar); VertScrollBar:Class(TControlScrollBar); "
        "Menu:Ref(TComponent); PopupMode:Enum(TPopupMode)=pmNone; PopupParent:Ref(TComponent); "
        "ScreenSnap:Bool; SnapBuffer:Int=10; TransparentColor:Bool; "
        "TransparentColorValue:Color=clBlack; HelpFile:Str; AutoSize:Bool"});
  // Width and Height are the size of one image, not of a control on the form. The abstract class
  // is registered because the Images properties of TButton, TPageControl and TTreeView refer to
  // it, and TImageList fits them through the class tree.
  Comp(r, "TCustomImageList", "TComponent", {"Height:Int=16; Width:Int=16; ~Bitmap:Bin"}, false);
  Comp(r, "TImageList", "TCustomImageList", {});
  Comp(r, "TTimer", "TComponent", {"Enabled:Bool=True; Interval:Int=1000; OnTimer:Event"});

  // The 44 dialog controls and the intermediate classes of their tree.
  Comp(r, "TCustomLabel", "TGraphicControl", {kFontColor, kLabel}, false);
  Comp(r, "TLabel", "TCustomLabel", {});
  Comp(r, "TCustomGlowLabel", "TCustomLabel", {}, false);
  Comp(r, "TGlowLabel", "TCustomGlowLabel", {"Glow:Bool; GlowSize:Int=10"});
  Comp(r, "TCustomEdit", "TWinControl", {kFontColor, kEdit}, false);
  // kControl gives every control a width and height of 0, so classes with a usual size restate it.
  // A dialog that leaves out Width gets 121 here, while a class that restates nothing, such as
  // TLabel, stays at 0.
  Comp(r, "TEdit", "TCustomEdit", {"Width:Int=121; Height:Int=21; TextHint:Str; NumbersOnly:Bool"});
  Comp(r, "TCustomMaskEdit", "TCustomEdit", {"EditMask:Str"}, false);
  Comp(r, "TMaskEdit", "TCustomMaskEdit", {"Width:Int=121; Height:Int=21"});
  // AutoSize is declared again without the True that kEdit gives it, because a memo does not fit
  // its height to one line of text.
  Comp(r, "TCustomMemo", "TCustomEdit", {kMemo, "AutoSize:Bool"}, false);
  Comp(r, "TMemo", "TCustomMemo", {"Width:Int=185; Height:Int=89"});
  // A rich edit counts as a memo and as an edit in class tests, and it inherits Lines and
  // ScrollBars from there.
  Comp(r, "TCustomRichEdit", "TCustomMemo",
       {"HideScrollBars:Bool=True; PlainText:Bool; OnSelectionChange:Event"}, false);
  Comp(r, "TRichEdit", "TCustomRichEdit", {"Width:Int=185; Height:Int=89"});
  Comp(r, "TButtonControl", "TWinControl", {kFontColor}, false);
  Comp(r, "TCustomButton", "TButtonControl", {}, false);
  // An image index of -1 means no image, since images count from 0. ModalResult 0 means that a
  // click does not close a modal dialog.
  Comp(r, "TButton", "TCustomButton",
       {"Caption:Str; Cancel:Bool; Default:Bool; ModalResult:Int=0; WordWrap:Bool; "
        "TabStop:Bool=True; Width:Int=75; Height:Int=25; "
        "Style:Enum(TCustomButtonStyle)=bsPushButton; CommandLinkHint:Str; "
        "ElevationRequired:Bool; ImageIndex:Int=-1; DisabledImageIndex:Int=-1; "
        "HotImageIndex:Int=-1; PressedImageIndex:Int=-1; SelectedImageIndex:Int=-1; "
        "StylusHotImageIndex:Int=-1; ImageAlignment:Enum(TImageAlignment)=iaLeft; "
        "ImageMargins:Class(TImageMargins); Images:Ref(TCustomImageList); "
        "DropDownMenu:Ref(TComponent); OnDropDownClick:Event"});
  // Style is declared again with another enum type than in TButton. A lookup on a TBitBtn has to
  // find this entry and not the inherited one, or bsWin31 would be an unknown value.
  Comp(r, "TBitBtn", "TButton",
       {"Glyph:Class(TBitmap); Kind:Enum(TBitBtnKind)=bkCustom; "
        "Layout:Enum(TButtonLayout)=blGlyphLeft; Margin:Int=-1; NumGlyphs:Int=1; Spacing:Int=4; "
        "Style:Enum(TButtonStyle)=bsAutoDetect"});
  // Adds no property, but its parent makes it count as a TButton in class tests. TAeroPngButton,
  // in contrast, descends from TCustomControl and does not.
  Comp(r, "TAeroButton", "TButton", {});
  // These check boxes descend from TCustomControl and not from TButtonControl, so code that looks
  // for button controls does not find them.
  Comp(r, "TRzCustomCheckBox", "TCustomControl",
       {kFontColor,
        "AlignmentVertical:Enum(TTextLayout)=tlTop; Caption:Str; Checked:Bool; WordWrap:Bool; "
        "Transparent:Bool; HotTrack:Bool; FrameColor:Color=clBtnShadow; TabStop:Bool=True"},
       false);
  // The third, grayed state exists only here. TRzRadioButton shares the base and has just Checked.
  Comp(r, "TRzCheckBox", "TRzCustomCheckBox",
       {"AllowGrayed:Bool; State:Enum(TCheckBoxState)=cbUnchecked"});
  Comp(r, "TRzRadioButton", "TRzCustomCheckBox", {});
  Comp(r, "TCustomListBox", "TWinControl", {kFontColor, kListBox}, false);
  Comp(r, "TListBox", "TCustomListBox", {"Width:Int=121; Height:Int=97"});
  Comp(r, "TCustomCheckListBox", "TCustomListBox",
       {"AllowGrayed:Bool; Flat:Bool=True; OnClickCheck:Event; HeaderColor:Color=clInfoText; "
        "HeaderBackgroundColor:Color=clInfoBk"},
       false);
  Comp(r, "TCheckListBox", "TCustomCheckListBox", {});
  Comp(r, "TFileListBox", "TCustomListBox",
       {"Directory:Str; FileEdit:Ref(TEdit); FileType:Set(TFileType)=[ftNormal]; Mask:Str=*.*; "
        "ShowGlyphs:Bool; OnChange:Event"});
  // The file controls refer to each other in a chain: a drive box names its directory list in
  // DirList, that names a file list in FileList, and the file list names an edit in FileEdit. A
  // filter box names the same kind of file list.
  Comp(r, "TDirectoryListBox", "TCustomListBox",
       {"Directory:Str; DirLabel:Ref(TLabel); FileList:Ref(TFileListBox); OnChange:Event"});
  Comp(r, "TCustomComboBox", "TWinControl", {kFontColor, kComboBox}, false);
  Comp(r, "TComboBox", "TCustomComboBox", {"Width:Int=145; Height:Int=21"});
  Comp(r, "TDriveComboBox", "TCustomComboBox",
       {"DirList:Ref(TDirectoryListBox); TextCase:Enum(TTextCase)=tcLowerCase"});
  // The default of Filter is a label and a mask with a bar between them. Defaults can contain
  // spaces, brackets and bars, but not a semicolon, which separates the entries of a property
  // string.
  Comp(r, "TFilterComboBox", "TCustomComboBox",
       {"FileList:Ref(TFileListBox); Filter:Str=All files (*.*)|*.*"});
  Comp(r, "TCustomGroupBox", "TCustomControl",
       {kFontColor, "Caption:Str; ParentBackground:Bool=True"}, false);
  Comp(r, "TGroupBox", "TCustomGroupBox", {"Width:Int=185; Height:Int=105"});
  // Replaces the bevel defaults of kWin: the inner bevel goes from bvRaised to bvNone and the
  // outer one from bvLowered to bvRaised, so a panel looks like a single raised surface.
  Comp(r, "TCustomPanel", "TCustomControl",
       {kFontColor,
        "Alignment:Enum(TAlignment)=taCenter; BevelInner:Enum(TPanelBevel)=bvNone; "
        "BevelOuter:Enum(TPanelBevel)=bvRaised; BevelWidth:Int=1; "
        "BorderStyle:Enum(TBorderStyle)=bsNone; BorderWidth:Int=0; Caption:Str; "
        "ParentBackground:Bool=True; VerticalAlignment:Enum(TTextLayout)=tlCenter; "
        "ShowCaption:Bool=True; FullRepaint:Bool=True; Locked:Bool; AutoSize:Bool"},
       false);
  Comp(r, "TPanel", "TCustomPanel", {"Width:Int=185; Height:Int=41"});
  Comp(r, "TFlashFrame", "TCustomPanel", {"AutoRegisterFlash:Bool=True; AutoScale:Bool=True; Loop:Bool"});
  // Looks like a button but descends from TGraphicControl: it cannot take the focus, has no
  // TabStop and is no TButton in class tests. Buttons with the same GroupIndex other than 0 act as
  // a group in which one stays down.
  Comp(r, "TSpeedButton", "TGraphicControl",
       {kFontColor,
        "AllowAllUp:Bool; Caption:Str; Down:Bool; Flat:Bool; Glyph:Class(TBitmap); "
        "GroupIndex:Int=0; Layout:Enum(TButtonLayout)=blGlyphLeft; Margin:Int=-1; "
        "NumGlyphs:Int=1; Spacing:Int=4; Transparent:Bool=True; Width:Int=23; Height:Int=22"});
  Comp(r, "TImage", "TGraphicControl",
       {"AutoSize:Bool; Center:Bool; IncrementalDisplay:Bool; Picture:Class(TPicture); "
        "Proportional:Bool; Stretch:Bool; Transparent:Bool; Width:Int=105; Height:Int=105"});
  Comp(r, "TShape", "TGraphicControl",
       {"Brush:Class(TBrush); Pen:Class(TPen); Shape:Enum(TShapeType)=stRectangle; "
        "Width:Int=65; Height:Int=65"});
  Comp(r, "TBevel", "TGraphicControl",
       {"Shape:Enum(TBevelShape)=bsBox; Style:Enum(TBevelStyle)=bsLowered; Width:Int=50; "
        "Height:Int=50"});
  // Unlike TLabel this is a windowed control, so it has the TWinControl properties. Its
  // BorderStyle takes the sbs values and not those of TBorderStyle.
  Comp(r, "TStaticText", "TWinControl",
       {kFontColor,
        "Alignment:Enum(TAlignment)=taLeftJustify; AutoSize:Bool=True; "
        "BorderStyle:Enum(TStaticBorderStyle)=sbsNone; Caption:Str; ShowAccelChar:Bool=True; "
        "Transparent:Bool=True"});
  Comp(r, "TGauge", "TGraphicControl",
       {kFontColor,
        "BackColor:Color=clWhite; BorderStyle:Enum(TBorderStyle)=bsSingle; "
        "ForeColor:Color=clBlack; Kind:Enum(TGaugeKind)=gkHorizontalBar; MinValue:Int=0; "
        "MaxValue:Int=100; Progress:Int=0; ShowText:Bool=True; Width:Int=100; Height:Int=100"});
  // ActivePage refers to TTabSheet, which is registered just after this, another Ref to a later
  // class.
  Comp(r, "TPageControl", "TWinControl",
       {kFontColor,
        "ActivePage:Ref(TTabSheet); HotTrack:Bool; Images:Ref(TCustomImageList); "
        "MultiLine:Bool; Style:Enum(TTabStyle)=tsTabs; TabHeight:Int=0; TabWidth:Int=0; "
        "TabPosition:Enum(TTabPosition)=tpTop; OnChange:Event; OnChanging:Event; "
        "OwnerDraw:Bool; RaggedRight:Bool; ScrollOpposite:Bool; OnDrawTab:Event; "
        "OnGetImageIndex:Event"});
  // ImageIndex starts at 0 here, where the buttons have -1.
  Comp(r, "TTabSheet", "TWinControl",
       {kFontColor, "Caption:Str; ImageIndex:Int=0; Highlighted:Bool; TabVisible:Bool=True"});
  Comp(r, "TTrackBar", "TWinControl",
       {"Frequency:Int=1; LineSize:Int=1; Max:Int=10; Min:Int=0; "
        "Orientation:Enum(TTrackBarOrientation)=trHorizontal; PageSize:Int=2; Position:Int=0; "
        "SelEnd:Int=0; SelStart:Int=0; ShowSelRange:Bool=True; "
        "TickMarks:Enum(TTickMark)=tmBottomRight; TickStyle:Enum(TTickStyle)=tsAuto; "
        "OnChange:Event; TabStop:Bool=True; ThumbLength:Int=20; SliderVisible:Bool=True; "
        "PositionToolTip:Enum(TPositionToolTip)=ptNone"});
  Comp(r, "TProgressBar", "TWinControl",
       {"Max:Int=100; Min:Int=0; Orientation:Enum(TProgressBarOrientation)=pbHorizontal; "
        "Position:Int=0; Smooth:Bool; SmoothReverse:Bool; Step:Int=10; "
        "Style:Enum(TProgressBarStyle)=pbstNormal; MarqueeInterval:Int=10; "
        "BarColor:Color=clDefault; BackgroundColor:Color=clDefault; "
        "State:Enum(TProgressBarState)=pbsNormal; Width:Int=150; Height:Int=17"});
  // Associate takes any windowed control, so a TEdit fits and a TLabel does not.
  Comp(r, "TUpDown", "TWinControl",
       {"AlignButton:Enum(TUDAlignButton)=udRight; Associate:Ref(TWinControl); "
        "ArrowKeys:Bool=True; Increment:Int=1; Max:Int=100; Min:Int=0; "
        "Orientation:Enum(TUDOrientation)=udVertical; Position:Int=0; Thousands:Bool=True; "
        "Wrap:Bool; OnChanging:Event; OnChangingEx:Event"});
  // Lists Color and ParentColor itself in place of kFontColor, since it has no Font of its own.
  Comp(r, "TAnimate", "TWinControl",
       {"Active:Bool; AutoSize:Bool=True; Center:Bool=True; Color:Color=clBtnFace; "
        "ParentColor:Bool=True; CommonAVI:Enum(TCommonAVI)=aviNone; FileName:Str; "
        "Repetitions:Int=0; StartFrame:Int=1; StopFrame:Int=0; Timers:Bool; "
        "Transparent:Bool=True; OnOpen:Event; OnClose:Event; OnStart:Event; OnStop:Event"});
  Comp(r, "TCustomTreeView", "TWinControl", {kFontColor}, false);
  // Items is a TTreeNodes persistent, so the nodes arrive as one block of binary data and not as
  // readable text like the Items of a list box.
  Comp(r, "TTreeView", "TCustomTreeView",
       {"AutoExpand:Bool; BorderStyle:Enum(TBorderStyle)=bsSingle; Color:Color=clWindow; "
        "ParentColor:Bool=False; HideSelection:Bool=True; HotTrack:Bool; "
        "Images:Ref(TCustomImageList); Indent:Int=19; Items:Class(TTreeNodes); ReadOnly:Bool; "
        "RightClickSelect:Bool; RowSelect:Bool; ShowButtons:Bool=True; ShowLines:Bool=True; "
        "ShowRoot:Bool=True; SortType:Enum(TSortType)=stNone; StateImages:Ref(TCustomImageList); "
        "ToolTips:Bool=True; TabStop:Bool=True; OnChange:Event; OnChanging:Event; "
        "OnExpanded:Event; OnCollapsed:Event; ChangeDelay:Int=0; MultiSelect:Bool; "
        "OnExpanding:Event; OnCollapsing:Event; OnDeletion:Event; OnAddition:Event; "
        "OnEditing:Event; OnEdited:Event; OnGetImageIndex:Event; OnGetSelectedIndex:Event; "
        "OnCompare:Event; OnCustomDraw:Event; OnCustomDrawItem:Event; OnHint:Event"});
  Comp(r, "THTMLViewer", "TWinControl",
       {"BorderStyle:Enum(THTMLBorderStyle)=htFocused; DefBackground:Color=clWindow; "
        "DefFontColor:Color=clWindowText; DefFontName:Str=Times New Roman; DefFontSize:Int=12; "
        "DefHotSpotColor:Color=clBlue; ScrollBars:Enum(TScrollStyle)=ssBoth; "
        "ViewImages:Bool=True; TabStop:Bool=True; OnHotSpotClick:Event; OnMetaRefresh:Event"});
  // The tree, list and combo have separate bases with the same group, so none of them counts as
  // another in class tests.
  Comp(r, "TPTCustomShellTree", "TWinControl", {kShell}, false);
  Comp(r, "TPTShellTree", "TPTCustomShellTree", {"HideSelection:Bool=True"});
  Comp(r, "TPTCustomShellList", "TWinControl", {kShell}, false);
  Comp(r, "TPTShellList", "TPTCustomShellList", {"HideSelection:Bool=True; OnFolderChanged:Event"});
  Comp(r, "TPTCustomShellCombo", "TWinControl", {kShell}, false);
  Comp(r, "TPTShellCombo", "TPTCustomShellCombo", {});
  Comp(r, "TRzFormShape", "TGraphicControl", {"Picture:Class(TPicture); Stretch:Bool"});
  Comp(r, "TRzBmpButton", "TGraphicControl",
       {kFontColor,
        "Bitmaps:Class(TRzButtonBitmaps); Caption:Str; Down:Bool; GroupIndex:Int=0; "
        "ModalResult:Int=0; Width:Int=75; Height:Int=25"});
  // A component without position or size, although DialogControlClasses counts it among the dialog
  // controls. Code that walks that list cannot take Left or Width for granted.
  Comp(r, "TVistaGlass", "TComponent",
       {"GlassTop:Int=0; GlassBottom:Int=0; GlassLeft:Int=0; GlassRight:Int=0; "
        "SheetofGlass:Bool; GlassEnabled:Bool"});
  Comp(r, "TAeroPngButton", "TCustomControl",
       {kPngButton, "Width:Int=36; Height:Int=36; TabStop:Bool=True"});
  Comp(r, "TAeroBackButton", "TAeroPngButton", {});
  Comp(r, "TAeroPngImage", "TGraphicControl",
       {"PngImage:Class(TPngImage); AutoSize:Bool; AlignWithMargins:Bool; "
        "Margins:Class(TMargins); Width:Int=32; Height:Int=32"});
}

}  // namespace

// The list is built on the first call and lives until the program ends, so the reference may be
// kept. It does not register anything, and it has to be kept in step with Register by hand: every
// name here is registered there with a factory.
const std::vector<std::string>& DialogControlClasses() {
  static const std::vector<std::string> names = {
      "TLabel",       "TEdit",        "TMemo",          "TButton",         "TRzCheckBox",
      "TRzRadioButton", "TListBox",   "TComboBox",      "TGroupBox",       "TPanel",
      "TBitBtn",      "TSpeedButton", "TMaskEdit",      "TImage",          "TShape",
      "TBevel",       "TStaticText",  "TGauge",         "TPageControl",    "TTabSheet",
      "TRichEdit",    "TTrackBar",    "TProgressBar",   "TUpDown",         "TAnimate",
      "TCheckListBox", "TTreeView",   "THTMLViewer",    "TFileListBox",    "TDirectoryListBox",
      "TDriveComboBox", "TFilterComboBox", "TPTShellTree", "TPTShellList", "TPTShellCombo",
      "TFlashFrame",  "TRzFormShape", "TRzBmpButton",   "TVistaGlass",     "TGlowLabel",
      "TAeroButton",  "TAeroPngImage", "TAeroBackButton", "TAeroPngButton"};
  return names;
}

// Has to run before the registry is asked for any of these classes. It may be called from several
// places and threads: the first call does the work, others wait for it to finish, and later ones
// return at once.
void RegisterModelClasses() {
  static std::once_flag once;
  // If Register throws, the flag stays unset and the next call starts again from the beginning.
  std::call_once(once, Register);
}

}  // namespace ui
