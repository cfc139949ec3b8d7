// The settings actions and their list formats on any line: the lists keep their shapes, and
// the actions write nowhere but under the four known roots, each write of a type they name.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <tuple>

#include "backends/native/NativeEngine.h"
#include "backends/native/NativeLists.h"
#include "base/Classes.h"
#include "core/VariableManager.h"

namespace {

// Keeps the registry and INI files in maps, so the actions change nothing on the real machine, and
// aborts on a registry write that breaks the rules. The fuzzer reports such an abort as a finding.
class TFuzzHost : public TNativeHost {
 public:
  std::map<std::tuple<int, AnsiString, AnsiString>, std::pair<uint32_t, AnsiString>> Reg;
  std::map<std::tuple<AnsiString, AnsiString, AnsiString>, AnsiString> Ini;
  int Links = 0;
  bool DirectoryExists(const AnsiString&) override { return true; }
  bool RegReadValue(int root, const AnsiString& key, const AnsiString& name, uint32_t& type,
                    AnsiString& data) override {
    auto v = Reg.find({root, key, name});
    if (v == Reg.end()) return false;
    type = v->second.first;
    data = v->second.second;
    return true;
  }
  uint32_t RegWriteValue(int root, const AnsiString& key, const AnsiString& name, uint32_t type,
                         const AnsiString& data) override {
    if (root < 0 || root > 3) std::abort();
    if (type != kRegSz && type != kRegExpandSz && type != kRegDword && type != kRegBinary &&
        type != kRegMultiSz)
      std::abort();
    // Data is the raw bytes of the value, so a DWORD is 4 bytes long and not its decimal text.
    if (type == kRegDword && data.size() != 4) std::abort();
    // A multi-string ends in two NULs, one for the last item and one for the list. The length is
    // tested first because size() - 2 would wrap around for shorter data.
    if (type == kRegMultiSz && (data.size() < 2 || data.compare(data.size() - 2, 2, AnsiString(2, '\0')) != 0))
      std::abort();
    Reg[{root, key, name}] = {type, data};
    return 0;
  }
  uint32_t RegDeleteValue(int root, const AnsiString& key, const AnsiString& name) override {
    return Reg.erase({root, key, name}) ? 0 : 2;
  }
  // Fails on every odd call and succeeds on every even one, so both outcomes are met.
  bool CreateShellLink(const TShellLink&, AnsiString&) override { return ++Links % 2 == 0; }
  AnsiString IniRead(const AnsiString& f, const AnsiString& s, const AnsiString& k) override {
    auto v = Ini.find({f, s, k});
    return v == Ini.end() ? AnsiString() : v->second;
  }
  uint32_t IniWrite(const AnsiString& f, const AnsiString& s, const AnsiString& k,
                    const AnsiString& v) override {
    Ini[{f, s, k}] = v;
    return 0;
  }
  uint32_t IniDeleteKey(const AnsiString& f, const AnsiString& s, const AnsiString& k) override {
    Ini.erase({f, s, k});
    return 0;
  }
  uint64_t AddUndoEntry(const AnsiString&, const AnsiString&) override { return 1; }
  uint64_t AddUndoItems(const AnsiString&, const std::vector<AnsiString>&) override { return 1; }
  void DropUndoEntry(uint64_t) override {}
};

const char* const kActions[] = {"Write Registry", "Create Shortcut", "Create File Type",
                                "Set Environment", "Edit INI File"};
}  // namespace

// The first byte picks the action and the rest is its line: byte 7 gives 7 % 5 = 2, "Create File
// Type". Empty input has no such byte, hence the early return.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const AnsiString text(reinterpret_cast<const char*>(data) + 1, size - 1);

  // The double NUL must be there for any text, even an empty one.
  const AnsiString joined = JoinTildeList(text);
  if (joined.size() < 2 || joined.compare(joined.size() - 2, 2, AnsiString(2, '\0')) != 0)
    std::abort();
  std::vector<AnsiString> names, values;
  SplitNameValueLines(text, names, values);
  if (names.size() != values.size()) std::abort();
  for (const AnsiString& n : names)
    if (n.find_first_of("=\r\n") != AnsiString::npos) std::abort();

  // Variables outlive a single input, so they are cleared to make each run depend on its own
  // bytes. NATIVE_ERROR must be set before Execute, as the check on Result below relies on errors
  // being ignored.
  ClearVariables();
  SetVariable("NATIVE_ERROR", "IGNORE", "fuzz");
  TFuzzHost host;
  // Seeded state for the joins and list edits to meet.
  host.Reg[{1, "Environment", "P"}] = {kRegExpandSz, AnsiString("C:\\A", 4) + '\0'};
  // One item, "a", with its own NUL and the list's. The explicit length 3 is needed because a
  // plain C string would stop at the first NUL.
  host.Reg[{2, "K", "L"}] = {kRegMultiSz, AnsiString("a\0\0", 3)};
  host.Ini[{"C:\\a.ini", "S", "K"}] = "x, y";
  TNativeRun run(host, kActions[data[0] % 5], text, 1, 1000, {}, 0);
  run.Execute();
  if (run.Result != 1) std::abort();  // errors are ignored: every action completes
  return 0;
}
