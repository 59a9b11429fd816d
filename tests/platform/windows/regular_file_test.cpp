// ReadRegularFile on what only Windows has: files other processes lock
// against sharing, named pipes and DOS devices.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/path_text.h"
#include "platform/regular_file.h"
#include "platform/windows/scoped_handle.h"
#include "support/file_helpers.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

using testing::TempDir;
using testing::WriteAll;
namespace fs = std::filesystem;

// Checks that ReadRegularFile reports two kinds of failure differently. A file that another handle
// holds gives an error from opening it, and can be read once that handle is closed; a pipe or a
// device gives errNotRegularFile, although nothing is wrong with opening it.
TEST(ReadRegularFileWindowsTest, FileHeldWithoutSharingFailsUntilReleased) {
  TempDir tmp;
  fs::path file = tmp.path() / PathFromUtf8("Brisvane é.lua");
  WriteAll(file, "Brisvane = {}\n");
  // A share mode of 0 makes every further open for reading fail while this handle lives, even one
  // from the same process.
  ScopedHandle held(CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held.valid()) << GetLastError();

  Result<std::string> locked = ReadRegularFile(file, 1 << 20);
  ASSERT_FALSE(locked);
  const std::string prefix = "open " + PathToUtf8(file) + ": ";
  // rfind from position 0 can match only at the start, so this tests for a prefix. The system's
  // reason behind it varies, so only its presence is checked.
  EXPECT_EQ(locked.error().message().rfind(prefix, 0), 0u) << locked.error().message();
  EXPECT_GT(locked.error().message().size(), prefix.size());
  EXPECT_FALSE(Is(locked.error(), errNotRegularFile));

  held.Reset();
  Result<std::string> released = ReadRegularFile(file, 1 << 20);
  ASSERT_TRUE(released) << released.error().message();
  EXPECT_EQ(*released, "Brisvane = {}\n");
}

TEST(ReadRegularFileWindowsTest, PipesAndDevicesAreNotRegularFiles) {
  // A pipe with a server waiting: opening it connects at once.
  const std::wstring pipeName =
      L"\\\\.\\pipe\\bv-regular-file-test-" + std::to_wstring(GetCurrentProcessId());
  // An outbound pipe can be opened for reading by its client, so the refusal has to come from the
  // kind of file and not from access rights.
  ScopedHandle server(CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_OUTBOUND,
                                       PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr));
  ASSERT_TRUE(server.valid()) << GetLastError();

  for (const fs::path& path : {fs::path(pipeName), fs::path(L"\\\\.\\NUL")}) {
    SCOPED_TRACE(PathToUtf8(path));
    Result<std::string> got = ReadRegularFile(path, 1 << 20);
    ASSERT_FALSE(got);
    EXPECT_TRUE(Is(got.error(), errNotRegularFile)) << got.error().message();
    EXPECT_EQ(got.error().message(), PathToUtf8(path) + ": not a regular file");
  }
}

}  // namespace
}  // namespace bv
