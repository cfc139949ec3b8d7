/*
 * Fills a root component from a parsed form tree: property values go into slots, and child nodes
 * become components that the root owns. A load runs from file bytes through unwrapping and parsing
 * to a recursive walk over the nodes, with one shared context collecting new components,
 * components read and references still to resolve. A property that does not fit is traced and
 * skipped, while a structural fault throws and undoes the components created so far. References
 * are bound after the walk, and Loaded is called last, when values and references are in place.
 */
#include "ui/FormReader.h"

#include <cstdio>
#include <memory>

namespace ui {

namespace {

// A property that cannot take its value: traced and skipped, the load goes on.
struct SkipProp {
  std::string why;
};

// A component reference met during the walk. Its target may be a node further down the tree, so
// the name is kept here and looked up once the walk is over; `where` is the owner label for the
// trace.
struct Fixup {
  TPersistent* obj;
  const TPropInfo* prop;
  std::string name;
  std::string where;
};

// State of one load, passed down the recursion. Assign and ApplyProps take it by pointer because a
// single property can also be set outside a load, with a null context.
struct Ctx {
  TComponent& root;
  const TReadOptions& opts;
  std::vector<Fixup> fixups;
  std::vector<TComponent*> loaded;   // in read order, the root first
  std::vector<TComponent*> created;  // freed again when the load fails
};

void Trace(const TReadOptions& opts, const std::string& line) {
  if (opts.trace) opts.trace(line);
}

// Both bounds are inclusive, and a value outside them is refused, not clamped, so the property
// keeps what it had.
int64_t IntValue(const TFormValue& v, int64_t lo, int64_t hi) {
  if (!v.IsInteger()) throw SkipProp{"Invalid property value"};
  if (v.i < lo || v.i > hi) throw SkipProp{"Invalid property value"};
  return v.i;
}

void Assign(TPersistent& obj, const TPropInfo& p, const TFormValue& v, Ctx* ctx,
            const std::string& where);

// Declared ahead because Assign calls it for collection items, and it leads back to Assign through
// ApplyOne.
void ApplyProps(TPersistent& obj, const std::vector<TFormProp>& props, Ctx* ctx,
                const TReadOptions& opts, const std::string& owner);

// Walks a dotted name to the object holding its last part.
std::pair<TPersistent*, const TPropInfo*> Locate(TPersistent& obj, std::string_view name) {
  TPersistent* o = &obj;
  for (;;) {
    size_t dot = name.find('.');
    // Without a dot, substr takes the whole name. "Font.Size" first enters the object in the Font
    // slot, then returns that object with its Size property.
    std::string_view head = name.substr(0, dot);
    const TPropInfo* p = o->FindProp(head);
    if (!p) throw SkipProp{"Property " + std::string(head) + " does not exist"};
    if (dot == std::string_view::npos) return {o, p};
    // The walk can pass only through a class property that holds an object; an empty slot is
    // reported like an unknown property.
    TPersistent* next = p->kind == TPropKind::Class ? o->Slot(*p).obj.get() : nullptr;
    if (!next) throw SkipProp{"Property " + std::string(head) + " does not exist"};
    o = next;
    name = name.substr(dot + 1);
  }
}

void Assign(TPersistent& obj, const TPropInfo& p, const TFormValue& v, Ctx* ctx,
            const std::string& where) {
  TPropSlot& s = obj.Slot(p);
  switch (p.kind) {
    case TPropKind::Integer:
      // The range spans signed and unsigned 32-bit spellings, and the casts fold them together:
      // 4294967295 is stored as -1.
      s.ord = static_cast<int32_t>(static_cast<uint32_t>(IntValue(v, INT32_MIN, UINT32_MAX)));
      break;
    case TPropKind::Int64:
      s.ord = IntValue(v, INT64_MIN, INT64_MAX);
      break;
    case TPropKind::Char:
      if (v.IsString()) {
        // One character of the ANSI code page.
        const std::string t = AnsiTextOf(v);
        // The cast through unsigned char keeps high bytes positive: byte 0xE9 is stored as 233,
        // not as a negative number.
        if (t.size() == 1) s.ord = static_cast<unsigned char>(t[0]);
        else throw SkipProp{"Invalid property value"};
      } else {
        s.ord = IntValue(v, 0, 65535);
      }
      break;
    case TPropKind::Bool:
      if (v.type == TValueType::vaTrue) s.ord = 1;
      else if (v.type == TValueType::vaFalse) s.ord = 0;
      else s.ord = IntValue(v, 0, 1);
      break;
    case TPropKind::Enum: {
      if (v.type != TValueType::vaIdent) throw SkipProp{"Invalid property value"};
      int i = p.enumType->IndexOf(v.s);
      if (i < 0) throw SkipProp{"Invalid property value " + v.s};
      s.ord = i;
      break;
    }
    case TPropKind::Set: {
      if (v.type != TValueType::vaSet) throw SkipProp{"Invalid property value"};
      // Built aside, so an unknown element leaves the slot's old set alone. Elements at indexes 0
      // and 3 give 9, a repeated element changes nothing, and an index of 64 or more has no bit in
      // the mask.
      uint64_t mask = 0;
      for (const auto& id : v.set) {
        int i = p.enumType->IndexOf(id);
        if (i < 0 || i >= 64) throw SkipProp{"Invalid property value " + id};
        mask |= uint64_t(1) << i;
      }
      s.ord = static_cast<int64_t>(mask);
      break;
    }
    case TPropKind::Color: {
      int32_t c;
      if (v.type == TValueType::vaIdent) {
        if (!IdentToColor(v.s, c)) throw SkipProp{"Invalid property value " + v.s};
        s.ord = c;
      } else {
        // The same folding as for integers: 2147483653 (0x80000005) is stored as -2147483643, with
        // identical bits.
        s.ord = static_cast<int32_t>(static_cast<uint32_t>(IntValue(v, INT32_MIN, UINT32_MAX)));
      }
      break;
    }
    case TPropKind::Cursor: {
      int32_t c;
      if (v.type == TValueType::vaIdent) {
        if (!IdentToCursor(v.s, c)) throw SkipProp{"Invalid property value " + v.s};
        s.ord = c;
      } else {
        s.ord = IntValue(v, INT32_MIN, INT32_MAX);
      }
      break;
    }
    case TPropKind::Charset: {
      int32_t c;
      if (v.type == TValueType::vaIdent) {
        if (!IdentToCharset(v.s, c)) throw SkipProp{"Invalid property value " + v.s};
        s.ord = c;
      } else {
        s.ord = IntValue(v, 0, 255);
      }
      break;
    }
    case TPropKind::Float:
      // Currency arrives as an integer count of ten-thousandths, so 12500 becomes 1.25. A plain
      // integer is accepted as well.
      if (v.type == TValueType::vaExtended || v.type == TValueType::vaSingle ||
          v.type == TValueType::vaDouble || v.type == TValueType::vaDate)
        s.f = v.f;
      else if (v.type == TValueType::vaCurrency)
        s.f = static_cast<double>(v.i) / 10000.0;
      else
        s.f = static_cast<double>(IntValue(v, INT64_MIN, INT64_MAX));
      break;
    case TPropKind::String:
      if (!v.IsString()) throw SkipProp{"Invalid property value"};
      s.s = AnsiTextOf(v);
      break;
    case TPropKind::Method: {
      if (v.type == TValueType::vaNil) {
        s.s.clear();
        break;
      }
      if (v.type != TValueType::vaIdent) throw SkipProp{"Invalid property value"};
      // Outside a load there is no context, so the root is reached through the component that owns
      // the object. The slot stores the method's name, after a check that the root has such a
      // method.
      TComponent& root = ctx ? ctx->root : *obj.OwningComponent()->Root();
      if (!root.MethodExists(v.s)) throw SkipProp{"Method " + v.s + " not found"};
      s.s = v.s;
      break;
    }
    case TPropKind::Component:
      if (v.type == TValueType::vaNil) {
        s.ref = nullptr;
        s.s.clear();
        break;
      }
      if (v.type != TValueType::vaIdent) throw SkipProp{"Invalid property value"};
      // The old target is dropped at once, so a name that never resolves leaves a null reference,
      // not a stale one. Without a context nothing is queued and the slot holds just the name.
      s.ref = nullptr;
      s.s = v.s;
      if (ctx) ctx->fixups.push_back(Fixup{&obj, &p, v.s, where});
      break;
    case TPropKind::Binary:
      if (v.type != TValueType::vaBinary) throw SkipProp{"Invalid property value"};
      s.bin = v.bin;
      break;
    case TPropKind::Strings:
      if (v.type != TValueType::vaList) throw SkipProp{"Invalid property value"};
      s.list.clear();
      for (const auto& e : v.list) {
        if (!e.IsString()) throw SkipProp{"Invalid property value"};
        s.list.push_back(AnsiTextOf(e));
      }
      break;
    case TPropKind::Integers:
    {
      if (v.type != TValueType::vaList) throw SkipProp{"Invalid property value"};
      // Collected aside and moved in at the end, so one non-integer element leaves the earlier
      // list as it was.
      std::vector<std::string> values;
      for (const auto& e : v.list) {
        if (!e.IsInteger()) throw SkipProp{"Invalid property value"};
        values.push_back(std::to_string(e.i));
      }
      s.list = std::move(values);
      break;
    }
    case TPropKind::Class: {
      // Of the class properties only a collection takes a value directly; other objects are filled
      // through dotted names in Locate. The cast gives null for an empty slot too, which is then
      // refused unless the value is nil, and nil leaves the object as it is.
      auto* coll = dynamic_cast<TCollection*>(s.obj.get());
      if (v.type == TValueType::vaNil) break;
      if (!coll || v.type != TValueType::vaCollection) throw SkipProp{"Invalid property value"};
      // Items from the stream replace the existing ones instead of being added to them.
      coll->items.clear();
      for (const auto& item : v.items) {
        TPersistent& it = coll->Add();
        ApplyProps(it, item.props, ctx, ctx ? ctx->opts : TReadOptions{}, where + "." + p.name);
      }
      break;
    }
  }
  // Runs after the slot is written; a SkipProp thrown above bypasses it. For a component reference
  // it runs here with a null ref, and again once the reference is bound.
  obj.Changed(p);
}

// The point where a bad property stops being an exception: SkipProp and EPropertyError become a
// trace line and false, for example "Error reading Button1.Font.Size: Property Size does not
// exist." Other exceptions pass through and end the load.
bool ApplyOne(TPersistent& obj, const TFormProp& prop, Ctx* ctx, const TReadOptions& opts,
              const std::string& owner) {
  try {
    auto [o, p] = Locate(obj, prop.name);
    Assign(*o, *p, prop.value, ctx, owner);
    return true;
  } catch (const SkipProp& e) {
    Trace(opts, "Error reading " + owner + "." + prop.name + ": " + e.why + ".");
    return false;
  } catch (const EPropertyError& e) {
    Trace(opts, "Error reading " + owner + "." + prop.name + ": " + e.what() + ".");
    return false;
  }
}

// Applies in stream order and ignores the results, so one refused property does not hold back
// those after it.
void ApplyProps(TPersistent& obj, const std::vector<TFormProp>& props, Ctx* ctx,
                const TReadOptions& opts, const std::string& owner) {
  for (const auto& p : props) ApplyOne(obj, p, ctx, opts, owner);
}

// Finds or creates the component for a node, places it, applies its properties, then recurses into
// its children. Structural faults throw EReadError and are left for ReadFormInto to clean up.
void ReadChild(Ctx& ctx, const TFormObject& node, TComponent& enclosing, int depth) {
  // Bounds the recursion. The root's direct children are at depth 1, and a node at exactly
  // kMaxFormNesting is still accepted.
  if (depth > kMaxFormNesting) throw EReadError("Dialog file is nested too deeply");
  TComponent* comp = nullptr;
  bool inert = false;
  // Such a node refers to a component that must already be on the root. It is not added to
  // `created`, so a failed load does not delete it.
  if (node.flags & (ffInherited | ffInline)) {
    comp = ctx.root.FindComponent(node.name);
    if (!comp) throw EReadError("Ancestor for '" + node.name + "' not found");
  } else {
    const TClassInfo* ci = TClassRegistry::Instance().Find(node.className);
    if (!ci || !ci->factory) {
      // An unknown class ends the load, except under this one name, where a plain TComponent takes
      // the node's place and its properties and children are passed over.
      if (node.name != kFormDesignerName)
        throw EReadError("Class " + node.className + " not found");
      ci = TClassRegistry::Instance().Find("TComponent");
      inert = true;
    }
    // Must come before the static_cast below, which is valid only for a factory that makes
    // components.
    if (!ci->isComponent) throw EReadError("Class " + node.className + " is not a component");
    // References are resolved by name on the root, so a name may occur once; unnamed components
    // may repeat.
    if (!node.name.empty() && ctx.root.FindComponent(node.name))
      throw EReadError("A component named " + node.name + " already exists");
    comp = static_cast<TComponent*>(ci->factory(&ctx.root));
    // A factory may leave the component with another owner or none; either way it ends up owned by
    // the root.
    if (comp->Owner() != &ctx.root) {
      if (comp->Owner()) comp->Owner()->RemoveComponent(comp);
      ctx.root.InsertComponent(comp);
    }
    // Recorded before SetName, so that a throw from there on still gets the component freed.
    ctx.created.push_back(comp);
    comp->SetName(node.name);
  }
  comp->SetState(csLoading | csReading, true);
  ctx.loaded.push_back(comp);
  if (comp->InheritsFrom("TControl")) {
    // A control nested in something that is not a TWinControl is parented to the root instead.
    TComponent* parent = enclosing.InheritsFrom("TWinControl") ? &enclosing : &ctx.root;
    comp->SetParent(parent);
    if (node.flags & ffChildPos) {
      int64_t pos = node.childPos;
      // Clamped to 0..1048576 while still 64 bits wide, so the narrowing to int cannot change the
      // value; -1 becomes 0.
      parent->SetChildOrder(comp, pos < 0 ? 0 : pos > 1 << 20 ? 1 << 20 : static_cast<int>(pos));
    }
  }
  if (inert) return;  // the designer's own settings are not ours to apply
  ApplyProps(*comp, node.props, &ctx, ctx.opts, node.name.empty() ? node.className : node.name);
  for (const auto& child : node.children) ReadChild(ctx, child, *comp, depth + 1);
}

}  // namespace

// Sets one property outside a load; false means it was traced and skipped.
bool ApplyFormProp(TPersistent& obj, const TFormProp& prop, const TReadOptions& opts) {
  return ApplyOne(obj, prop, nullptr, opts, obj.ClassName());
}

// Works in three passes: read the tree, bind the references, call Loaded. An exception during the
// first frees the created components in reverse order and is rethrown.
void ReadFormInto(TComponent& root, const TFormObject& tree, const TReadOptions& opts) {
  RegisterModelClasses();
  Ctx ctx{root, opts, {}, {}, {}};
  try {
    root.SetState(csLoading | csReading, true);
    root.SetName("");
    ctx.loaded.push_back(&root);
    ApplyProps(root, tree.props, &ctx, opts, tree.className);
    for (const auto& child : tree.children) ReadChild(ctx, child, root, 1);
  } catch (...) {
    // Nothing half-read stays on the form.
    for (auto it = ctx.created.rbegin(); it != ctx.created.rend(); ++it) delete *it;
    // Inherited and inline nodes also flag components this load did not create, so the flags are
    // cleared on what remains.
    for (TComponent* c : root.Components()) c->SetState(csLoading | csReading, false);
    root.SetState(csLoading | csReading, false);
    throw;
  }
  for (const Fixup& f : ctx.fixups) {
    std::string_view name = f.name;
    // Only the part after the last dot counts: "Form1.Button1" is looked up as "Button1" on this
    // root.
    size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) name = name.substr(dot + 1);
    TComponent* target = root.FindComponent(name);
    if (!target) {
      Trace(opts, "Error reading " + f.where + "." + f.prop->name + ": unresolved reference to " +
                      f.name + ".");
      continue;
    }
    f.obj->Slot(*f.prop).ref = target;
    f.obj->Changed(*f.prop);
  }
  // Read order, the root first.
  for (TComponent* c : ctx.loaded) c->Loaded();
}

// Unwrapping and parsing finish before the root is touched, so an exception from either leaves it
// unchanged.
void ReadDialogInto(TComponent& root, const uint8_t* data, size_t size, const TReadOptions& opts) {
  std::vector<uint8_t> stream = UnwrapFormResource(data, size);
  TFormObject tree = ParseFormStream(stream.data(), stream.size());
  ReadFormInto(root, tree, opts);
}

void LoadDialogFileInto(TComponent& root, const std::string& path, const TReadOptions& opts) {
  // C streams, not iostreams: the stub carries no locale machinery.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
  // The unique_ptr does not call fclose on a null pointer, so a failed open can simply throw.
  if (!in) throw EReadError("Cannot open file \"" + path + "\"");
  std::vector<uint8_t> data;
  uint8_t buf[16384];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, in.get())) > 0;) data.insert(data.end(), buf, buf + n);
  // fread returns 0 both at the end of the file and on an error; ferror tells them apart.
  if (std::ferror(in.get())) throw EReadError("Cannot read file \"" + path + "\"");
  try {
    ReadDialogInto(root, data.data(), data.size(), opts);
  } catch (const EReadError& e) {
    // Puts the path in front of the message, since the inner functions see only bytes. Other
    // exception types pass unchanged.
    throw EReadError(path + ": " + e.what());
  }
}

}  // namespace ui
