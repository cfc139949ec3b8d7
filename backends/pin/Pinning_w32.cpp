// The pin unit's system on Windows: the shell's automation object for the verbs, the shell's
// language files for their texts, and the shell link for the application identity.
#include <windows.h>
#include <shldisp.h>
#include <shlobj.h>
#include <propsys.h>

#include "backends/pin/Pinning.h"
#include "base/Forms_w32.h"
#include "base/LazyProc_w32.h"
#include "core/FileUtils_w32.h"
#include "core/uRegEx_w32.h"
#include "dialogs/Progress.h"

namespace {

// Each class or interface id must belong to the pointer type it is used with: the casts to void**
// in OpenVerbs and SetShortcutAppUserModelID switch off type checking, so a wrong id would hand
// back an interface with another layout.
const CLSID kClsidShell = {0x13709620, 0xC279, 0x11CE,
                           {0xA4, 0x9E, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const IID kIidShellDispatch = {0xD8F015C0, 0xC278, 0x11CE,
                               {0xA4, 0x9E, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const IID kIidPropertyStore = {0x886D8EEB, 0x8CF2, 0x4446,
                               {0x8D, 0x02, 0xCD, 0xBA, 0x1D, 0xBD, 0xCF, 0x99}};
// A property key is a format id plus a number within that format, here 5; the store finds the
// identity property by both together.
const PROPERTYKEY kAppUserModelId = {
    {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};

// Holds one COM reference and gives it back at scope end, so the early returns below need no
// cleanup. Do not copy one: the copy would share the pointer without an AddRef, and both
// destructors would release it.
template <class T>
struct TComPtr {
  T* p = nullptr;
  ~TComPtr() {
    if (p) p->Release();
  }
  // There is no null test here; callers check the result of the creating call first.
  T* operator->() const { return p; }
  // Lets a creating call fill the pointer in place. An old pointer is not released first, so use
  // it on an empty TComPtr.
  T** operator&() { return &p; }
  explicit operator bool() const { return p != nullptr; }
};

// A VARIANT holding a wide text, for the shell's folder and item names.
struct TTextVariant {
  VARIANT v;
  // The type tag is what makes VariantClear in the destructor free the string; with VT_EMPTY left
  // in place it would leak.
  explicit TTextVariant(const AnsiString& text) {
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(AnsiToWide(text).c_str());
  }
  ~TTextVariant() { VariantClear(&v); }
};

// The verbs of one item: the entries of its shell context menu, as the automation object's
// verb list shows them (separators included, with empty names). The list is built here
// because Wine's FolderItem.Verbs frees the item's id list before it asks the folder for
// the menu, and then reads the freed memory: a page fault whenever that block was reused.
class TWin32Verbs : public TShellVerbs {
 public:
  // Takes over both the menu reference and the popup handle; the caller must not free them
  // afterwards.
  TWin32Verbs(IContextMenu* menu, HMENU popup) : menu_(menu), popup_(popup) {}
  ~TWin32Verbs() override {
    DestroyMenu(popup_);
    menu_->Release();
  }
  int Count() override {
    // GetMenuItemCount gives -1 on failure, which becomes 0 so that a loop over the verbs simply
    // does not run.
    const int count = GetMenuItemCount(popup_);
    return count > 0 ? count : 0;
  }
  // Asks twice: with no buffer the call reports the length, then the second call fills a buffer of
  // that size. For "Open" the first call gives 4 and the buffer gets 5 characters.
  AnsiString Name(int index) override {
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    if (!GetMenuItemInfoW(popup_, static_cast<UINT>(index), TRUE, &info))
      throw Exception("Verb not found");
    if (info.cch == 0) return AnsiString();  // a separator
    std::wstring name(info.cch + 1, L'\0');
    info.dwTypeData = name.data();
    // On input cch counts the terminator too; left at 4, the name "Open" would come back cut to
    // "Ope".
    info.cch = static_cast<UINT>(name.size());
    if (!GetMenuItemInfoW(popup_, static_cast<UINT>(index), TRUE, &info))
      throw Exception("Verb name not read");
    // The buffer includes the terminator in its size; going through c_str() ends the text before
    // it.
    return WideToAnsi(name.c_str());
  }
  void DoIt(int index) override {
    const UINT id = GetMenuItemID(popup_, index);
    if (id == static_cast<UINT>(-1)) throw Exception("Verb not found");  // a submenu
    CMINVOKECOMMANDINFO invoke = {};
    invoke.cbSize = sizeof invoke;
    // InvokeCommand wants the offset from the first id given to QueryContextMenu, not the menu id
    // itself: the id FCIDM_SHVIEWFIRST + 3 is passed as 3. Both places must use the same base.
    invoke.lpVerb = MAKEINTRESOURCEA(id - FCIDM_SHVIEWFIRST);
    invoke.nShow = SW_SHOWNORMAL;
    if (FAILED(menu_->InvokeCommand(&invoke))) throw Exception("Verb refused");
  }

 private:
  IContextMenu* menu_;
  HMENU popup_;
};

// The context menu of the item at `path`; null when the shell offers none.
std::unique_ptr<TShellVerbs> ContextMenuVerbs(const wchar_t* path) {
  PIDLIST_ABSOLUTE pidl = nullptr;
  if (FAILED(SHParseDisplayName(path, nullptr, &pidl, 0, nullptr)) || !pidl) return nullptr;
  TComPtr<IShellFolder> parent;
  PCUITEMID_CHILD child = nullptr;
  // A raw pointer, because its reference passes to TWin32Verbs at the end; each failure after it
  // is filled has to release it by hand.
  IContextMenu* menu = nullptr;
  // `child` points into `pidl`: it is freed only once the folder has made the menu.
  if (SUCCEEDED(SHBindToParent(pidl, IID_IShellFolder, reinterpret_cast<void**>(&parent),
                               &child)) &&
      FAILED(parent->GetUIObjectOf(nullptr, 1, &child, IID_IContextMenu, nullptr,
                                   reinterpret_cast<void**>(&menu))))
    menu = nullptr;
  CoTaskMemFree(pidl);
  // Covers a failed bind as well as a refused menu, since the pointer is still null from its
  // initialisation when SHBindToParent fails.
  if (!menu) return nullptr;
  HMENU popup = CreatePopupMenu();
  if (!popup || FAILED(menu->QueryContextMenu(popup, 0, FCIDM_SHVIEWFIRST, FCIDM_SHVIEWLAST,
                                              CMF_NORMAL))) {
    if (popup) DestroyMenu(popup);
    menu->Release();
    return nullptr;
  }
  return std::make_unique<TWin32Verbs>(menu, popup);
}

// A missing module and a missing function both give null, so the caller has one pointer to test.
template <class F>
F Export(HMODULE module, const char* name) {
  return module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                : nullptr;
}

// Appends matches to `found` depth first, in the order the file system lists them. `dir` must end
// in a backslash because names are joined to it directly: "C:\Sys\" and "en-US" lead on to
// "C:\Sys\en-US\".
void FindBelow(const AnsiString& dir, const AnsiString& name, std::vector<AnsiString>& found) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "*").c_str(), &fd);
  // A folder that cannot be listed is passed over, and the search goes on in its siblings.
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    const AnsiString entry = fd.cFileName;
    // `continue` still reaches FindNextFileA in the loop condition. Without this test the search
    // would enter "." again and again.
    if (entry == "." || entry == "..") continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // Links are not followed: a link can lead back up or out of the system folder.
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        FindBelow(dir + entry + "\\", name, found);
    } else if (SameText(entry, name)) {
      found.push_back(dir + entry);
    }
  } while (FindNextFileA(h, &fd));
  FindClose(h);
}

class TWin32PinSystem : public TPinSystem {
 public:
  TWindowsVersion Version() override { return GetWindowsVersion(); }
  bool FileExists(const AnsiString& path) override {
    return !path.empty() && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  // S_FALSE, for COM already running on this thread, counts as success too; each success needs its
  // own DoneCom.
  bool InitCom() override { return SUCCEEDED(CoInitialize(nullptr)); }
  void DoneCom() override { CoUninitialize(); }

  // COM must be initialised on this thread first. A missing shell, folder or item gives null with
  // a status word in `failure`; once the item is found, a failure to get its verbs throws instead.
  // The returned list owns its own menu and does not need the shell objects released here.
  std::unique_ptr<TShellVerbs> OpenVerbs(const AnsiString& folder, const AnsiString& name,
                                         AnsiString& failure) override {
    TComPtr<IShellDispatch> shell;
    if (FAILED(CoCreateInstance(kClsidShell, nullptr, CLSCTX_INPROC_SERVER, kIidShellDispatch,
                                reinterpret_cast<void**>(&shell))) ||
        !shell) {
      failure = "SHELL";
      return nullptr;
    }
    TComPtr<Folder> dir;
    TTextVariant dirName(folder);
    // NameSpace can succeed and still give no folder, for example for a path that does not exist,
    // so the pointer is tested besides the result.
    if (FAILED(shell->NameSpace(dirName.v, &dir)) || !dir) {
      failure = "OLEFOLDER";
      return nullptr;
    }
    TComPtr<FolderItem> item;
    BSTR itemName = SysAllocString(AnsiToWide(name).c_str());
    const HRESULT hr = dir->ParseName(itemName, &item);
    SysFreeString(itemName);
    if (FAILED(hr) || !item) {
      failure = "OLEFOLDERITEM";
      return nullptr;
    }
    BSTR path = nullptr;
    if (FAILED(item->get_Path(&path)) || !path) throw Exception("Verbs not listed");
    std::unique_ptr<TShellVerbs> verbs = ContextMenuVerbs(path);
    // Freed before the check below, so the throw does not leak it.
    SysFreeString(path);
    if (!verbs) throw Exception("Verbs not listed");
    return verbs;
  }

  void MoveFile(const AnsiString& from, const AnsiString& to) override {
    ::MoveFileA(from.c_str(), to.c_str());  // the member is MoveFileA too (windows.h)
  }

  // Empty when the registry has no application data folder; otherwise the path ends in a
  // backslash, ready for a name to be added.
  AnsiString QuickLaunchFolder() override {
    std::string appData;
    DWORD error = 0;
    if (!RegistryReadString(HKEY_CURRENT_USER,
                            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                            "AppData", appData, error) ||
        appData.empty())
      return AnsiString();
    return IncludeTrailingPathDelimiter(appData) + "Microsoft\\Internet Explorer\\Quick Launch\\";
  }

  AnsiString SystemFolder() override {
    char dir[MAX_PATH] = {};
    GetSystemDirectoryA(dir, MAX_PATH);
    return IncludeTrailingPathDelimiter(dir);
  }

  // Adds the trailing delimiter that FindBelow relies on; the results are full paths below `root`.
  std::vector<AnsiString> FindFiles(const AnsiString& root, const AnsiString& name) override {
    std::vector<AnsiString> found;
    FindBelow(IncludeTrailingPathDelimiter(root), name, found);
    return found;
  }

  AnsiString LoadModuleString(const AnsiString& module, int id) override {
    // A language file is resources only: mapped as data, nothing of it runs.
    HMODULE h = LoadLibraryExA(module.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // A module that cannot be loaded looks the same to the caller as one without the text: both
    // give an empty string.
    if (!h) return AnsiString();
    char text[260] = {};
    // LoadStringA copies the text into the buffer, cut to 259 characters plus terminator if
    // longer, so it outlives FreeLibrary.
    const int n = LoadStringA(h, static_cast<UINT>(id), text, sizeof text);
    FreeLibrary(h);
    return n > 0 ? AnsiString(text, static_cast<size_t>(n)) : AnsiString();
  }

  // CompareStringA returns 0 on failure, which is not CSTR_EQUAL, so texts that cannot be compared
  // count as different.
  bool SameLocaleText(const AnsiString& a, const AnsiString& b) override {
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(),
                          static_cast<int>(a.size()), b.c_str(),
                          static_cast<int>(b.size())) == CSTR_EQUAL;
  }

  void SetShortcutAppUserModelID(const AnsiString& file, const AnsiString& id) override {
    if (!FileExists(file)) return;
    HMODULE ole = LoadSystemLibrary("ole32.dll"), shlwapi = LoadSystemLibrary("shlwapi.dll");
    using TClear = HRESULT(WINAPI*)(PROPVARIANT*);
    using TDup = HRESULT(WINAPI*)(LPCWSTR, LPWSTR*);
    auto clear = Export<TClear>(ole, "PropVariantClear");
    auto dup = Export<TDup>(shlwapi, "SHStrDupW");
    if (clear && dup) {
      // Any failure leaves the shortcut as it was: the identity only groups taskbar buttons.
      TComPtr<IShellLinkA> link;
      // These pointers live inside the block so that their references are gone before the
      // libraries are freed below.
      TComPtr<IPersistFile> persist;
      TComPtr<IPropertyStore> store;
      const std::wstring path = AnsiToWide(file);
      // Load comes before the property store is used: the link object must hold the existing
      // shortcut, or Save would write back one without its target.
      if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IShellLinkA, reinterpret_cast<void**>(&link))) &&
          SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) &&
          SUCCEEDED(persist->Load(path.c_str(), STGM_READWRITE)) &&
          SUCCEEDED(link->QueryInterface(kIidPropertyStore, reinterpret_cast<void**>(&store)))) {
        PROPVARIANT value;
        PropVariantInit(&value);
        value.vt = VT_LPWSTR;
        // SHStrDupW allocates with the COM task allocator, the one PropVariantClear frees from. If
        // it fails there is nothing to clear.
        if (SUCCEEDED(dup(AnsiToWide(id).c_str(), &value.pwszVal))) {
          // Commit changes the link object in memory; the file itself changes with the Save below.
          if (SUCCEEDED(store->SetValue(kAppUserModelId, value)) && SUCCEEDED(store->Commit())) {
            clear(&value);
            persist->Save(path.c_str(), TRUE);
          } else {
            clear(&value);
          }
        }
      }
    }
    if (shlwapi) FreeLibrary(shlwapi);
    if (ole) FreeLibrary(ole);
  }

  void Progress(const AnsiString& verb, int index, int count) override {
    ReportProgress(verb, index, count, 0);
    Application.ProcessMessages();
  }
};

}  // namespace

// Built at the first call and kept until the program ends. Callers share this one object and must
// not delete it.
TPinSystem* CreatePlatformPinSystem() {
  static TWin32PinSystem seam;
  return &seam;
}
