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
  EXPECT_EQ(FormatStamp(987, 12, 31, 23, 59, 9), "0987/12/31 23:59:09");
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
  for (auto& th : threads) th.join();
  size_t lines = 0;
  for (size_t pos = 0; pos < all.size();) {
    size_t end = all.find('\n', pos);
    ASSERT_NE(end, std::string::npos);
    std::string line = all.substr(pos, end - pos);
    EXPECT_TRUE(line.size() == 13 && line.starts_with("T task ") && line.ends_with(" line"))
        << line;
    ++lines;
    pos = end + 1;
  }
  EXPECT_EQ(lines, 800u);
}

}  // namespace
}  // namespace bv
