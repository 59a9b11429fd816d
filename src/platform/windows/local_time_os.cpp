/*
 * Converts between clock instants and local calendar fields in whole seconds, using the C
 * runtime's 64-bit time functions.
 */
#include "platform/local_time_os.h"

namespace bv {

std::tm LocalFields(std::chrono::system_clock::time_point t) {
  const __time64_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  _localtime64_s(&tm, &secs);
  return tm;
}

std::chrono::system_clock::time_point InstantOfLocalFields(std::tm& fields) {
  return std::chrono::system_clock::from_time_t(_mktime64(&fields));
}

}  // namespace bv
