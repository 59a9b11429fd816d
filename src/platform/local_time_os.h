// What the local-time conversions (platform/local_time.cpp) ask of the C
// library, whose calls for it differ by system: one source per OS.
#pragma once

#include <chrono>
#include <ctime>

namespace bv {

// The local calendar fields of an instant.
std::tm LocalFields(std::chrono::system_clock::time_point t);

// The instant of local calendar fields, as mktime reads them (fields out of
// range carry over; tm_isdst -1 lets the time zone decide).
std::chrono::system_clock::time_point InstantOfLocalFields(std::tm& fields);

}  // namespace bv
