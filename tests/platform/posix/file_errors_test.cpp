// The system's error texts, named with the path they are about: a log line
// or a message must say which file failed and why.
#include <gtest/gtest.h>

#include "base/path_text.h"
#include "platform/append_file.h"
#include "platform/file_query.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

TEST(PosixFileErrorsTest, AFailedWriteNamesTheFileAndTheReason) {
  // Every write to /dev/full fails with "no space left".
  Result<std::unique_ptr<AppendFile>> full = OpenAppendFile("/dev/full");
  ASSERT_TRUE(full) << full.error().message();
  EXPECT_EQ((*full)->Append("line\n").message(), "write /dev/full: No space left on device");
}

TEST(PosixFileErrorsTest, AFailedOpenNamesThePathAndTheReason) {
  testing::TempDir dir;
  std::filesystem::path missing = dir.path() / PathFromUtf8("n\xC3\xA4he") / "x";
  std::string shown = PathToUtf8(dir.path()) + "/n\xC3\xA4he";
  Result<std::vector<DirEntry>> listed = ListDir(missing.parent_path());
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().message(), "open " + shown + ": No such file or directory");
  Result<std::unique_ptr<AppendFile>> opened = OpenAppendFile(missing);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message(), "open " + shown + "/x: No such file or directory");
}

}  // namespace
}  // namespace bv
