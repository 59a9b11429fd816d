#include "app/log_file.h"

#include <gtest/gtest.h>

#include <regex>

#include "app/app_files.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

using testing::Slurp;
using testing::Spit;

TEST(OpenLogTest, RotatesOnlyAboveOneMebibyte) {
  struct Case {
    uintmax_t size;
    bool rotated;
  } cases[] = {{0, false}, {kLogRotateSize, false}, {kLogRotateSize + 1, true}};
  for (const Case& c : cases) {
    testing::TempDir dir;
    const std::filesystem::path log = dir.path() / "companion.log";
    const std::filesystem::path old = dir.path() / "companion.log.old";
    Spit(log, std::string(c.size, 'x'));
    Spit(old, "older generation");

    OpenedLog opened = openLog(dir.path());
    EXPECT_EQ(opened.path, log);
    opened.log->Log("hello");
    std::string text = Slurp(log);
    if (c.rotated) {
      EXPECT_EQ(std::filesystem::file_size(old), c.size) << c.size;  // replaced the older one
      EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d hello\n)")))
          << text;
    } else {
      EXPECT_EQ(Slurp(old), "older generation") << c.size;
      EXPECT_EQ(text.size(), c.size + 26) << c.size;  // appended after the old content
    }
  }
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
