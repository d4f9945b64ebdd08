/*
 * Prints an exception that escaped a model call on stderr; a null what prints as unknown.
 */
#include "qt/ModelCall.h"

#include <cstdio>

namespace qt {

void ReportEscapedException(const char* what) noexcept {
    std::fprintf(stderr, "brioprog: operation ended by an unexpected error: %s\n",
                 what ? what : "unknown exception");
}

}  // namespace qt
