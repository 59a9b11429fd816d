// The per-user folders and permissions on POSIX systems.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/path_text.h"
#include "platform/dirs.h"
#include "platform/files.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

using testing::ScopedEnv;

// The mask drops the file type bits and keeps the permissions with the set-ID and sticky bits. If
// stat fails, the zeroed structure gives 0, which fails the caller's comparison too.
mode_t modeOf(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

TEST(PosixDirsTest, ConfigDirAndDataDir) {
  // The XDG variable counts only when it holds an absolute path. Empty, relative or unset, it
  // gives way to HOME, and without a usable HOME there is an error.
  struct Case {
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::string want;  // empty: an error
  } cases[] = {
      {"/cfg/Félix", "/home/x", "/cfg/Félix/Brisvane"},
      {"", "/home/x", "/home/x/.config/Brisvane"},
      {"relative", "/home/x", "/home/x/.config/Brisvane"},
      {std::nullopt, "/home/x", "/home/x/.config/Brisvane"},
      {std::nullopt, "", ""},
      {std::nullopt, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    Result<std::filesystem::path> got = ConfigDir();
    if (c.want.empty()) {
      EXPECT_FALSE(got.has_value());
    } else {
      ASSERT_TRUE(got.has_value()) << c.want;
      EXPECT_EQ(PathToUtf8(*got), c.want);
    }
  }
  // The data folder follows the same rules with its own variable, and never
  // the configuration's.
  for (const Case& c : cases) {
    // Set to a folder found in no expected result, so a DataDir that read the configuration's
    // variable would fail.
    ScopedEnv config("XDG_CONFIG_HOME", "/elsewhere");
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    Result<std::filesystem::path> got = DataDir();
    std::string want = c.want;
    // The data folder's default differs only in the middle: /home/x/.config/Brisvane becomes
    // /home/x/.local/share/Brisvane. The 9 is the length of "/.config/"; paths taken from the XDG
    // variable do not contain it and stay as they are.
    if (size_t at = want.find("/.config/"); at != std::string::npos) {
      want.replace(at, 9, "/.local/share/");
    }
    if (want.empty()) {
      EXPECT_FALSE(got.has_value());
    } else {
      ASSERT_TRUE(got.has_value()) << want;
      EXPECT_EQ(PathToUtf8(*got), want);
    }
  }
}

TEST(PosixDirsTest, NewFilesAndFoldersAreOwnerOnly) {
  testing::TempDir tmp;
  std::filesystem::path deep = tmp.path() / "a" / "b";
  ASSERT_FALSE(MakeDirs(deep));
  // The folder made on the way is checked as well as the last one, because both must be closed to
  // other users.
  EXPECT_EQ(modeOf(tmp.path() / "a"), 0700u);
  EXPECT_EQ(modeOf(deep), 0700u);
  ASSERT_FALSE(WriteFileAtomic(deep / "companion.json", "{}"));
  EXPECT_EQ(modeOf(deep / "companion.json"), 0600u);
}

}  // namespace
}  // namespace bv
