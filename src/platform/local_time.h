// Calendar fields of an instant in the user's local time zone.
#pragma once

#include <chrono>

namespace bv {

struct LocalTime {
  int year = 0, month = 0, day = 0;  // month 1-12
  int hour = 0, minute = 0, second = 0;
};

LocalTime ToLocalTime(std::chrono::system_clock::time_point t);

// The instant of the given local calendar time (fields may be out of range:
// day 0 is the last day of the previous month, and so on).
std::chrono::system_clock::time_point FromLocalTime(const LocalTime& local);

}  // namespace bv
