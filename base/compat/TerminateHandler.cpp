// The C++ runtime's default terminate handler. The library's own one prints the demangled type
// of the exception to stderr, which a GUI program does not have, and it drags the whole
// demangler (some 45 KB) into every binary. Linked straight into setup.exe and zim.lib (not
// through an archive), this definition takes the place of the library's; it ends the process
// the same way, without the text. std::set_terminate still replaces it.
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
