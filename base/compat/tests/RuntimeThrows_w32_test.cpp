// The shipped binaries replace the C++ runtime's own throws (base/compat/RuntimeThrows.cpp);
// this program links the same object. The engine's handlers catch std::exception: every failure
// the library raises must still arrive there, with its message. No test framework: the one in
// use brings the library's error categories, and with them the versions replaced here.
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace {

int g_failures = 0;

void Check(bool ok, const char* name, const char* detail) {
  if (!ok) {
    std::printf("FAILED %s: %s\n", name, detail);
    g_failures++;
  }
}

void ExpectStdException(const char* name, const std::function<void()>& fail,
                        const char* inMessage) {
  try {
    fail();
    Check(false, name, "no exception");
  } catch (const std::bad_alloc&) {
    Check(false, name, "std::bad_alloc");
  } catch (const std::exception& e) {
    Check(std::strstr(e.what(), inMessage) != nullptr, name, e.what());
  } catch (...) {
    Check(false, name, "not a std::exception");
  }
}

}  // namespace

int main() {
  std::vector<int> v(3);
  std::string s = "abc";
  // The replacement keeps the library's format unformatted: proof that it is the one linked.
  ExpectStdException("vector::at", [&] { (void)v.at(5); }, "%zu");
  ExpectStdException("string::substr", [&] { (void)s.substr(9); }, "__pos");
  ExpectStdException("stoul", [] { (void)std::stoul("not a number"); }, "stoul");
  ExpectStdException("reserve", [&] { v.reserve(v.max_size() + 1); }, "vector::reserve");
  ExpectStdException("empty function", [] { std::function<void()> f; f(); }, "");
  // Allocation failures keep their own type.
  bool badAlloc = false;
  try {
    std::vector<char> big;
    big.reserve(big.max_size());  // more than a 32-bit process can have
  } catch (const std::bad_alloc&) {
    badAlloc = true;
  } catch (...) {
  }
  Check(badAlloc, "allocation", "not std::bad_alloc");
  std::printf("%s\n", g_failures ? "FAILED" : "ok");
  return g_failures ? 1 : 0;
}
