// Running a program for its answer on standard output, bounded in time.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/error.h"

namespace bv {

struct Ran {
  int exitCode = -1;  // -1: ended by a signal
  std::string out;
};

// Runs program with args (no shell; standard input and error /dev/null,
// plain signals) and reads its standard output; killed, and an
// error, once limit has passed.
[[nodiscard]] Result<Ran> RunAndRead(const std::string& program,
                                     const std::vector<std::string>& args,
                                     std::chrono::seconds limit);

}  // namespace bv
