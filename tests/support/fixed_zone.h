// Local time in a fixed zone, for tests that must not depend on the
// machine's own.
#pragma once

#include <chrono>

#include "platform/local_time.h"

namespace bv::testing {

// The local time of t in a zone `offset` ahead of UTC.
inline LocalTime InZone(std::chrono::system_clock::time_point t, std::chrono::hours offset) {
  using namespace std::chrono;
  const sys_seconds s = floor<seconds>(t) + offset;
  const sys_days d = floor<days>(s);
  const year_month_day ymd{d};
  const hh_mm_ss hms{s - d};
  return {static_cast<int>(ymd.year()),
          static_cast<int>(unsigned(ymd.month())),
          static_cast<int>(unsigned(ymd.day())),
          static_cast<int>(hms.hours().count()),
          static_cast<int>(hms.minutes().count()),
          static_cast<int>(hms.seconds().count())};
}

}  // namespace bv::testing
