// The run time's handler for an exception that nothing catches, in place of libstdc++'s own.
//
// libstdc++'s default handler prints the type of the uncaught exception, demangled, to stderr
// and then aborts. Addons_install.exe is a GUI-subsystem program, which has no stderr: the text
// reached no one, yet the demangler it needs was about a tenth of the program. Defining the
// handler here keeps the library's one (and its demangler) out of the link; the end is the
// same std::abort. main() catches every std::exception, so this ends only a run that broke
// a noexcept promise or threw something else.
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
