#pragma once
// The system's error numbers in Czech words. The C library words them in the language of
// the installed locale, which on many machines is English only; the program's messages are
// Czech, so it words the errors a user meets itself, the same in the window and on the
// command line.

#include <string>

namespace core {

// Czech words for an errno value ("je to složka"); an uncommon one as its number.
std::string SystemErrorText(int err);

}  // namespace core
