// What the C++ runtime throws for its own failures (a vector grown past its limit, a number that
// does not parse, a thread or lock the system refuses). The library's versions build
// std::logic_error, std::runtime_error and std::system_error, whose messages pull in a second,
// copy-on-write string implementation and the error categories: some 55 KB in every binary.
// Linked straight into setup.exe and zim.lib (not through an archive), these definitions take
// the place of the library's. They throw one small exception type with the same message; the
// engine's handlers take std::exception or anything, so none of them sees a difference.
// bad_alloc and the bad_* casts keep the library's own types.
#include <bits/functexcept.h>

#include <exception>
#include <new>
#include <typeinfo>

namespace {

class RuntimeFailure : public std::exception {
 public:
  explicit RuntimeFailure(const char* what) : what_(what ? what : "runtime failure") {}
  const char* what() const noexcept override { return what_; }

 private:
  const char* what_;  // the library passes string literals
};

[[noreturn]] void Fail(const char* what) { throw RuntimeFailure(what); }

}  // namespace

namespace std {
void __throw_bad_exception() { throw bad_exception(); }
void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
void __throw_bad_cast() { throw bad_cast(); }
void __throw_bad_typeid() { throw bad_typeid(); }
void __throw_logic_error(const char* s) { Fail(s); }
void __throw_domain_error(const char* s) { Fail(s); }
void __throw_invalid_argument(const char* s) { Fail(s); }
void __throw_length_error(const char* s) { Fail(s); }
void __throw_out_of_range(const char* s) { Fail(s); }
void __throw_out_of_range_fmt(const char* s, ...) { Fail(s); }  // the format, unformatted
void __throw_runtime_error(const char* s) { Fail(s); }
void __throw_range_error(const char* s) { Fail(s); }
void __throw_overflow_error(const char* s) { Fail(s); }
void __throw_underflow_error(const char* s) { Fail(s); }
void __throw_system_error(int) { Fail("system error"); }
}  // namespace std
