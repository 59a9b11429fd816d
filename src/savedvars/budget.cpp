/*
 * Scales the memory and output limits with the source size, and words the errors that
 * OutputBudget::Failure picks by the state Charge left.
 */
#include "savedvars/budget.h"

#include <algorithm>
#include <string>

#include "base/str_cat.h"

namespace bv::savedvars {

size_t MemoryLimitFor(size_t sourceBytes) {
  // Saturates where the product would wrap to a small limit; a 40 MiB source gets 320 MiB, a 10
  // MiB one the floor.
  return std::max(kMemoryFloor, sourceBytes > SIZE_MAX / 8 ? SIZE_MAX : sourceBytes * 8);
}

size_t OutputLimitFor(size_t sourceBytes) {
  return std::max(kOutputFloor, sourceBytes > SIZE_MAX / 8 ? SIZE_MAX : sourceBytes * 8);
}

Error TooLargeToSend(std::string_view name, std::string_view global, size_t limit) {
  return Error::New(StrCat(
      {name, ": ", global, " is too large to send: more than ", std::to_string(limit), " bytes"}));
}

Error TimeLimitExceeded(std::string_view name) {
  return Error::New(StrCat({"evaluate ", name, ": time limit exceeded"}));
}

Error OutputBudget::Failure(std::string_view name, std::string_view global) const {
  switch (state_) {
    case State::kTooLarge:
      return TooLargeToSend(name, global, limit_);
    case State::kTimeLimit:
      return TimeLimitExceeded(name);
    case State::kWithin:
      break;
  }
  // Reached only while no charge has failed.
  return Error();
}

}  // namespace bv::savedvars
