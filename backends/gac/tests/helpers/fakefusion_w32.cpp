// A stand-in Fusion.dll for the assembly-cache tests: CreateAssemblyCache hands out a cache that
// appends one line per call to the file named by FAKE_FUSION_LOG and answers with the HRESULT in
// FAKE_FUSION_HR (default 0) and the disposition in FAKE_FUSION_DISPOSITION (default 1).
#include <windows.h>
#include <fusion.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Text goes through the process ANSI code page, and a null pointer gives "(null)", so Record lines
// can be built from optional arguments without a check at the caller.
std::string Narrow(LPCWSTR text) {
  if (!text) return "(null)";
  char buffer[2048] = {0};
  // One byte less than the buffer is offered, so the last byte keeps its zero and the returned
  // text is terminated.
  WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, sizeof buffer - 1, nullptr, nullptr);
  return buffer;
}

unsigned long EnvNumber(const char* name, unsigned long fallback) {
  char buffer[64] = {0};
  // GetEnvironmentVariableA answers 0 both for an unset and for an empty variable, so either one
  // selects the fallback.
  if (!GetEnvironmentVariableA(name, buffer, sizeof buffer)) return fallback;
  // Base 0 lets a test write the number in decimal or hex: "0x80070005" is read as hex and fits
  // the 32 bits of an unsigned long, ready for the HRESULT cast.
  return std::strtoul(buffer, nullptr, 0);
}

void Record(const std::string& line) {
  char path[MAX_PATH] = {0};
  // Without a log path the call goes unrecorded and the fake still answers.
  if (!GetEnvironmentVariableA("FAKE_FUSION_LOG", path, sizeof path)) return;
  // Opened and closed per line, so a test can read the log while the DLL is still loaded; binary
  // mode keeps the line end a single \n.
  if (FILE* f = std::fopen(path, "ab")) {
    std::fputs((line + "\n").c_str(), f);
    std::fclose(f);
  }
}

// Joins size, flags, scheme GUID, identifier and data with commas, in that order. No reference at
// all gives "none", while a reference with a null identifier shows "(null)" in that place.
std::string Reference(LPCFUSION_INSTALL_REFERENCE ref) {
  if (!ref) return "none";
  WCHAR scheme[64] = {0};
  StringFromGUID2(ref->guidScheme, scheme, 64);
  return std::to_string(ref->cbSize) + "," + std::to_string(ref->dwFlags) + "," + Narrow(scheme) +
         "," + Narrow(ref->szIdentifier) + "," + Narrow(ref->szNonCannonicalData);
}

class FakeCache final : public IAssemblyCache {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is copied first because refs_ is gone once the object has deleted itself. The
    // "release" line appears just at the last reference, which lets a test prove that the cache
    // was let go.
    const ULONG left = --refs_;
    if (left == 0) {
      Record("release");
      delete this;
    }
    return left;
  }
  HRESULT STDMETHODCALLTYPE UninstallAssembly(DWORD flags, LPCWSTR name,
                                              LPCFUSION_INSTALL_REFERENCE ref,
                                              ULONG* disposition) override {
    Record("uninstall flags=" + std::to_string(flags) + " name=" + Narrow(name) +
           " ref=" + Reference(ref) + " disposition=" + (disposition ? "asked" : "none"));
    // Written whatever HRESULT follows, so a test can pair a failure code with a disposition.
    if (disposition) *disposition = EnvNumber("FAKE_FUSION_DISPOSITION", 1);
    return static_cast<HRESULT>(EnvNumber("FAKE_FUSION_HR", 0));
  }
  HRESULT STDMETHODCALLTYPE QueryAssemblyInfo(DWORD, LPCWSTR, ASSEMBLY_INFO*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateAssemblyCacheItem(DWORD, PVOID, IAssemblyCacheItem**,
                                                    LPCWSTR) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateAssemblyScavenger(IUnknown**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE InstallAssembly(DWORD flags, LPCWSTR path,
                                            LPCFUSION_INSTALL_REFERENCE ref) override {
    Record("install flags=" + std::to_string(flags) + " path=" + Narrow(path) +
           " ref=" + Reference(ref));
    return static_cast<HRESULT>(EnvNumber("FAKE_FUSION_HR", 0));
  }

 private:
  // Starts at 1 for the reference that CreateAssemblyCache hands to its caller; one Release
  // without a further AddRef therefore ends the object.
  ULONG refs_ = 1;
};

}  // namespace

extern "C" __declspec(dllexport) HRESULT WINAPI CreateAssemblyCache(IAssemblyCache** out,
                                                                    DWORD reserved) {
  // Creation succeeds whatever FAKE_FUSION_HR says; that variable steers install and uninstall.
  Record("create reserved=" + std::to_string(reserved));
  *out = new FakeCache;
  return S_OK;
}
