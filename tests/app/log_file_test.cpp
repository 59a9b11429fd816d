#include "app/log_file.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "app/app_files.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

using testing::Slurp;
using testing::Spit;

TEST(OpenLogTest, RotatesAtStartAboveTheSizeAndBeforeALineWouldPassIt) {
  constexpr uintmax_t kLine = 26;  // "YYYY/MM/DD HH:MM:SS hello\n"
  struct Case {
    uintmax_t size;
    bool at_start, rotated;
  } cases[] = {
      {0, false, false},
      {kLogRotateSize - kLine, false, false},  // the line just fits
      {kLogRotateSize - kLine + 1, false, true},
      {kLogRotateSize, false, true},
      {kLogRotateSize + 1, true, true},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    const std::filesystem::path log = dir.path() / "companion.log";
    const std::filesystem::path old = dir.path() / "companion.log.old";
    Spit(log, std::string(c.size, 'x'));
    Spit(old, "older generation");

    OpenedLog opened = openLog(dir.path());
    EXPECT_EQ(opened.path, log);
    EXPECT_EQ(std::filesystem::file_size(old), c.at_start ? c.size : 16) << c.size;
    opened.log->Log("hello");
    std::string text = Slurp(log);
    if (c.rotated) {
      EXPECT_EQ(std::filesystem::file_size(old), c.size) << c.size;  // replaced the older one
      EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d hello\n)")))
          << text.substr(0, 100);
    } else {
      EXPECT_EQ(Slurp(old), "older generation") << c.size;
      EXPECT_EQ(text.size(), c.size + kLine) << c.size;  // appended after the old content
    }
  }
}

// The numbers of the "line NN" lines of a log file; a line of any other form
// fails the test.
std::vector<int> LineNumbers(const std::string& text) {
  static const std::regex kLine(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d line (\d\d)\n)");
  std::vector<int> numbers;
  std::smatch m;
  std::string rest = text;
  while (std::regex_search(rest, m, kLine, std::regex_constants::match_continuous)) {
    numbers.push_back(std::stoi(m[1]));
    rest = m.suffix();
  }
  EXPECT_EQ(rest, "") << "not a whole line";
  return numbers;
}

std::string LineText(int n) {
  std::string text = n < 10 ? "line 0" : "line ";
  text += std::to_string(n);
  return text;
}

TEST(OpenLogTest, RotatesWhileRunningKeepingTheLatestLines) {
  constexpr uintmax_t kSize = 200;  // seven lines of 28 bytes
  testing::TempDir dir;
  const std::filesystem::path log = dir.path() / "companion.log";
  const std::filesystem::path old = dir.path() / "companion.log.old";
  OpenedLog opened = openLog(dir.path(), kSize);
  for (int i = 0; i < 40; ++i) opened.log->Log(LineText(i));

  const std::string current_text = Slurp(log), old_text = Slurp(old);
  EXPECT_LE(current_text.size(), kSize);
  EXPECT_LE(old_text.size(), kSize);
  EXPECT_GT(old_text.size() + 28, kSize);  // the old generation was full
  std::vector<int> current = LineNumbers(current_text), older = LineNumbers(old_text);
  ASSERT_FALSE(current.empty());
  ASSERT_FALSE(older.empty());
  // The two generations hold an unbroken run of the latest lines.
  std::vector<int> both = older;
  both.insert(both.end(), current.begin(), current.end());
  for (size_t k = 0; k < both.size(); ++k) {
    EXPECT_EQ(both[k], 40 - static_cast<int>(both.size() - k)) << k;
  }
}

TEST(OpenLogTest, CountsWhatTheLogHeldAtStart) {
  testing::TempDir dir;
  const std::filesystem::path log = dir.path() / "companion.log";
  const std::string earlier(150, 'x');
  Spit(log, earlier);
  OpenedLog opened = openLog(dir.path(), 200);
  opened.log->Log(LineText(0));  // 178 bytes: still fits
  opened.log->Log(LineText(1));  // 206 bytes would not
  const std::string old_text = Slurp(dir.path() / "companion.log.old");
  ASSERT_TRUE(old_text.starts_with(earlier)) << old_text;
  EXPECT_EQ(LineNumbers(old_text.substr(earlier.size())), std::vector<int>{0});
  EXPECT_EQ(LineNumbers(Slurp(log)), std::vector<int>{1});
}

TEST(OpenLogTest, FailedRotationKeepsAppending) {
  testing::TempDir dir;
  // A folder that holds a file cannot be replaced by the log.
  std::filesystem::create_directories(dir.path() / "companion.log.old");
  Spit(dir.path() / "companion.log.old" / "keep", "x");
  OpenedLog opened = openLog(dir.path(), 100);
  for (int i = 0; i < 20; ++i) opened.log->Log(LineText(i));
  std::vector<int> want(20);
  for (int i = 0; i < 20; ++i) want[i] = i;
  EXPECT_EQ(LineNumbers(Slurp(opened.path)), want);
  EXPECT_EQ(Slurp(dir.path() / "companion.log.old" / "keep"), "x");
}

TEST(OpenLogTest, UnopenableLogDiscardsButKeepsThePath) {
  testing::TempDir dir;
  // A folder where the file should be: it cannot be opened for writing.
  std::filesystem::create_directory(dir.path() / "companion.log");
  OpenedLog opened = openLog(dir.path());
  ASSERT_NE(opened.log, nullptr);
  opened.log->Log("dropped");
  EXPECT_EQ(opened.path, dir.path() / "companion.log");
  EXPECT_TRUE(std::filesystem::is_directory(opened.path));
}

}  // namespace
}  // namespace bv
