/*
 * Keeps a runtime table of classes with named, typed properties, and gives objects of these
 * classes storage and text conversion for the properties. TClassRegistry owns the class and
 * enumeration descriptions; each TClassInfo merges its parent's properties with its own, and a
 * property's index there is its slot number in a TPersistent. Reads and writes go from a dotted
 * path through Resolve to a slot, and the Set methods then call Changed, which informs the object
 * and the objects around it. Declare a class's properties before creating its objects, because the
 * slots are sized once, in the constructor. TComponent adds two separate trees, owner (lifetime
 * and name lookup) and parent (child order), plus event handlers looked up by name on the root
 * owner.
 */
#include "ui/Components.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ui {

namespace {

// Folds ASCII letters only and does not depend on the locale; other bytes, accented letters
// included, compare exactly.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Property, class, component and method names are matched with this, so "caption" finds "Caption".
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// Returns a view into the caller's text, so the result must not outlive it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Accepts an optional sign, then decimal digits or hexadecimal ones after "$" or "0x", with blanks
// around the whole. It returns false and leaves out untouched for empty text, a lone sign or
// prefix, a stray character, or a value that does not fit.
bool ParseInt64(std::string_view s, int64_t& out) {
  s = Trim(s);
  if (s.empty()) return false;
  bool neg = false;
  size_t i = 0;
  if (s[0] == '-' || s[0] == '+') {
    neg = s[0] == '-';
    i = 1;
  }
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= s.size()) return false;
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    int d;
    char c = s[i];
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    // Tests before multiplying, since an unsigned overflow would wrap unnoticed: v * base + d fits
    // in 64 bits exactly when v is not above (UINT64_MAX - d) / base.
    if (v > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return false;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  // Decimal text must fit a signed 64-bit value, where the negative side reaches one further.
  // Hexadecimal text may use all 64 bits as a pattern, so "$FFFFFFFFFFFFFFFF" gives -1.
  if (base == 10 && v > (neg ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX))) return false;
  // Negating as unsigned also works for the lowest value: for "-9223372036854775808", 0 - v is
  // 2^63 again, which converts to INT64_MIN.
  out = neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

// Does not return, which lets the callers use the parsed variable right after the check.
[[noreturn]] void BadValue(const TPropInfo& p, std::string_view text) {
  throw EPropertyError("Invalid property value '" + std::string(text) + "' for " + p.name);
}

struct ColorIdent {
  int32_t value;
  const char* name;
};
// System colours are COLOR_xxx or'ed with $FF000000, as the class library defines them.
constexpr ColorIdent kColors[] = {
    {0x000000, "clBlack"},       {0x000080, "clMaroon"},      {0x008000, "clGreen"},
    {0x008080, "clOlive"},       {0x800000, "clNavy"},        {0x800080, "clPurple"},
    {0x808000, "clTeal"},        {0x808080, "clGray"},        {0xC0C0C0, "clSilver"},
    {0x0000FF, "clRed"},         {0x00FF00, "clLime"},        {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},        {0xFF00FF, "clFuchsia"},     {0xFFFF00, "clAqua"},
    {0xFFFFFF, "clWhite"},       {0xC0DCC0, "clMoneyGreen"},  {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},       {0xA4A0A0, "clMedGray"},
    {int32_t(0xFF000000u), "clScrollBar"},         {int32_t(0xFF000001u), "clBackground"},
    {int32_t(0xFF000002u), "clActiveCaption"},     {int32_t(0xFF000003u), "clInactiveCaption"},
    {int32_t(0xFF000004u), "clMenu"},              {int32_t(0xFF000005u), "clWindow"},
    {int32_t(0xFF000006u), "clWindowFrame"},       {int32_t(0xFF000007u), "clMenuText"},
    {int32_t(0xFF000008u), "clWindowText"},        {int32_t(0xFF000009u), "clCaptionText"},
    {int32_t(0xFF00000Au), "clActiveBorder"},      {int32_t(0xFF00000Bu), "clInactiveBorder"},
    {int32_t(0xFF00000Cu), "clAppWorkSpace"},      {int32_t(0xFF00000Du), "clHighlight"},
    {int32_t(0xFF00000Eu), "clHighlightText"},     {int32_t(0xFF00000Fu), "clBtnFace"},
    {int32_t(0xFF000010u), "clBtnShadow"},         {int32_t(0xFF000011u), "clGrayText"},
    {int32_t(0xFF000012u), "clBtnText"},           {int32_t(0xFF000013u), "clInactiveCaptionText"},
    {int32_t(0xFF000014u), "clBtnHighlight"},      {int32_t(0xFF000015u), "cl3DDkShadow"},
    {int32_t(0xFF000016u), "cl3DLight"},           {int32_t(0xFF000017u), "clInfoText"},
    {int32_t(0xFF000018u), "clInfoBk"},            {int32_t(0xFF00001Au), "clHotLight"},
    {int32_t(0xFF00001Bu), "clGradientActiveCaption"},
    {int32_t(0xFF00001Cu), "clGradientInactiveCaption"},
    {int32_t(0xFF00001Du), "clMenuHighlight"},     {int32_t(0xFF00001Eu), "clMenuBar"},
    {0x1FFFFFFF, "clNone"},      {0x20000000, "clDefault"},
};

struct CursorIdent {
  int32_t value;
  const char* name;
};
// Searched in both directions, by value and by name. A value without an entry, such as -5, is
// written as a plain number by SlotToText and read back as one by TextToSlot.
constexpr CursorIdent kCursors[] = {
    {0, "crDefault"},    {-1, "crNone"},      {-2, "crArrow"},       {-3, "crCross"},
    {-4, "crIBeam"},     {-6, "crSizeNESW"},  {-7, "crSizeNS"},      {-8, "crSizeNWSE"},
    {-9, "crSizeWE"},    {-10, "crUpArrow"},  {-11, "crHourGlass"},  {-12, "crDrag"},
    {-13, "crNoDrop"},   {-14, "crHSplit"},   {-15, "crVSplit"},     {-16, "crMultiDrag"},
    {-17, "crSQLWait"},  {-18, "crNo"},       {-19, "crAppStart"},   {-20, "crHelp"},
    {-21, "crHandPoint"}, {-22, "crSizeAll"},
};

struct CharsetIdent {
  int32_t value;
  const char* name;
};
// A character set without an entry also travels as a number; TextToSlot takes 0 to 255 for it.
constexpr CharsetIdent kCharsets[] = {
    {0, "ANSI_CHARSET"},          {1, "DEFAULT_CHARSET"},     {2, "SYMBOL_CHARSET"},
    {77, "MAC_CHARSET"},          {128, "SHIFTJIS_CHARSET"},  {129, "HANGEUL_CHARSET"},
    {130, "JOHAB_CHARSET"},       {134, "GB2312_CHARSET"},    {136, "CHINESEBIG5_CHARSET"},
    {161, "GREEK_CHARSET"},       {162, "TURKISH_CHARSET"},   {163, "VIETNAMESE_CHARSET"},
    {177, "HEBREW_CHARSET"},      {178, "ARABIC_CHARSET"},    {186, "BALTIC_CHARSET"},
    {204, "RUSSIAN_CHARSET"},     {222, "THAI_CHARSET"},      {238, "EASTEUROPE_CHARSET"},
    {255, "OEM_CHARSET"},
};

}  // namespace

// ---- colours, cursors and character sets

bool ColorToIdent(int32_t color, std::string& ident) {
  for (const auto& c : kColors)
    if (c.value == color) {
      ident = c.name;
      return true;
    }
  return false;
}

bool IdentToColor(std::string_view ident, int32_t& color) {
  for (const auto& c : kColors)
    if (SameText(ident, c.name)) {
      color = c.value;
      return true;
    }
  return false;
}

// Named colours come out as their identifier, others as "$" and eight hexadecimal digits: 0x123456
// becomes "$00123456". StringToColor reads both forms back to the same value.
std::string ColorToString(int32_t color) {
  std::string id;
  if (ColorToIdent(color, id)) return id;
  char buf[16];
  std::snprintf(buf, sizeof buf, "$%.8X", static_cast<unsigned>(color));
  return buf;
}

int32_t StringToColor(std::string_view text) {
  int32_t c;
  if (IdentToColor(Trim(text), c)) return c;
  int64_t v;
  // The range covers both signed and unsigned 32-bit notations, because system colours have the
  // top bit set: "$FF00000F" and "-16777201" both give clBtnFace. Anything wider is refused
  // instead of being cut off.
  if (!ParseInt64(text, v) || v < INT32_MIN || v > int64_t(UINT32_MAX))
    throw EPropertyError("Invalid colour value '" + std::string(text) + "'");
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

bool CursorToIdent(int32_t cursor, std::string& ident) {
  for (const auto& c : kCursors)
    if (c.value == cursor) {
      ident = c.name;
      return true;
    }
  return false;
}

bool IdentToCursor(std::string_view ident, int32_t& cursor) {
  for (const auto& c : kCursors)
    if (SameText(ident, c.name)) {
      cursor = c.value;
      return true;
    }
  return false;
}

bool CharsetToIdent(int32_t charset, std::string& ident) {
  for (const auto& c : kCharsets)
    if (c.value == charset) {
      ident = c.name;
      return true;
    }
  return false;
}

bool IdentToCharset(std::string_view ident, int32_t& charset) {
  for (const auto& c : kCharsets)
    if (SameText(ident, c.name)) {
      charset = c.value;
      return true;
    }
  return false;
}

// ---- types and classes

int TEnumType::IndexOf(std::string_view ident) const {
  for (size_t i = 0; i < names.size(); ++i)
    if (SameText(names[i], ident)) return static_cast<int>(i);
  return -1;
}

// isComponent is copied from the parent once, here, so setting it on a class does not reach
// descendants registered earlier. Rebuild gives the new class its inherited properties before any
// of its own are added.
TClassInfo::TClassInfo(std::string name, const TClassInfo* parent)
    : name_(std::move(name)), parent_(parent) {
  isComponent = parent && parent->isComponent;
  Rebuild();
}

// A class counts as inheriting from itself, here and in the overload by name.
bool TClassInfo::InheritsFrom(const TClassInfo* other) const {
  for (const TClassInfo* c = this; c; c = c->parent_)
    if (c == other) return true;
  return false;
}

bool TClassInfo::InheritsFrom(std::string_view className) const {
  for (const TClassInfo* c = this; c; c = c->parent_)
    if (SameText(c->name_, className)) return true;
  return false;
}

// The pointer leads into all_, which Rebuild refills: do not keep it across Add or AddProps on
// this class or an ancestor.
const TPropInfo* TClassInfo::FindProp(std::string_view name) const {
  for (const auto& p : all_)
    if (SameText(p.name, name)) return &p;
  return nullptr;
}

// Recomputes the merged list: the parent's properties first, in their order, then the new ones of
// this class. With a parent holding A and B, a child that redeclares A and adds C gets A=0, B=1,
// C=2. If the parent later gains D, C moves to 3, so indexes are only stable once the declarations
// are complete.
void TClassInfo::Rebuild() {
  all_.clear();
  if (parent_) all_ = parent_->all_;
  for (const auto& p : own_) {
    auto it = std::find_if(all_.begin(), all_.end(),
                           [&](const TPropInfo& q) { return SameText(q.name, p.name); });
    if (it != all_.end()) {
      // A redeclared property keeps its place and takes the new description.
      int idx = it->index;
      *it = p;
      // The copy from own_ brings its own index along; restoring the old one keeps the property on
      // the slot it has in the parent.
      it->index = idx;
    } else {
      all_.push_back(p);
      all_.back().index = static_cast<int>(all_.size() - 1);
    }
  }
  // Descendants hold copies of this list, so they must be rebuilt after it, from the top down.
  for (TClassInfo* c : children_) c->Rebuild();
}

TClassInfo& TClassInfo::Add(TPropInfo p) {
  own_.push_back(std::move(p));
  Rebuild();
  return *this;
}

// Parses entries of the form "~Name:Kind(arg)=default" separated by ";", where "~", the argument
// and the default are optional. "Align:Enum(TAlign)=alNone" declares Align with the enumeration
// TAlign and the default alNone. Enumerations must be registered before they are mentioned here. A
// malformed entry, an unknown kind or an unknown enumeration throws.
TClassInfo& TClassInfo::AddProps(std::string_view spec) {
  auto& reg = TClassRegistry::Instance();
  while (!spec.empty()) {
    size_t semi = spec.find(';');
    std::string_view item = Trim(spec.substr(0, semi));
    spec = semi == std::string_view::npos ? std::string_view() : spec.substr(semi + 1);
    if (item.empty()) continue;
    TPropInfo p;
    // An unpublished property is left out of PublishedProps but still has a slot and can be
    // reached by path.
    if (item.front() == '~') {
      p.published = false;
      item.remove_prefix(1);
    }
    // The default is cut off before the colon is looked for, so a default may itself contain ":"
    // or "(". It cannot contain ";", which has already split the entries.
    size_t eq = item.find('=');
    if (eq != std::string_view::npos) {
      p.defaultText = std::string(Trim(item.substr(eq + 1)));
      item = Trim(item.substr(0, eq));
    }
    size_t colon = item.find(':');
    if (colon == std::string_view::npos) throw Exception("bad property spec");
    p.name = std::string(Trim(item.substr(0, colon)));
    std::string_view kind = Trim(item.substr(colon + 1));
    std::string_view arg;
    size_t par = kind.find('(');
    if (par != std::string_view::npos) {
      // Drops the opening parenthesis and the last character, taken to be the closing one: for
      // "Enum(TAlign)", par is 4 and the length 12, which leaves the 6 characters "TAlign".
      arg = kind.substr(par + 1, kind.size() - par - 2);
      kind = kind.substr(0, par);
    }
    static const struct {
      const char* n;
      TPropKind k;
    } kinds[] = {{"Int", TPropKind::Integer},  {"Int64", TPropKind::Int64},
                 {"Char", TPropKind::Char},    {"Bool", TPropKind::Bool},
                 {"Enum", TPropKind::Enum},    {"Set", TPropKind::Set},
                 {"Color", TPropKind::Color},  {"Cursor", TPropKind::Cursor},
                 {"Charset", TPropKind::Charset},
                 {"Float", TPropKind::Float},  {"Str", TPropKind::String},
                 {"Class", TPropKind::Class},  {"Ref", TPropKind::Component},
                 {"Event", TPropKind::Method}, {"Bin", TPropKind::Binary},
                 {"Strings", TPropKind::Strings}, {"Ints", TPropKind::Integers}};
    bool found = false;
    for (const auto& k : kinds)
      if (kind == k.n) {
        p.kind = k.k;
        found = true;
      }
    if (!found) throw Exception("bad property kind " + std::string(kind));
    if (p.kind == TPropKind::Enum || p.kind == TPropKind::Set) {
      p.enumType = reg.FindEnum(arg);
      if (!p.enumType) throw Exception("unknown enumeration " + std::string(arg));
    } else if (p.kind == TPropKind::Bool) {
      // Booleans are handled as an enumeration with False at 0 and True at 1, so TextToSlot can
      // share one branch for both kinds.
      p.enumType = reg.FindEnum("Boolean");
      if (p.defaultText.empty()) p.defaultText = "False";
    } else {
      // For a Class property this names the class of the sub-object that ResetDefaults creates.
      p.classType = std::string(arg);
    }
    // Event handlers and component references start out empty, whatever default the entry gave.
    if (p.kind == TPropKind::Method || p.kind == TPropKind::Component) p.defaultText.clear();
    own_.push_back(std::move(p));
  }
  // Done once after the whole list, as each rebuild also walks the descendants.
  Rebuild();
  return *this;
}

// The registry is not freed, so the descriptions that objects point to remain valid even during
// static destruction.
TClassRegistry& TClassRegistry::Instance() {
  static TClassRegistry* reg = [] {
    auto* r = new TClassRegistry;
    // Goes through r, since calling Instance() again while its static is being initialised is not
    // allowed. Bool entries in AddProps rely on this enumeration.
    r->Enum("Boolean", {"False", "True"});
    return r;
  }();
  return *reg;
}

// Registering a known name returns the existing class and ignores parentName, so repeated
// registration is harmless. The parent must already be registered. Classes are held by pointer,
// which keeps the returned reference valid as more are added.
TClassInfo& TClassRegistry::Register(const std::string& name, const std::string& parentName) {
  if (TClassInfo* c = FindMutable(name)) return *c;
  TClassInfo* parent = nullptr;
  if (!parentName.empty()) {
    parent = FindMutable(parentName);
    if (!parent) throw Exception("unknown parent class " + parentName);
  }
  classes_.push_back(std::make_unique<TClassInfo>(name, parent));
  // Links the child into its parent so that properties added to the parent later reach it through
  // Rebuild.
  if (parent) parent->children_.push_back(classes_.back().get());
  return *classes_.back();
}

const TClassInfo* TClassRegistry::Find(std::string_view name) const {
  for (const auto& c : classes_)
    if (SameText(c->Name(), name)) return c.get();
  return nullptr;
}

TClassInfo* TClassRegistry::FindMutable(std::string_view name) {
  for (auto& c : classes_)
    if (SameText(c->Name(), name)) return c.get();
  return nullptr;
}

void TClassRegistry::SetFactory(std::string_view name, TFactory f) {
  TClassInfo* c = FindMutable(name);
  if (!c) throw Exception("unknown class " + std::string(name));
  c->factory = std::move(f);
}

// For a name that is already present the stored list is returned and the given names are ignored.
// TPropInfo keeps pointers to these entries, which stay put because each is allocated separately.
const TEnumType& TClassRegistry::Enum(const std::string& name, std::vector<std::string> names) {
  for (auto& e : enums_)
    if (e->name == name) return *e;
  enums_.push_back(std::make_unique<TEnumType>(TEnumType{name, std::move(names)}));
  return *enums_.back();
}

const TEnumType* TClassRegistry::FindEnum(std::string_view name) const {
  for (const auto& e : enums_)
    if (SameText(e->name, name)) return e.get();
  return nullptr;
}

std::vector<const TClassInfo*> TClassRegistry::Classes() const {
  std::vector<const TClassInfo*> out;
  for (const auto& c : classes_) out.push_back(c.get());
  return out;
}

// RegisterModelClasses runs on every call, before the lookup. A class that is registered but has
// no factory gives the same error as an unknown one.
TPersistent* CreateObject(std::string_view className, TComponent* owner) {
  RegisterModelClasses();
  const TClassInfo* c = TClassRegistry::Instance().Find(className);
  if (!c || !c->factory) throw EReadError("Class " + std::string(className) + " not found");
  return c->factory(owner);
}

// ---- persistent objects

TPersistent::TPersistent(const TClassInfo& cls) : cls_(&cls) {
  slots_.resize(cls.AllProps().size());
  ResetDefaults();
}

TPersistent::~TPersistent() = default;

TComponent* TPersistent::OwningComponent() {
  // The search starts at the enclosing object, not at this one. The cast relies on isComponent
  // being set only for classes whose objects really are TComponents.
  for (TPersistent* p = outer_; p; p = p->outer_)
    if (p->ClassInfo().isComponent) return static_cast<TComponent*>(p);
  return nullptr;
}

// Writes the slots directly instead of through the setters, so no change notification runs and
// nothing counts as assigned afterwards.
void TPersistent::ResetDefaults() {
  for (const auto& p : cls_->AllProps()) {
    TPropSlot& s = slots_[p.index];
    s.assigned = false;
    if (p.kind == TPropKind::Class) {
      if (!s.obj && !p.classType.empty()) {
        s.obj.reset(CreateObject(p.classType, nullptr));
        s.obj->SetOuter(this);
      } else if (s.obj) {
        // An existing sub-object is reset in place, not replaced, so pointers obtained from
        // GetSubObject remain valid.
        s.obj->ResetDefaults();
      }
      continue;
    }
    s.ord = 0;
    s.f = 0;
    s.s.clear();
    s.bin.clear();
    s.list.clear();
    s.ref = nullptr;
    // Properties without a default text keep the zero set above, which for an enumeration is its
    // first name.
    if (!p.defaultText.empty()) TextToSlot(p, p.defaultText);
    s.assigned = false;
  }
}

std::vector<const TPropInfo*> TPersistent::PublishedProps() const {
  std::vector<const TPropInfo*> out;
  for (const auto& p : cls_->AllProps())
    if (p.published) out.push_back(&p);
  return out;
}

// Follows a dotted path to the object that holds the last property. For "Font.Size", "Font" must
// be a Class property with an object; the search then continues there with "Size" and returns that
// inner object with its property. Callers must use the returned object's slots, not their own. The
// kind is checked for the last part only.
std::pair<TPersistent*, const TPropInfo*> TPersistent::Resolve(std::string_view path,
                                                               TPropKind* want,
                                                               bool kindCheck) {
  TPersistent* obj = this;
  for (;;) {
    size_t dot = path.find('.');
    std::string_view head = path.substr(0, dot);
    const TPropInfo* p = obj->FindProp(head);
    if (!p) throw EPropertyError("Property " + std::string(head) + " does not exist");
    if (dot == std::string_view::npos) {
      if (kindCheck && want && p->kind != *want)
        throw EPropertyError("Property " + p->name + " is of another kind");
      return {obj, p};
    }
    if (p->kind != TPropKind::Class || !obj->slots_[p->index].obj)
      throw EPropertyError("Property " + p->name + " has no sub-properties");
    obj = obj->slots_[p->index].obj.get();
    path = path.substr(dot + 1);
  }
}

bool TPersistent::HasProp(std::string_view path) const {
  try {
    // Resolve changes nothing, which makes the const_cast harmless. Only EPropertyError is taken
    // as "no such property"; other exceptions pass through.
    const_cast<TPersistent*>(this)->Resolve(path, nullptr, false);
    return true;
  } catch (const EPropertyError&) {
    return false;
  }
}

// Marks the property as assigned, lets the object react first, then tells each enclosing object
// from the inside out. After a change to "Font.Size" the outer object gets NestedChanged with the
// font and Size. Call it after the slot holds the new value.
void TPersistent::Changed(const TPropInfo& p) {
  slots_[p.index].assigned = true;
  PropertyChanged(p);
  for (TPersistent* o = outer_; o; o = o->outer_) o->NestedChanged(*this, p);
}

std::string TPersistent::SlotToText(const TPropInfo& p) {
  // Runs before the slot is read, so a value it stores there already shows in the text; the
  // numeric getters do the same.
  SyncFromWindow(p);
  TPropSlot& s = slots_[p.index];
  switch (p.kind) {
    case TPropKind::Integer:
    case TPropKind::Int64:
      return std::to_string(s.ord);
    case TPropKind::Char:
      // Printable characters stand for themselves; the blank, control characters and codes from
      // 127 up become "#" and the number, such as "#32", which TextToSlot reads back.
      if (s.ord > 32 && s.ord < 127) return std::string(1, static_cast<char>(s.ord));
      return "#" + std::to_string(s.ord);
    case TPropKind::Bool:
      return s.ord ? "True" : "False";
    case TPropKind::Enum:
      if (s.ord >= 0 && s.ord < static_cast<int64_t>(p.enumType->names.size()))
        return p.enumType->names[static_cast<size_t>(s.ord)];
      return std::to_string(s.ord);
    case TPropKind::Set: {
      std::string out = "[";
      bool first = true;
      // Bit i stands for name i: the value 5 over the names A, B, C gives "[A,C]". The limit of 64
      // is the width of the stored mask.
      for (size_t i = 0; i < p.enumType->names.size() && i < 64; ++i)
        if (static_cast<uint64_t>(s.ord) & (uint64_t(1) << i)) {
          if (!first) out += ',';
          out += p.enumType->names[i];
          first = false;
        }
      return out + "]";
    }
    case TPropKind::Color:
      return ColorToString(static_cast<int32_t>(s.ord));
    case TPropKind::Cursor: {
      std::string id;
      if (CursorToIdent(static_cast<int32_t>(s.ord), id)) return id;
      return std::to_string(s.ord);
    }
    case TPropKind::Charset: {
      std::string id;
      if (CharsetToIdent(static_cast<int32_t>(s.ord), id)) return id;
      return std::to_string(s.ord);
    }
    case TPropKind::Float: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.15g", s.f);
      return buf;
    }
    case TPropKind::String:
    case TPropKind::Method:
      return s.s;
    case TPropKind::Component:
      // A live reference gives the component's current name, so renaming it shows here; the stored
      // text serves only while there is no reference.
      if (s.ref) return s.ref->Name();
      return s.s;
    case TPropKind::Class:
      // Only a description of the sub-object: TextToSlot refuses text for a Class property.
      return s.obj ? "(" + s.obj->ClassName() + ")" : "";
    case TPropKind::Binary:
      return std::string(s.bin.begin(), s.bin.end());
    case TPropKind::Strings:
    case TPropKind::Integers: {
      std::string out;
      // Each line ends in a line break, the last one too; TextToSlot does not turn that final
      // break into an extra empty line.
      for (const auto& l : s.list) out += l + "\r\n";
      return out;
    }
  }
  return {};
}

// Parses text into the slot by the property's kind and throws EPropertyError for what does not
// fit. It does not call Changed; the setters do that afterwards, while ResetDefaults leaves it
// out.
void TPersistent::TextToSlot(const TPropInfo& p, std::string_view text) {
  TPropSlot& s = slots_[p.index];
  switch (p.kind) {
    case TPropKind::Integer: {
      int64_t v;
      if (!ParseInt64(text, v) || v < INT32_MIN || v > int64_t(UINT32_MAX)) BadValue(p, text);
      // Values up to the unsigned 32-bit limit are accepted and wrapped, so "$FFFFFFFF" is stored
      // as -1.
      s.ord = static_cast<int32_t>(static_cast<uint32_t>(v));
      break;
    }
    case TPropKind::Int64: {
      int64_t v;
      if (!ParseInt64(text, v)) BadValue(p, text);
      s.ord = v;
      break;
    }
    case TPropKind::Char: {
      int64_t v;
      // A single character is taken as it is, even a digit or "#"; only longer text is read as a
      // "#" code.
      if (text.size() == 1) s.ord = static_cast<unsigned char>(text[0]);
      else if (text.size() > 1 && text[0] == '#' && ParseInt64(text.substr(1), v) && v >= 0 &&
               v < 65536)
        s.ord = v;
      else BadValue(p, text);
      break;
    }
    case TPropKind::Bool:
    case TPropKind::Enum: {
      int i = p.enumType->IndexOf(Trim(text));
      // An ordinal is accepted in place of a name if it lies in the list's range: for a Boolean
      // "1" is True and "2" is an error.
      if (i < 0) {
        int64_t v;
        if (!ParseInt64(text, v) || v < 0 || v >= static_cast<int64_t>(p.enumType->names.size()))
          BadValue(p, text);
        i = static_cast<int>(v);
      }
      s.ord = i;
      break;
    }
    case TPropKind::Set: {
      std::string_view t = Trim(text);
      if (t.size() < 2 || t.front() != '[' || t.back() != ']') BadValue(p, text);
      t = t.substr(1, t.size() - 2);
      // The bits are gathered here and stored only after the whole list was read, so a bad member
      // leaves the old set in place. "[]" gives the empty set.
      uint64_t mask = 0;
      while (!Trim(t).empty()) {
        size_t comma = t.find(',');
        std::string_view id = Trim(t.substr(0, comma));
        int i = p.enumType->IndexOf(id);
        if (i < 0 || i >= 64) BadValue(p, text);
        mask |= uint64_t(1) << i;
        if (comma == std::string_view::npos) break;
        t = t.substr(comma + 1);
      }
      s.ord = static_cast<int64_t>(mask);
      break;
    }
    case TPropKind::Color:
      try {
        s.ord = StringToColor(text);
      } catch (const EPropertyError&) {
        // Throws again with the property's name, which StringToColor does not know.
        BadValue(p, text);
      }
      break;
    case TPropKind::Cursor: {
      int32_t c;
      int64_t v;
      if (IdentToCursor(Trim(text), c)) s.ord = c;
      else if (ParseInt64(text, v) && v >= INT32_MIN && v <= INT32_MAX) s.ord = v;
      else BadValue(p, text);
      break;
    }
    case TPropKind::Charset: {
      int32_t c;
      int64_t v;
      if (IdentToCharset(Trim(text), c)) s.ord = c;
      else if (ParseInt64(text, v) && v >= 0 && v <= 255) s.ord = v;
      else BadValue(p, text);
      break;
    }
    case TPropKind::Float: {
      std::string t(Trim(text));
      char* end = nullptr;
      double v = std::strtod(t.c_str(), &end);
      // strtod stops at the first character it cannot use, so anything left over, as in "1.5x",
      // makes the text invalid.
      if (t.empty() || *end != 0) BadValue(p, text);
      s.f = v;
      break;
    }
    case TPropKind::String:
    case TPropKind::Method:
      s.s = std::string(text);
      break;
    case TPropKind::Component:
      s.s = std::string(text);
      s.ref = nullptr;
      // The name is looked up among the components owned by the root. Without an owning component
      // only the text is kept. An empty name clears the reference; an unknown one is an error.
      if (TComponent* own = OwningComponent()) {
        TComponent* root = own->Root();
        if (TComponent* c = root->FindComponent(text)) s.ref = c;
        else if (!text.empty()) BadValue(p, text);
      }
      break;
    case TPropKind::Class:
      throw EPropertyError("Property " + p.name + " cannot be set as text");
    case TPropKind::Binary:
      s.bin.assign(text.begin(), text.end());
      break;
    case TPropKind::Strings: {
      s.list.clear();
      size_t i = 0;
      while (i < text.size()) {
        size_t e = text.find_first_of("\r\n", i);
        if (e == std::string_view::npos) e = text.size();
        s.list.emplace_back(text.substr(i, e - i));
        // A carriage return and line feed count as one break, while either alone is a break too.
        // "a", two such pairs and "b" therefore give "a", an empty line and "b".
        if (e < text.size() && text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n') ++e;
        i = e + 1;
      }
      break;
    }
    case TPropKind::Integers: {
      std::vector<std::string> out;
      size_t i = 0;
      while (i < text.size()) {
        size_t e = text.find_first_of("\r\n", i);
        if (e == std::string_view::npos) e = text.size();
        std::string_view line = Trim(text.substr(i, e - i));
        int64_t v;
        // Empty lines are skipped, which also covers the empty piece between a carriage return and
        // its line feed.
        if (!line.empty()) {
          if (!ParseInt64(line, v)) BadValue(p, text);
          // Numbers are stored in decimal whatever their notation, so "$10" becomes "16". The old
          // list is replaced only after each line has parsed.
          out.push_back(std::to_string(v));
        }
        i = e + 1;
      }
      s.list = std::move(out);
      break;
    }
  }
}

std::string TPersistent::GetPropText(std::string_view path) {
  auto [obj, p] = Resolve(path, nullptr, false);
  return obj->SlotToText(*p);
}

void TPersistent::SetPropText(std::string_view path, std::string_view text) {
  auto [obj, p] = Resolve(path, nullptr, false);
  obj->TextToSlot(*p, text);
  obj->Changed(*p);
}

// Returns the raw number for the kinds kept in ord; texts, floats, references and objects throw.
int64_t TPersistent::GetOrd(std::string_view path) {
  auto [obj, p] = Resolve(path, nullptr, false);
  switch (p->kind) {
    case TPropKind::Integer: case TPropKind::Int64: case TPropKind::Char: case TPropKind::Bool:
    case TPropKind::Enum: case TPropKind::Set: case TPropKind::Color: case TPropKind::Cursor:
    case TPropKind::Charset:
      break;
    default:
      throw EPropertyError("Property " + p->name + " is not ordinal");
  }
  obj->SyncFromWindow(*p);
  return obj->slots_[p->index].ord;
}

// Narrows the value to the width of the kind before storing it: 4278190095 becomes -16777201 for a
// colour, 256 becomes 0 for a character set, and a nonzero Boolean becomes 1. Int64, Char, Enum
// and Set values are stored unchanged.
void TPersistent::SetOrd(std::string_view path, int64_t v) {
  auto [obj, p] = Resolve(path, nullptr, false);
  if (p->kind == TPropKind::Integer || p->kind == TPropKind::Color || p->kind == TPropKind::Cursor)
    v = static_cast<int32_t>(v);
  else if (p->kind == TPropKind::Bool)
    v = v != 0;
  else if (p->kind == TPropKind::Charset)
    v = static_cast<uint8_t>(v);
  else if (p->kind != TPropKind::Int64 && p->kind != TPropKind::Char &&
           p->kind != TPropKind::Enum && p->kind != TPropKind::Set)
    throw EPropertyError("Property " + p->name + " is not ordinal");
  obj->slots_[p->index].ord = v;
  obj->Changed(*p);
}

std::string TPersistent::GetStr(std::string_view path) {
  auto [obj, p] = Resolve(path, nullptr, false);
  if (p->kind != TPropKind::String && p->kind != TPropKind::Method &&
      p->kind != TPropKind::Component)
    throw EPropertyError("Property " + p->name + " is not a text");
  return obj->SlotToText(*p);
}

// For a component reference the text is a name, which TextToSlot resolves as described there.
void TPersistent::SetStr(std::string_view path, std::string_view v) {
  auto [obj, p] = Resolve(path, nullptr, false);
  if (p->kind != TPropKind::String && p->kind != TPropKind::Method &&
      p->kind != TPropKind::Component)
    throw EPropertyError("Property " + p->name + " is not a text");
  obj->TextToSlot(*p, v);
  obj->Changed(*p);
}

double TPersistent::GetFloat(std::string_view path) {
  TPropKind k = TPropKind::Float;
  auto [obj, p] = Resolve(path, &k, true);
  obj->SyncFromWindow(*p);
  return obj->slots_[p->index].f;
}

void TPersistent::SetFloat(std::string_view path, double v) {
  TPropKind k = TPropKind::Float;
  auto [obj, p] = Resolve(path, &k, true);
  obj->slots_[p->index].f = v;
  obj->Changed(*p);
}

TPersistent* TPersistent::GetSubObject(std::string_view path) {
  TPropKind k = TPropKind::Class;
  auto [obj, p] = Resolve(path, &k, true);
  return obj->slots_[p->index].obj.get();
}

TComponent* TPersistent::GetRef(std::string_view path) {
  TPropKind k = TPropKind::Component;
  auto [obj, p] = Resolve(path, &k, true);
  return obj->slots_[p->index].ref;
}

// Takes the component directly, without a lookup by name. The name is stored along with it, so the
// text still agrees with the reference; null clears both.
void TPersistent::SetRef(std::string_view path, TComponent* c) {
  TPropKind k = TPropKind::Component;
  auto [obj, p] = Resolve(path, &k, true);
  obj->slots_[p->index].ref = c;
  obj->slots_[p->index].s = c ? c->Name() : std::string();
  obj->Changed(*p);
}

// Gives direct access to the stored bytes. Edits through the reference neither mark the property
// as assigned nor call Changed; use SetPropText where that matters. List works the same way.
std::vector<uint8_t>& TPersistent::Binary(std::string_view path) {
  TPropKind k = TPropKind::Binary;
  auto [obj, p] = Resolve(path, &k, true);
  return obj->slots_[p->index].bin;
}

std::vector<std::string>& TPersistent::List(std::string_view path) {
  // Only for Strings properties; a list of integers is of another kind and throws here.
  TPropKind k = TPropKind::Strings;
  auto [obj, p] = Resolve(path, &k, true);
  return obj->slots_[p->index].list;
}

std::string TPersistent::GetEnumIdent(std::string_view path) {
  TPropKind k = TPropKind::Enum;
  auto [obj, p] = Resolve(path, &k, true);
  return obj->SlotToText(*p);
}

bool TPersistent::SetHas(std::string_view path, std::string_view member) {
  TPropKind k = TPropKind::Set;
  auto [obj, p] = Resolve(path, &k, true);
  int i = p->enumType->IndexOf(member);
  if (i < 0) throw EPropertyError("Unknown set member " + std::string(member));
  obj->SyncFromWindow(*p);
  return (static_cast<uint64_t>(obj->slots_[p->index].ord) >> i) & 1;
}

// ---- strings and collections

TStrings::TStrings(const TClassInfo& cls) : TPersistent(cls) {}

// Needs a property "Strings" of kind Strings in the class. Edits made through the returned list
// skip Changed, whereas SetText runs it.
std::vector<std::string>& TStrings::Items() { return List("Strings"); }

std::string TStrings::Text() { return GetPropText("Strings"); }

void TStrings::SetText(std::string_view text) { SetPropText("Strings", text); }

TCollection::TCollection(const TClassInfo& cls) : TPersistent(cls) {}

// The collection keeps the new object, and since it is allocated separately, the returned
// reference stays valid as more items are added.
TPersistent& TCollection::Add() {
  items.emplace_back(CreateObject(itemClass.empty() ? "TCollectionItem" : itemClass, nullptr));
  return *items.back();
}

// ---- components

TComponent::TComponent(const TClassInfo& cls, TComponent* owner) : TPersistent(cls), owner_(owner) {
  if (owner_) owner_->InsertComponent(this);
}

// Owned components are deleted, while visual children are only detached, as their own owners free
// them.
TComponent::~TComponent() {
  state_ |= csDestroying;
  if (parent_) {
    auto& v = parent_->children_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  for (TComponent* c : children_) c->parent_ = nullptr;
  children_.clear();
  // Owned components go last to first, as the class library frees them.
  while (!components_.empty()) {
    TComponent* c = components_.back();
    components_.pop_back();
    // Taken off the list and cleared before the delete; otherwise the component's destructor would
    // call RemoveComponent on this object while it is being destroyed.
    c->owner_ = nullptr;
    delete c;
  }
  if (owner_) owner_->RemoveComponent(this);
}

std::string TComponent::Name() { return GetStr("Name"); }

void TComponent::SetName(std::string_view name) { SetStr("Name", name); }

int32_t TComponent::Tag() { return static_cast<int32_t>(GetOrd("Tag")); }

void TComponent::SetTag(int32_t tag) { SetOrd("Tag", tag); }

// Hint is optional: without such a property this returns an empty text and SetHint does nothing,
// while Name and Tag throw if missing.
std::string TComponent::Hint() {
  if (!FindProp("Hint")) return {};
  return GetStr("Hint");
}

void TComponent::SetHint(std::string_view hint) {
  if (FindProp("Hint")) SetStr("Hint", hint);
}

// Looks at directly owned components only, not at what those own in turn. An empty name finds
// nothing, so unnamed components cannot match by accident. The const_cast is needed because
// reading a property may first bring its slot up to date.
TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (SameText(const_cast<TComponent*>(c)->Name(), name)) return c;
  return nullptr;
}

// Does not take c off another owner's list, so c must have no other owner when it is inserted.
void TComponent::InsertComponent(TComponent* c) {
  components_.push_back(c);
  c->owner_ = this;
}

void TComponent::RemoveComponent(TComponent* c) {
  components_.erase(std::remove(components_.begin(), components_.end(), c), components_.end());
  c->owner_ = nullptr;
}

// Moves the component to the end of the new parent's children; null only detaches it. The owner,
// and with it the lifetime, stays the same.
void TComponent::SetParent(TComponent* parent) {
  if (parent_ == parent) return;
  if (parent_) {
    auto& v = parent_->children_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
}

void TComponent::SetChildOrder(TComponent* child, int order) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  children_.erase(it);
  if (order < 0) order = 0;
  // Clamped after the removal, so a large order means the last place: with children A, B, C,
  // moving A to 9 gives B, C, A.
  if (order > static_cast<int>(children_.size())) order = static_cast<int>(children_.size());
  children_.insert(children_.begin() + order, child);
}

// Goes by inheritance, so descendants of the listed classes accept controls as well.
bool TComponent::AcceptsControls() const {
  static const char* const kContainers[] = {"TCustomForm", "TPanel",    "TGroupBox",
                                            "TTabSheet",   "TPageControl", "TFlashFrame",
                                            "TVistaGlass", "TScrollBox"};
  for (const char* n : kContainers)
    if (InheritsFrom(n)) return true;
  return false;
}

void TComponent::SetState(uint32_t flags, bool on) {
  if (on) state_ |= flags;
  else state_ &= ~flags;
}

void TComponent::Loaded() { state_ &= ~(csLoading | csReading); }

bool TComponent::MethodExists(std::string_view name) const {
  for (const auto& m : methods_)
    if (SameText(m.name, name)) return true;
  return false;
}

// Runs the first method of that name and does nothing when there is none or it has no function.
// The stored function runs in place, so a handler must not publish methods on the same component
// meanwhile: that could move or replace the function being executed.
void TComponent::Dispatch(std::string_view method, TComponent* sender, TEventArgs& args) {
  for (auto& m : methods_)
    if (SameText(m.name, method)) {
      if (m.fn) m.fn(sender, args);
      return;
    }
}

// Publishing a known name again replaces its function, so a method can be declared with an empty
// one first and filled in later.
void TComponent::PublishMethod(std::string name, std::function<void(TComponent*, TEventArgs&)> fn) {
  for (auto& m : methods_)
    if (SameText(m.name, name)) {
      m.fn = std::move(fn);
      return;
    }
  methods_.push_back(Method{std::move(name), std::move(fn)});
}

// Follows owners, not parents.
TComponent* TComponent::Root() {
  TComponent* c = this;
  while (c->owner_) c = c->owner_;
  return c;
}

// Takes the handler's name from the event property and runs it on the root owner, with this
// component as the sender. The result is false when the property is missing, is not an event, is
// empty or names an unpublished method. It is true once the method is found, even if no function
// is attached to it.
bool TComponent::FireEvent(std::string_view eventProp, TEventArgs& args) {
  const TPropInfo* p = FindProp(eventProp);
  if (!p || p->kind != TPropKind::Method) return false;
  // A copy, because the handler may change this very property while it runs.
  std::string handler = Slot(*p).s;
  if (handler.empty()) return false;
  TComponent* root = Root();
  if (!root->MethodExists(handler)) return false;
  root->Dispatch(handler, this, args);
  return true;
}

}  // namespace ui
