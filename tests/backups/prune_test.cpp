/*
 * Checks which backups PruneBackups picks for deletion, given a list, a fixed present moment, a
 * local time zone and a policy. Nothing touches a disk: each test builds Backup values in memory,
 * passes them through deleted(), and compares the resulting set of names with the expected one.
 * Because results are compared as sets, the tests pin down what goes but not in which order it is
 * reported. The fixed moment and zone make the day boundaries the same on every run.
 */
#include "backups/prune.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "base/str_cat.h"

#include "support/fixed_zone.h"

namespace bv {
namespace {

using namespace std::chrono;
using TimePoint = system_clock::time_point;

// A local time zone two hours ahead of UTC: 23:30 UTC is already tomorrow.
LocalTime plusTwo(system_clock::time_point t) { return testing::InZone(t, hours(2)); }

// 2026-06-15 12:00 UTC (14:00 local).
const TimePoint kNow = sys_days{2026y / 6 / 15} + hours(12);

// One backup as the tests write it. Names must differ within a list, since results are told apart
// by name alone, and size is what counts towards CapBytes.
struct Backup {
  std::string account;
  TimePoint time;
  uint64_t size;
  std::string name;
};

// The names of the backups PruneBackups deletes.
std::set<std::string> deleted(const std::vector<Backup>& backups, const PrunePolicy& policy) {
  std::vector<PruneItem> items;
  // Items go in the same order as backups, because PruneBackups answers with indexes that are then
  // used on backups. PruneItem takes the name before the size, the reverse of Backup.
  for (const Backup& b : backups) items.push_back({b.account, b.time, b.name, b.size});
  std::set<std::string> out;
  for (size_t i : PruneBackups(items, kNow, plusTwo, policy)) out.insert(backups[i].name);
  return out;
}

// Three backups a day (at 10:00, 09:00 and 08:00 UTC) for the last 20 days,
// named "d<days ago>-<0 for the day's newest>".
std::vector<Backup> threeADay(const std::string& account, uint64_t size) {
  std::vector<Backup> out;
  for (int day = 0; day < 20; ++day) {
    for (int k = 0; k < 3; ++k) {
      // 10:00, 09:00 and 08:00 UTC are 12:00, 11:00 and 10:00 local, so the three always share a
      // local day. The account prefix keeps names apart when two accounts' lists are joined.
      out.push_back({account, kNow - days(day) - hours(2 + k), size,
                     StrCat({account, "d", std::to_string(day), "-", std::to_string(k)})});
    }
  }
  return out;
}

std::set<std::string> allNames(const std::vector<Backup>& backups) {
  std::set<std::string> out;
  for (const Backup& b : backups) out.insert(b.name);
  return out;
}

// Takes all by value, so the caller's set stays whole. A name in keep that all lacks is ignored.
std::set<std::string> minus(std::set<std::string> all, const std::set<std::string>& keep) {
  for (const std::string& k : keep) all.erase(k);
  return all;
}

TEST(PruneTest, TenNewestAndTheNewestOfEachOfFourteenDays) {
  std::vector<Backup> backups = threeADay("", 1000);
  // The ten newest are days 0 to 2 whole and day 3's newest; the days' newest
  // go on to day 13.
  const std::set<std::string> keep = {"d0-0", "d0-1", "d0-2",  "d1-0",  "d1-1",  "d1-2", "d2-0",
                                      "d2-1", "d2-2", "d3-0",  "d4-0",  "d5-0",  "d6-0", "d7-0",
                                      "d8-0", "d9-0", "d10-0", "d11-0", "d12-0", "d13-0"};
  // Of 60 backups 20 stay: ten as the newest, and d4-0 to d13-0 as the newest of their days. Days
  // 0 to 3 add none, as their newest are already among the ten.
  EXPECT_EQ(deleted(backups, PrunePolicy()), minus(allNames(backups), keep));
}

TEST(PruneTest, PolicyTable) {
  // A UTC time counted from the day of kNow. Negative arguments work: at(-2, 1) is two days ahead,
  // and at(0, 11, -10) is 10:50.
  auto at = [](int daysAgo, int hour, int minute = 0) {
    return sys_days{2026y / 6 / 15} - days(daysAgo) + hours(hour) + minutes(minute);
  };
  struct Case {
    const char* what;
    std::vector<Backup> backups;
    PrunePolicy policy;
    // The names expected to be deleted; any backup not listed here must stay.
    std::set<std::string> gone;
  } cases[] = {
      {"nothing to do", {}, {}, {}},
      {"one old backup stays: it is the account's newest",
       {{"a", at(400, 0), 10, "old"}},
       {.KeepNewest = 0, .KeepDays = 14, .CapBytes = 1},
       {}},
      {"twelve of today: the two oldest go",
       [&] {
         std::vector<Backup> v;
         // One minute apart going back from 11:00, so t0 is the newest and t11, at 10:49, the
         // oldest.
         for (int i = 0; i < 12; ++i)
           v.push_back({"a", at(0, 11, -i), 1, StrCat({"t", std::to_string(i)})});
         return v;
       }(),
       {},
       {"t10", "t11"}},
      {"days are local days: 23:30 UTC fourteen days ago is local day 13",
       {{"a", at(0, 11), 1, "now"},
        {"a", at(14, 23, 30), 1, "late"},
        {"a", at(14, 21, 30), 1, "early"}},
       {.KeepNewest = 1, .KeepDays = 14, .CapBytes = 1000},
       {"early"}},
      {"the newest of a day only",
       {{"a", at(0, 11), 1, "now"}, {"a", at(3, 9), 1, "d3-new"}, {"a", at(3, 8), 1, "d3-old"}},
       {.KeepNewest = 1, .KeepDays = 14, .CapBytes = 1000},
       {"d3-old"}},
      {"a backup dated in the future counts as today's",
       {{"a", at(-2, 1), 1, "future"}, {"a", at(0, 11), 1, "today"}},
       {.KeepNewest = 1, .KeepDays = 14, .CapBytes = 1000},
       {"today"}},
      {"accounts are pruned apart",
       {{"a", at(0, 11), 1, "a1"},
        {"a", at(0, 10), 1, "a2"},
        {"b", at(0, 9), 1, "b1"},
        {"b", at(0, 8), 1, "b2"}},
       {.KeepNewest = 1, .KeepDays = 0, .CapBytes = 1000},
       {"a2", "b2"}},
      {"over the cap the oldest go first, across accounts, never an account's newest",
       {{"a", at(0, 11), 100, "a1"},
        {"a", at(0, 10), 100, "a2"},
        {"a", at(0, 9), 100, "a3"},
        {"b", at(10, 8), 500, "b1"}},
       {.KeepNewest = 10, .KeepDays = 14, .CapBytes = 600},
       {"a3", "a2"}},
      {"a cap below the newest backups keeps only them",
       {{"a", at(0, 11), 100, "a1"},
        {"a", at(0, 10), 100, "a2"},
        {"b", at(1, 8), 100, "b1"},
        {"b", at(2, 8), 100, "b2"}},
       {.KeepNewest = 10, .KeepDays = 14, .CapBytes = 1},
       {"a2", "b2"}},
      {"exactly at the cap nothing goes",
       {{"a", at(0, 11), 100, "a1"}, {"a", at(0, 10), 100, "a2"}},
       {.KeepNewest = 10, .KeepDays = 14, .CapBytes = 200},
       {}},
      {"the same time: the greater name is the newer",
       {{"a", at(0, 11), 1, "x-b"}, {"a", at(0, 11), 1, "x-a"}},
       {.KeepNewest = 1, .KeepDays = 0, .CapBytes = 1000},
       {"x-a"}},
  };
  // EXPECT_EQ does not stop the loop, so one run reports every failing case, each by its what.
  for (const Case& c : cases) EXPECT_EQ(deleted(c.backups, c.policy), c.gone) << c.what;
}

// The cap applies after the policy: what the policy drops never counts.
TEST(PruneTest, CapCountsOnlyWhatThePolicyKeeps) {
  std::vector<Backup> a = threeADay("a", 10);  // 20 kept: 200 bytes
  std::vector<Backup> b = threeADay("b", 10);
  std::vector<Backup> both = a;
  both.insert(both.end(), b.begin(), b.end());
  std::set<std::string> policyOnly = deleted(both, PrunePolicy());
  // All 120 backups come to 1200 bytes, but the 40 the policy keeps are exactly 400. Counting the
  // dropped ones too would delete more than policyOnly.
  EXPECT_EQ(deleted(both, {.CapBytes = 400}), policyOnly);
  // Ten bytes under: the oldest kept of both accounts (their day 13s are at
  // the same time; a's name is smaller, so it is the older).
  std::set<std::string> want = policyOnly;
  want.insert("ad13-0");
  EXPECT_EQ(deleted(both, {.CapBytes = 390}), want);
}

}  // namespace
}  // namespace bv
