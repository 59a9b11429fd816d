// OS errors become Error here, once, keeping the system's text.
#pragma once

#include <string>
#include <system_error>

#include "base/error.h"

namespace bv {

// "context: <the system's text for errnum>".
inline Error PosixError(const std::string& context, int errnum) {
  return Error::New(context + ": " + std::generic_category().message(errnum));
}

}  // namespace bv
