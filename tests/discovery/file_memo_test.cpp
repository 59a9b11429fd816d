// Discovery's files are read again only when they change.
#include "discovery/file_memo.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>

#include "support/file_helpers.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

namespace fs = std::filesystem;
using testing::WriteAll;

// Each step changes one thing about the file and then checks both the answer and the running count
// of reads, so the steps depend on their order.
TEST(FileMemoTest, ReadsAgainOnlyWhenSizeOrTimeChanged) {
  testing::TempDir tmp;
  fs::path file = tmp.path() / "system.reg";
  int reads = 0;
  // Runs only when the memo takes in the file's text, so reads tells a fresh read from a kept
  // answer.
  auto upper = [&](const std::string& text) {
    ++reads;
    std::string out = text;
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
  };
  FileMemo<std::string> memo;
  const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(1);
  auto write = [&](const std::string& text, fs::file_time_type when) {
    WriteAll(file, text);
    // Writing the text moves the file's time to now, so the time has to be set after it.
    fs::last_write_time(file, when);
  };

  write("abc", stamp);
  EXPECT_EQ(memo.Get(file, 100, upper), "ABC");
  EXPECT_EQ(memo.Get(file, 100, upper), "ABC");
  EXPECT_EQ(reads, 1);

  write("abcd", stamp);  // another size, same time
  EXPECT_EQ(memo.Get(file, 100, upper), "ABCD");
  write("wxyz", stamp + std::chrono::seconds(1));  // same size, another time
  EXPECT_EQ(memo.Get(file, 100, upper), "WXYZ");
  EXPECT_EQ(reads, 3);

  write("too long", stamp);  // over the limit: nothing, and nothing read
  EXPECT_EQ(memo.Get(file, 4, upper), std::nullopt);
  fs::remove(file);
  EXPECT_EQ(memo.Get(file, 100, upper), std::nullopt);
  // A folder under the file's name gives nothing, just as a missing file does, and the count stays
  // at 3.
  fs::create_directory(file);
  EXPECT_EQ(memo.Get(file, 100, upper), std::nullopt);
  EXPECT_EQ(reads, 3);
}

}  // namespace
}  // namespace bv
