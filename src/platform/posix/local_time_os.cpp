/*
 * Converts between instants and local calendar fields, at whole-second precision; mktime also
 * normalises the caller's fields in place, turning 32 January into 1 February.
 */
#include "platform/local_time_os.h"

namespace bv {

std::tm LocalFields(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&secs, &tm);
  return tm;
}

std::chrono::system_clock::time_point InstantOfLocalFields(std::tm& fields) {
  return std::chrono::system_clock::from_time_t(std::mktime(&fields));
}

}  // namespace bv
