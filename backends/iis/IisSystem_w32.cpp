// The platform's IIS system: the INetStp version, the carried helper DLL and its exports, and
// the directory-services objects by late binding (IDispatch, names looked up at each call).
#include <windows.h>
#include <oleauto.h>

#include <array>
#include <cstring>
#include <utility>

#include "backends/gac/AssemblyCache_w32.h"
#include "backends/iis/IisAdmin.h"
#include "base/OSError_w32.h"
#include "core/FileUtils_w32.h"

namespace {

// Export calls: every argument is one 32-bit word, the callee removes them (stdcall).
template <size_t... I>
uint32_t CallWords(FARPROC proc, const uint32_t* w, std::index_sequence<I...>) {
  using Fn = uint32_t(WINAPI*)(decltype(I, uint32_t())...);
  // The pack expands to one uint32_t parameter per index, so three indexes give a function of
  // three words. The count must match the export exactly, because a stdcall callee removes its own
  // fixed number of bytes from the stack.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(proc))(w[I]...);
}
template <size_t N>
uint32_t CallN(FARPROC proc, const uint32_t* w) {
  return CallWords(proc, w, std::make_index_sequence<N>{});
}
using TThunk = uint32_t (*)(FARPROC, const uint32_t*);
// Builds a table whose index is the argument count, which turns a count known at run time into a
// call with a compile-time signature.
template <size_t... N>
constexpr std::array<TThunk, sizeof...(N)> MakeThunks(std::index_sequence<N...>) {
  return {&CallN<N>...};
}
// Covers 0 to 19 arguments; the longest list, that of CreateIISSiteFolder, has 19. A longer export
// needs a larger number here and in the `words` array of CallExport.
constexpr auto kThunks = MakeThunks(std::make_index_sequence<20>{});

// Owns one VARIANT and clears it at scope end, also when an exception passes. Copying is barred
// because two owners would free the same string or reference twice.
class TVariant {
 public:
  VARIANT v;
  TVariant() { VariantInit(&v); }
  ~TVariant() { VariantClear(&v); }
  TVariant(const TVariant&) = delete;
  TVariant& operator=(const TVariant&) = delete;
};

// The HRESULT travels as the error code of the program's OS error, with the name or path that
// failed as its text.
[[noreturn]] void RaiseCom(HRESULT hr, const AnsiString& what) {
  RaiseOSError(static_cast<DWORD>(hr), what);
}

// The caller owns the string. Its length is given explicitly, so empty text yields a real empty
// BSTR and a null result can mean just one thing, lack of memory.
BSTR NewBstr(const AnsiString& text) {
  const std::wstring wide = AnsiToWide(text);
  BSTR b = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (!b) throw std::bad_alloc();
  return b;
}

class TDispatchObject;

// Declared ahead because the class and the conversions need each other: Call converts arguments
// and results, while FromVariant makes new TDispatchObject instances.
void ToVariant(const TIisValue& value, VARIANT& out);
TIisValue FromVariant(const VARIANT& in);

class TDispatchObject : public TIisObject {
 public:
  explicit TDispatchObject(IDispatch* d) : d_(d) {}  // takes the reference
  ~TDispatchObject() override { d_->Release(); }
  IDispatch* Dispatch() const { return d_; }

  TIisValue Invoke(const AnsiString& method, const std::vector<TIisValue>& args) override {
    return Call(method, DISPATCH_METHOD, args, false);
  }
  TIisValue GetProperty(const AnsiString& name) override {
    return Call(name, DISPATCH_PROPERTYGET, {}, false);
  }
  void PutProperty(const AnsiString& name, const TIisValue& value) override {
    Call(name, DISPATCH_PROPERTYPUT, {value}, true);
  }
  std::vector<TIisObjectPtr> Children() override {
    TVariant result;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    // DISPID_NEWENUM is the fixed id of a collection's enumerator, so no name lookup is needed
    // here.
    HRESULT hr = d_->Invoke(DISPID_NEWENUM, IID_NULL, LOCALE_USER_DEFAULT,
                            DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &result.v, nullptr,
                            nullptr);
    if (FAILED(hr)) RaiseCom(hr, "_NewEnum");
    // Either type will do: IDispatch derives from IUnknown and both pointers share the same place
    // in the union.
    IUnknown* unknown = result.v.vt == VT_UNKNOWN || result.v.vt == VT_DISPATCH
                            ? result.v.punkVal : nullptr;
    if (!unknown) throw EIisError("no enumerator");
    IEnumVARIANT* items = nullptr;
    hr = unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items));
    if (FAILED(hr)) RaiseCom(hr, "IEnumVARIANT");
    std::vector<TIisObjectPtr> children;
    for (;;) {
      TVariant item;
      ULONG fetched = 0;
      // Fetches one item at a time; the end of the list and a failing enumerator both stop the
      // loop and keep the children found so far.
      if (items->Next(1, &item.v, &fetched) != S_OK || fetched == 0) break;
      if (item.v.vt == VT_DISPATCH && item.v.pdispVal) {
        // `item` releases its reference at the end of the pass, so the wrapper needs one of its
        // own. Items that are not dispatch objects are skipped.
        item.v.pdispVal->AddRef();
        children.push_back(std::make_shared<TDispatchObject>(item.v.pdispVal));
      }
    }
    items->Release();
    return children;
  }

 private:
  // One counted reference, released by the destructor without a null check, so the constructor
  // must be given a valid pointer.
  IDispatch* d_;

  TIisValue Call(const AnsiString& name, WORD flags, const std::vector<TIisValue>& args,
                 bool put) {
    // A local copy, since GetIDsOfNames takes pointers to non-const text.
    std::wstring wide = AnsiToWide(name);
    LPOLESTR names[] = {wide.data()};
    DISPID id = 0;
    HRESULT hr = d_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) RaiseCom(hr, name);
    // Automation takes the arguments last first.
    std::vector<TVariant> slots(args.size());
    // Plain bitwise copies that own nothing; `slots` keeps ownership and frees the values after
    // the call. Clearing both would free them twice.
    std::vector<VARIANT> vars(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
      ToVariant(args[i], slots[i].v);
      // For Delete with {"IIsWebServer", "1"}, the class lands in vars[1] and the number in
      // vars[0].
      vars[args.size() - 1 - i] = slots[i].v;
    }
    // Automation requires the new value of a property put to be a named argument with this id; the
    // other calls pass no named arguments.
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params = {vars.empty() ? nullptr : vars.data(), put ? &putId : nullptr,
                         static_cast<UINT>(vars.size()), put ? 1u : 0u};
    TVariant result;
    EXCEPINFO error{};
    hr = d_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, put ? nullptr : &result.v,
                    &error, nullptr);
    // The caller owns the strings in EXCEPINFO, so they are freed before a raise could leave the
    // function.
    if (error.bstrSource) SysFreeString(error.bstrSource);
    if (error.bstrDescription) SysFreeString(error.bstrDescription);
    if (error.bstrHelpFile) SysFreeString(error.bstrHelpFile);
    // When the object reports an error of its own, scode holds the real cause and hr just says
    // that an exception occurred; hence scode is preferred if set.
    if (FAILED(hr)) RaiseCom(error.scode ? error.scode : hr, name);
    // After a property put nothing was written to `result`, so this gives an Empty value.
    return FromVariant(result.v);
  }
};

// Expects an initialised, empty `out`, whose old content is not freed. What is put in belongs to
// `out`, and its owner must clear it.
void ToVariant(const TIisValue& value, VARIANT& out) {
  switch (value.kind) {
    case TIisValue::Kind::Empty: out.vt = VT_EMPTY; break;
    case TIisValue::Kind::Text: out.vt = VT_BSTR; out.bstrVal = NewBstr(value.text); break;
    case TIisValue::Kind::Int: out.vt = VT_I4; out.lVal = value.number; break;
    case TIisValue::Kind::Bool:
      out.vt = VT_BOOL;
      out.boolVal = value.flag ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case TIisValue::Kind::Object: {
      // Just objects made by this file hold an IDispatch to pass on; another TIisObject, such as a
      // test's fake, is refused.
      auto* o = dynamic_cast<TDispatchObject*>(value.object.get());
      if (!o) throw EIisError("not an automation object");
      out.vt = VT_DISPATCH;
      out.pdispVal = o->Dispatch();
      // Clearing `out` releases a reference, so it must have one besides the wrapper's.
      out.pdispVal->AddRef();
      break;
    }
    case TIisValue::Kind::Array: {
      SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(value.items.size()));
      if (!array) throw std::bad_alloc();
      out.vt = VT_ARRAY | VT_VARIANT;
      out.parray = array;  // freed with `out` from here on
      for (LONG i = 0; i < static_cast<LONG>(value.items.size()); ++i) {
        TVariant item;
        // Recursive, so arrays may hold objects, as the MimeMap list does, or further arrays.
        ToVariant(value.items[i], item.v);
        const HRESULT hr = SafeArrayPutElement(array, &i, &item.v);  // copies
        if (FAILED(hr)) RaiseCom(hr, "array");
      }
      break;
    }
  }
}

// Leaves `in` untouched and owned by the caller; the returned value holds its own copies and
// references.
TIisValue FromVariant(const VARIANT& in) {
  switch (in.vt) {
    case VT_EMPTY:
    case VT_NULL: return TIisValue();
    // A null BSTR is a valid empty string in automation. The stored length is used, so the text
    // does not end at an embedded zero.
    case VT_BSTR: return TIisValue(WideToAnsi(in.bstrVal ? std::wstring(in.bstrVal, SysStringLen(in.bstrVal)) : std::wstring()));
    case VT_BOOL: return TIisValue(in.boolVal != VARIANT_FALSE);
    case VT_DISPATCH:
      if (!in.pdispVal) return TIisValue();
      // The caller will clear `in` and drop its reference, so the new wrapper takes a second one.
      in.pdispVal->AddRef();
      return TIisValue(TIisObjectPtr(std::make_shared<TDispatchObject>(in.pdispVal)));
    case VT_ARRAY | VT_VARIANT: {
      std::vector<TIisValue> items;
      // The start values describe an empty range, so if the bounds cannot be read the loop does
      // not run. Bounds of 0 and 2 give three items; a lower bound other than 0 works too.
      LONG low = 0, high = -1;
      SafeArrayGetLBound(in.parray, 1, &low);
      SafeArrayGetUBound(in.parray, 1, &high);
      for (LONG i = low; i <= high; ++i) {
        TVariant item;
        const HRESULT hr = SafeArrayGetElement(in.parray, &i, &item.v);
        if (FAILED(hr)) RaiseCom(hr, "array");
        items.push_back(FromVariant(item.v));
      }
      return TIisValue::Array(std::move(items));
    }
    default: {
      // Remaining types are converted to a 32-bit integer: a VT_I2 of 5 becomes 5. One that cannot
      // be converted raises. The result goes to a separate variant, so the const_cast does not
      // lead to a change of `in`.
      TVariant number;
      const HRESULT hr = VariantChangeType(&number.v, const_cast<VARIANT*>(&in), 0, VT_I4);
      if (FAILED(hr)) RaiseCom(hr, "variant");
      return TIisValue(static_cast<int32_t>(number.v.lVal));
    }
  }
}

class TWindowsIisSystem : public TIisSystem {
 public:
  bool ReadVersion(uint32_t& major, uint32_t& minor) override {
    HKEY key;
    // Plain read access: the web server's version key is read without a view.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\INetStp", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
      return false;
    auto dword = [key](const char* name, uint32_t& out) {
      DWORD type = 0, value = 0, size = sizeof value;
      const LONG rc =
          RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
      out = value;
      // A value of another registry type is refused, so a version stored as the string "7" counts
      // as unreadable.
      return rc == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value;
    };
    // Both values must be readable; the key is closed in either case before the answer is
    // returned.
    const bool ok = dword("MajorVersion", major) && dword("MinorVersion", minor);
    RegCloseKey(key);
    return ok;
  }

  void WriteHelperDll(const AnsiString& path) override { WriteRcDataFile("DLL", path); }

  bool DeleteFile(const AnsiString& path) override { return DeleteFileA(path.c_str()) != 0; }

  bool CallExport(const AnsiString& dll, const AnsiString& name, std::vector<TIisDllArg>& args,
                  uint32_t& result) override {
    // The table's last index is 19, so a list of 20 is refused before the DLL is loaded.
    if (args.size() >= kThunks.size()) throw EIisError("too many arguments for " + name);
    HMODULE module = LoadLibraryA(dll.c_str());
    if (!module) return false;
    FARPROC proc = GetProcAddress(module, name.c_str());
    if (!proc) {
      FreeLibrary(module);
      return false;
    }
    // Sized up front: the words below hold addresses into `buffers` and `outs`, which must not
    // move until the answers are read back.
    std::vector<std::vector<char>> buffers(args.size());
    std::vector<int32_t> outs(args.size());
    std::array<uint32_t, 20> words{};
    for (size_t i = 0; i < args.size(); ++i) {
      TIisDllArg& a = args[i];
      switch (a.kind) {
        // An address fits into one word in a 32-bit process. The text stays owned by `args`, which
        // outlives the call.
        case TIisDllArg::Kind::Text: words[i] = reinterpret_cast<uintptr_t>(a.text.c_str()); break;
        case TIisDllArg::Kind::Int: words[i] = static_cast<uint32_t>(a.value); break;
        case TIisDllArg::Kind::OutInt:
          outs[i] = a.value;
          words[i] = reinterpret_cast<uintptr_t>(&outs[i]);
          break;
        case TIisDllArg::Kind::Buffer:
          // At least one byte is allotted, so the export gets a usable address even for a size of
          // 0 or less.
          buffers[i].assign(a.value > 0 ? a.value : 1, '\0');
          words[i] = reinterpret_cast<uintptr_t>(buffers[i].data());
          break;
      }
    }
    result = kThunks[args.size()](proc, words.data());
    // The answers lie in this function's own memory, so the DLL can go before they are read.
    // Letting it go after each call also leaves the file free for DeleteIISWrapper, as Windows
    // does not delete a loaded DLL.
    FreeLibrary(module);
    for (size_t i = 0; i < args.size(); ++i) {
      if (args[i].kind == TIisDllArg::Kind::OutInt) args[i].value = outs[i];
      if (args[i].kind == TIisDllArg::Kind::Buffer)
        // Only the bytes the buffer holds count, with or without a closing zero.
        args[i].text.assign(buffers[i].data(), strnlen(buffers[i].data(), buffers[i].size()));
    }
    return true;
  }

  TIisObjectPtr Bind(const AnsiString& path) override {
    IDispatch* d = nullptr;
    const std::wstring wide = AnsiToWide(path);
    // Resolves the path as a moniker display name, which picks the provider from the "IIS:"
    // prefix. COM must already be initialised on the calling thread.
    const HRESULT hr = CoGetObject(wide.c_str(), nullptr, IID_IDispatch, reinterpret_cast<void**>(&d));
    if (FAILED(hr) || !d) RaiseCom(hr, path);
    // The reference from CoGetObject passes to the wrapper, so no AddRef is needed here.
    return std::make_shared<TDispatchObject>(d);
  }

  TIisObjectPtr CreateObject(const AnsiString& progId) override {
    CLSID clsid;
    const std::wstring wide = AnsiToWide(progId);
    // Looks the name up in the registry; an unregistered name raises before anything is created.
    HRESULT hr = CLSIDFromProgID(wide.c_str(), &clsid);
    if (FAILED(hr)) RaiseCom(hr, progId);
    IDispatch* d = nullptr;
    // Accepts a server loaded into this process or one running in its own.
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                          IID_IDispatch, reinterpret_cast<void**>(&d));
    if (FAILED(hr) || !d) RaiseCom(hr, progId);
    return std::make_shared<TDispatchObject>(d);
  }
};

// Has no fields, so the single instance carries nothing from one call to the next.
TWindowsIisSystem g_platform;

}  // namespace

// Points to a static object, so the caller must not delete it.
TIisSystem* CreatePlatformIisSystem() { return &g_platform; }
