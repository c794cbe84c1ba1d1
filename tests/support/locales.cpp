#include "support/locales.h"

#include <cstdlib>

// With LOCPATH set, glibc's newlocale loses the list of directories that it searched, a few dozen
// bytes each time that a locale is made. That is the C library's leak, not the module's, so the
// leak checker of a program that calls UseBuiltLocales passes over it.
extern "C" [[gnu::visibility("default")]] const char* __lsan_default_suppressions() {  // NOLINT
  return "leak:__argz_add_sep\n";
}

namespace brask::tovak {

void UseBuiltLocales() { ::setenv("LOCPATH", TOVAK_TEST_LOCALES, 1); }

}  // namespace brask::tovak
