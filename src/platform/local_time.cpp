/*
 * Converts between calendar fields and instants by shifting std::tm's bases: March 2024 is held
 * there as year 124, month 2.
 */
#include "platform/local_time.h"

#include "platform/local_time_os.h"

namespace bv {

LocalTime ToLocalTime(std::chrono::system_clock::time_point t) {
  const std::tm tm = LocalFields(t);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::chrono::system_clock::time_point FromLocalTime(const LocalTime& local) {
  std::tm tm{};
  tm.tm_year = local.year - 1900;
  tm.tm_mon = local.month - 1;
  tm.tm_mday = local.day;
  tm.tm_hour = local.hour;
  tm.tm_min = local.minute;
  tm.tm_sec = local.second;
  // The zero left by tm{} would assert standard time, shifting summer times.
  tm.tm_isdst = -1;
  return InstantOfLocalFields(tm);
}

}  // namespace bv
