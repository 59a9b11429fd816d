// Local calendar time on this system: an instant read back from its fields,
// fields out of range carried over as mktime does, instants past 2038.
#include "platform/local_time.h"

#include <gtest/gtest.h>

namespace bv {
namespace {

using namespace std::chrono;

TEST(LocalTimeTest, TheFieldsGiveTheInstantBack) {
  // Midday: never in a daylight-saving change.
  const sys_seconds instants[] = {sys_days{2024y / February / 29} + 12h + 5min + 7s,
                                  sys_days{2001y / January / 1} + 12h,
                                  sys_days{2040y / July / 1} + 12h};
  for (sys_seconds t : instants) {
    EXPECT_EQ(FromLocalTime(ToLocalTime(t)), t) << t.time_since_epoch().count();
  }
}

TEST(LocalTimeTest, FieldsOutOfRangeCarryOver) {
  struct Case {
    LocalTime in;
    int year, month, day;
  } cases[] = {
      {{2024, 3, 0, 12, 0, 0}, 2024, 2, 29},    // day 0: the last of the month before
      {{2023, 13, 1, 12, 0, 0}, 2024, 1, 1},    // month 13: January of the next year
      {{2024, 1, -30, 12, 0, 0}, 2023, 12, 1},  // days back across a year
  };
  for (const Case& c : cases) {
    const LocalTime got = ToLocalTime(FromLocalTime(c.in));
    EXPECT_EQ(got.year, c.year);
    EXPECT_EQ(got.month, c.month);
    EXPECT_EQ(got.day, c.day);
    EXPECT_EQ(got.hour, 12);
  }
}

}  // namespace
}  // namespace bv
