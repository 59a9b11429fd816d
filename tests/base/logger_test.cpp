/*
 * Each message must reach the sink as one stamped line of bounded length. Both the sink and the
 * source of the stamp are callables given to the Logger, so the tests collect lines in memory and
 * fix the time. The last test logs from several threads at once.
 */
#include "base/logger.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace bv {
namespace {

TEST(LoggerTest, LineFormat) {
  std::vector<std::string> lines;
  Logger log([&](std::string_view l) { lines.emplace_back(l); },
             [] { return FormatStamp(2026, 1, 2, 3, 4, 5); });
  log.Log("synced a");
  log.Log("two lines\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "2026/01/02 03:04:05 synced a\n");
  EXPECT_EQ(lines[1], "2026/01/02 03:04:05 two lines\n");
  // The year is padded to four digits, the other fields to two.
  EXPECT_EQ(FormatStamp(987, 12, 31, 23, 59, 9), "0987/12/31 23:59:09");
}

TEST(LoggerTest, EveryMessageIsOneBoundedLine) {
  std::vector<std::string> lines;
  Logger log([&](std::string_view l) { lines.emplace_back(l); },
             [] { return FormatStamp(2026, 1, 2, 3, 4, 5); });
  const std::string stamp = "2026/01/02 03:04:05 ";
  // The stamp and the final newline count towards the limit.
  const size_t room = kLogLineLimit - stamp.size() - 1;  // for the message
  struct Case {
    std::string message, want;
  } cases[] = {
      // A newline inside cannot forge a second line; only one final one is
      // taken as the end of the line.
      {"bad key x\n2026/01/01 00:00:00 paired\n", R"(bad key x\n2026/01/01 00:00:00 paired)"},
      {"a\n\n", R"(a\n)"},
      {"\x1b[2Jtab\there\r", R"(\x1b[2Jtab\there\r)"},
      {std::string(room, 'x'), std::string(room, 'x')},
      {std::string(room + 1, 'x'), std::string(room - 3, 'x') + "…"},
      {std::string(1 << 20, 'y') + "\n", std::string(room - 3, 'y') + "…"},
  };
  // A message of room + 1 bytes is cut to room - 3, because the ellipsis takes three bytes in
  // UTF-8; the line then fills the limit exactly.
  for (const Case& c : cases) {
    lines.clear();
    log.Log(c.message);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], stamp + c.want + "\n") << c.want.substr(0, 40);
    EXPECT_LE(lines[0].size(), kLogLineLimit);
  }
  // A cut never falls inside a character (here a byte count would).
  lines.clear();
  std::string accents = "a";
  for (int i = 0; i < 3000; ++i) accents += "\u00e9";
  log.Log(accents);
  ASSERT_EQ(lines.size(), 1u);
  // After the single-byte "a", whole two-byte characters always end at an odd length, while the
  // space beside the ellipsis is even. One byte therefore stays unused.
  EXPECT_EQ(lines[0].size(), kLogLineLimit - 1);
  EXPECT_TRUE(lines[0].ends_with("\u00e9…\n")) << lines[0].substr(lines[0].size() - 10);
}

TEST(LoggerTest, ConcurrentLinesStayWhole) {
  std::string all;  // the sink is only ever entered by one caller at a time
  Logger log([&](std::string_view l) { all += l; }, [] { return std::string("T"); });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) log.Log("task " + std::to_string(t) + " line");
    });
  }
  // The lines may be read only after all writers have finished, since the sink appends to the
  // string on their threads.
  for (auto& th : threads) th.join();
  size_t lines = 0;
  for (size_t pos = 0; pos < all.size();) {
    size_t end = all.find('\n', pos);
    ASSERT_NE(end, std::string::npos);
    std::string line = all.substr(pos, end - pos);
    // "T task " is 7 bytes, the digit 1 and " line" 5, which makes 13; interleaved writes would
    // break the length or the ends.
    EXPECT_TRUE(line.size() == 13 && line.starts_with("T task ") && line.ends_with(" line"))
        << line;
    ++lines;
    pos = end + 1;
  }
  // 4 threads with 200 messages each.
  EXPECT_EQ(lines, 800u);
}

}  // namespace
}  // namespace bv
