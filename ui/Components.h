// The component model that dialog files are read into: persistent objects whose published
// properties are described once per class (name, kind, default), so that any property can be
// listed in a fixed order and read or written as text; components with an owner, a parent and
// children in file order; a class registry keyed by class name that knows the class tree.
//
// Platform-neutral. The windowed controls derive from these classes (ui/*_w32) and keep the
// property store in step with their windows through SyncFromWindow / PropertyChanged.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Classes.h"

namespace ui {

// Raised for a property that does not exist or a text that does not convert.
ENGINE_DECLARE_EXCEPTION(EPropertyError, Exception);

// Raised while reading a dialog file (bad header, bad stream, unknown class...): a stream read
// error of its own, so that a handler of dialog files does not take other read errors for one.
class EReadError : public ::EReadError {
 public:
  using ::EReadError::EReadError;
};

enum class TPropKind : uint8_t {
  Integer,    // 32-bit signed, decimal text
  Int64,      // 64-bit signed
  Char,       // one character
  Bool,       // "False" / "True"
  Enum,       // identifier of an enumeration
  Set,        // "[a,b]" of an enumeration's identifiers (bit mask, at most 64 members)
  Color,      // TColor: identifier ("clBtnFace") or "$00BBGGRR"
  Cursor,     // TCursor: identifier ("crDefault") or decimal
  Charset,    // TFontCharset: identifier ("RUSSIAN_CHARSET") or decimal 0..255
  Float,      // extended
  String,     // text: 8-bit, in the system's ANSI code page (as the engine's texts)
  Class,      // a nested persistent owned by the object (Font, Items, Picture, GlassFrame...)
  Component,  // reference to another component, by name, fixed up after loading
  Method,     // event: the name of a handler of the root form
  Binary,     // defined property: opaque bytes (Picture.Data, Glyph.Data, Items.Data...)
  Strings,    // defined property: a list of texts (TStrings' "Strings")
  Integers,   // defined property: a list of integers (a control's DesignSize), one a line
};

// An enumeration type (also the element type of a set).
struct TEnumType {
  std::string name;
  std::vector<std::string> names;
  int IndexOf(std::string_view ident) const;  // case-insensitive, -1 when absent
};

class TClassInfo;
class TPersistent;
class TComponent;

struct TPropInfo {
  std::string name;
  TPropKind kind = TPropKind::Integer;
  std::string defaultText;              // "" = no default (always stored)
  const TEnumType* enumType = nullptr;  // Enum, Set
  std::string classType;                // Class: class of the nested object; Component: base class
  bool published = true;                // false: a defined (stream-only) property
  int index = 0;                        // slot index in the owning class's AllProps()
};

using TFactory = std::function<TPersistent*(TComponent* owner)>;

// One registered class: its parent, its own properties and how to create an instance.
class TClassInfo {
 public:
  TClassInfo(std::string name, const TClassInfo* parent);
  const std::string& Name() const { return name_; }
  const TClassInfo* Parent() const { return parent_; }
  bool InheritsFrom(const TClassInfo* other) const;  // true for itself too
  bool InheritsFrom(std::string_view className) const;
  // Inherited properties first, then this class's own, in declaration order.
  const std::vector<TPropInfo>& AllProps() const { return all_; }
  const TPropInfo* FindProp(std::string_view name) const;  // case-insensitive
  // Adds a property; returns *this for chaining. Must be called before instances exist.
  TClassInfo& Add(TPropInfo p);
  // Adds properties described by a compact text: "Name:Kind[(Type)][=Default]; ..."
  // Kinds: Int Int64 Char Bool Enum(T) Set(T) Color Cursor Charset Float Str Class(C) Ref(C)
  //        Event Bin Strings Ints; a leading '~' marks a defined (unpublished) property.
  TClassInfo& AddProps(std::string_view spec);
  TFactory factory;  // null for abstract classes
  bool isComponent = false;

 private:
  friend class TClassRegistry;
  std::string name_;
  const TClassInfo* parent_;
  std::vector<TPropInfo> own_;
  std::vector<TPropInfo> all_;
  void Rebuild();
  std::vector<TClassInfo*> children_;
};

// Registry of classes by name (case-insensitive) and of enumeration types.
class TClassRegistry {
 public:
  static TClassRegistry& Instance();
  // Registers a class deriving from parentName ("" for a root). Re-registering returns the
  // existing class.
  TClassInfo& Register(const std::string& name, const std::string& parentName);
  const TClassInfo* Find(std::string_view name) const;
  TClassInfo* FindMutable(std::string_view name);
  // Replaces how instances of a class are created (windowed controls register theirs).
  void SetFactory(std::string_view name, TFactory f);
  const TEnumType& Enum(const std::string& name, std::vector<std::string> names);
  const TEnumType* FindEnum(std::string_view name) const;
  std::vector<const TClassInfo*> Classes() const;

 private:
  TClassRegistry() = default;
  std::vector<std::unique_ptr<TClassInfo>> classes_;
  std::vector<std::unique_ptr<TEnumType>> enums_;
};

// Registers the model classes (persistents, the form, the 44 dialog controls); idempotent.
void RegisterModelClasses();
// The 44 control classes a dialog file may contain, in their registration order.
const std::vector<std::string>& DialogControlClasses();

// Colour and cursor identifiers as the class library writes them.
bool ColorToIdent(int32_t color, std::string& ident);
bool IdentToColor(std::string_view ident, int32_t& color);
std::string ColorToString(int32_t color);    // ident or "$00BBGGRR"
int32_t StringToColor(std::string_view text);  // throws EPropertyError
bool CursorToIdent(int32_t cursor, std::string& ident);
bool IdentToCursor(std::string_view ident, int32_t& cursor);
// Font character sets by the names the class library writes (the GDI constants' names).
bool CharsetToIdent(int32_t charset, std::string& ident);
bool IdentToCharset(std::string_view ident, int32_t& charset);

// A value slot of the property store.
struct TPropSlot {
  int64_t ord = 0;       // Integer, Int64, Char, Bool, Enum, Set, Color, Cursor, Charset
  double f = 0;          // Float
  std::string s;         // String, Method (handler name), Component (name until fixed up)
  std::vector<uint8_t> bin;        // Binary
  std::vector<std::string> list;   // Strings; Integers as decimal texts
  std::unique_ptr<TPersistent> obj;  // Class
  TComponent* ref = nullptr;         // Component
  bool assigned = false;             // written since creation (by the reader or a setter)
};

#pragma push_macro("GetObject")
#undef GetObject
class TPersistent {
 public:
  explicit TPersistent(const TClassInfo& cls);
  TPersistent(const TPersistent&) = delete;
  TPersistent& operator=(const TPersistent&) = delete;
  virtual ~TPersistent();

  const TClassInfo& ClassInfo() const { return *cls_; }
  const std::string& ClassName() const { return cls_->Name(); }
  bool InheritsFrom(std::string_view className) const { return cls_->InheritsFrom(className); }
  // The object this one is a nested property of (Font of a label), or null.
  TPersistent* Outer() const { return outer_; }
  // The component this object belongs to: itself, or the component of its outer chain.
  virtual TComponent* OwningComponent();

  // Property interface. Names may be dotted ("Font.Style"); comparison ignores case.
  const TPropInfo* FindProp(std::string_view name) const { return cls_->FindProp(name); }
  // Published properties, in the fixed order of the class (inherited first).
  std::vector<const TPropInfo*> PublishedProps() const;
  bool HasProp(std::string_view path) const;
  std::string GetPropText(std::string_view path);
  void SetPropText(std::string_view path, std::string_view text);

  // Typed access (throw EPropertyError on a wrong name or kind).
  int64_t GetOrd(std::string_view path);
  void SetOrd(std::string_view path, int64_t v);
  bool GetBool(std::string_view path) { return GetOrd(path) != 0; }
  void SetBool(std::string_view path, bool v) { SetOrd(path, v ? 1 : 0); }
  std::string GetStr(std::string_view path);  // String, Method, Component name
  void SetStr(std::string_view path, std::string_view v);
  double GetFloat(std::string_view path);
  void SetFloat(std::string_view path, double v);
  TPersistent* GetSubObject(std::string_view path);  // Class kind
  // The same under its older name, whatever windows.h did: its GetObject macro is suspended
  // around this class, and a call written GetObject where the macro is in force arrives as
  // GetObjectA.
  TPersistent* GetObject(std::string_view path) { return GetSubObject(path); }
#ifdef _WIN32
  TPersistent* GetObjectA(std::string_view path) { return GetSubObject(path); }
#endif
  TComponent* GetRef(std::string_view path);
  void SetRef(std::string_view path, TComponent* c);
  std::vector<uint8_t>& Binary(std::string_view path);  // Binary kind; call Changed after edits
  std::vector<std::string>& List(std::string_view path);  // Strings kind
  // Enum and Set helpers: identifier of an enum value; set as member identifiers.
  std::string GetEnumIdent(std::string_view path);
  bool SetHas(std::string_view path, std::string_view member);

  // The raw slot of a property of this object (no dotted path).
  TPropSlot& Slot(const TPropInfo& p) { return slots_[p.index]; }
  // Resets every property to its default.
  void ResetDefaults();
  // Tells hooks that a property was written; also called by the setters above.
  void Changed(const TPropInfo& p);

  // Hooks for the windowed layer: refresh a property from the window before it is read;
  // apply a written property to the window. A nested object forwards to its outer object's
  // NestedChanged.
  virtual void SyncFromWindow(const TPropInfo& p) {}
  virtual void PropertyChanged(const TPropInfo& p) {}
  virtual void NestedChanged(TPersistent& nested, const TPropInfo& p) {}

  // Text of one slot and its parse, in the property-interface form ("True", "[akLeft,akTop]").
  std::string SlotToText(const TPropInfo& p);
  void TextToSlot(const TPropInfo& p, std::string_view text);

 protected:
  void SetOuter(TPersistent* outer) { outer_ = outer; }

 private:
  // Resolves a dotted path to the object and property it names; throws when absent.
  std::pair<TPersistent*, const TPropInfo*> Resolve(std::string_view path, TPropKind* want,
                                                    bool kindCheck);
  const TClassInfo* cls_;
  TPersistent* outer_ = nullptr;
  std::vector<TPropSlot> slots_;
};

#pragma pop_macro("GetObject")

// Creates a persistent or component of a registered class; throws EReadError when unknown.
TPersistent* CreateObject(std::string_view className, TComponent* owner);

// A list of texts (Items, Lines): the stream's "Strings" defined property.
class TStrings : public TPersistent {
 public:
  explicit TStrings(const TClassInfo& cls);
  std::vector<std::string>& Items();
  std::string Text();  // lines joined by CR LF, each line ended
  void SetText(std::string_view text);
};

// A collection of items (each item a persistent of the collection's item class).
class TCollection : public TPersistent {
 public:
  explicit TCollection(const TClassInfo& cls);
  std::string itemClass;  // class of new items
  std::vector<std::unique_ptr<TPersistent>> items;
  TPersistent& Add();
};

enum TComponentStateFlag : uint32_t {
  csLoading = 1,
  csReading = 2,
  csDesigning = 4,
  csDestroying = 8,
  csInline = 16,
};

// Arguments of an event; each event uses the fields that apply to it.
struct TEventArgs {
  int32_t button = 0, shift = 0, x = 0, y = 0;
  int32_t key = 0;
  void* item = nullptr;  // tree node, list item
  std::string text;
  bool* handled = nullptr;
  bool* allow = nullptr;
  int32_t* width = nullptr;
  int32_t* height = nullptr;
};

class TComponent : public TPersistent {
 public:
  TComponent(const TClassInfo& cls, TComponent* owner);
  ~TComponent() override;

  TComponent* OwningComponent() override { return this; }
  TComponent* Owner() const { return owner_; }
  std::string Name();
  void SetName(std::string_view name);
  int32_t Tag();
  void SetTag(int32_t tag);
  // Hint of a control (the bound variable of a dialog control); "" for non-visual components.
  std::string Hint();
  void SetHint(std::string_view hint);

  // Owned components in creation (file) order.
  const std::vector<TComponent*>& Components() const { return components_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* FindComponent(std::string_view name) const;  // owned, case-insensitive
  void InsertComponent(TComponent* c);
  void RemoveComponent(TComponent* c);

  // Visual parent and children (controls placed on this one), in file order.
  TComponent* Parent() const { return parent_; }
  virtual void SetParent(TComponent* parent);
  const std::vector<TComponent*>& Children() const { return children_; }
  // Moves a child to the given place among the children (clamped), as a child position in a
  // dialog file asks.
  void SetChildOrder(TComponent* child, int order);
  // Whether this class can be the parent of other controls (panels, group boxes, forms...).
  bool AcceptsControls() const;

  uint32_t ComponentState() const { return state_; }
  void SetState(uint32_t flags, bool on);
  bool IsLoading() const { return (state_ & csLoading) != 0; }
  // Called once for every loaded component after the whole file was read and fixed up.
  virtual void Loaded();

  // Event handlers (Method kind): the slot holds the handler's name; the root form answers
  // whether it has a published method of that name and dispatches calls to it.
  virtual bool MethodExists(std::string_view name) const;
  virtual void Dispatch(std::string_view method, TComponent* sender, TEventArgs& args);
  // Registers a published handler of this (root) component.
  void PublishMethod(std::string name, std::function<void(TComponent*, TEventArgs&)> fn);
  // Calls the handler named in the event property (OnClick...) of this component through its
  // owner chain's root; returns false when none is assigned.
  bool FireEvent(std::string_view eventProp, TEventArgs& args);
  TComponent* Root();

 private:
  TComponent* owner_;
  TComponent* parent_ = nullptr;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> children_;
  uint32_t state_ = 0;
  struct Method {
    std::string name;
    std::function<void(TComponent*, TEventArgs&)> fn;
  };
  std::vector<Method> methods_;
};

}  // namespace ui
