// The key file behind Protect on systems without a protection service.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "base/path_text.h"
#include "platform/protect.h"
#include "support/file_helpers.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

namespace fs = std::filesystem;
using testing::ReadAll;
using testing::ScopedEnv;
using testing::TempDir;
using testing::WriteAll;

// Masks off the file type and keeps the permission, setuid, setgid and sticky bits, so the result
// compares directly with 0600 or 0700. If stat fails, the zeroed struct makes this return 0 after
// the failure is recorded.
mode_t modeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

class ProtectKeyTest : public ::testing::Test {
 protected:
  // The override is not tied to the fixture object, so it is cleared here, while tmp_ still
  // exists; otherwise a later test could start with a path into this test's folder.
  void TearDown() override { SetProtectKeyFileForTesting({}); }
  void UseKey(const fs::path& file) { SetProtectKeyFileForTesting(file); }

  TempDir tmp_;
};

TEST_F(ProtectKeyTest, FirstProtectMakesAnOwnerOnlyKey) {
  fs::path folder = tmp_.path() / PathFromUtf8("Félix") / "Brisvane";
  fs::path key = folder / "token.key";
  UseKey(key);
  // Neither the key nor its two parent folders exist yet, so this call has to make them all.
  ASSERT_TRUE(Protect("secret-token").has_value());
  EXPECT_EQ(fs::file_size(key), 32u);
  EXPECT_EQ(modeOf(key), 0600u);
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(ReadAll(key).find("secret-token"), std::string::npos);

  // Later calls use the same key.
  std::string before = ReadAll(key);
  ASSERT_TRUE(Protect("other").has_value());
  EXPECT_EQ(ReadAll(key), before);
  // No temporary file from making the key may stay beside it.
  EXPECT_EQ(testing::EntriesStartingWith(folder, ".bv-"), std::vector<std::string>{});
}

TEST_F(ProtectKeyTest, KeyLeftoversOfAKilledProcessAreCleared) {
  fs::path key = tmp_.path() / "token.key";
  auto leftover = [&](const char* name, std::chrono::seconds age) {
    fs::path p = tmp_.path() / name;
    WriteAll(p, std::string(32, 'k'));
    // Sets the write time back, because age is what separates the stale file from the fresh one:
    // five minutes is cleared, zero seconds is kept.
    fs::last_write_time(p, fs::file_time_type::clock::now() - age);
    return p;
  };
  fs::path stale = leftover(".bv-token.key-a1b2c3d4e5f6.tmp", std::chrono::minutes(5));
  fs::path fresh = leftover(".bv-token.key-0123456789ab.tmp", std::chrono::seconds(0));
  // As old as the stale file, so only its name, which belongs to another file, keeps it from being
  // cleared.
  fs::path other = leftover(".bv-companion.json-a1b2c3d4e5f6.tmp", std::chrono::minutes(5));
  UseKey(key);
  ASSERT_TRUE(Protect("secret-token").has_value());
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(fresh));  // may be a key being made right now
  EXPECT_TRUE(fs::exists(other));
}

TEST_F(ProtectKeyTest, AnotherKeyCannotUnprotect) {
  UseKey(tmp_.path() / "a.key");
  Result<std::string> sealed = Protect("secret-token");
  ASSERT_TRUE(sealed.has_value());
  UseKey(tmp_.path() / "b.key");
  // Makes b.key exist, so that the failure below comes from a wrong key and not from a missing
  // one.
  ASSERT_TRUE(Protect("makes key b").has_value());
  EXPECT_FALSE(Unprotect(*sealed).has_value());
  UseKey(tmp_.path() / "a.key");
  EXPECT_EQ(Unprotect(*sealed).value_or(""), "secret-token");
}

TEST_F(ProtectKeyTest, MissingKeyIsAnErrorAndUnprotectMakesNone) {
  UseKey(tmp_.path() / "a.key");
  Result<std::string> sealed = Protect("secret-token");
  ASSERT_TRUE(sealed.has_value());
  fs::remove(tmp_.path() / "a.key");
  // A key made here could not open the old data, so Unprotect reports the error and leaves the
  // folder as it was.
  EXPECT_FALSE(Unprotect(*sealed).has_value());
  EXPECT_FALSE(fs::exists(tmp_.path() / "a.key"));
}

TEST_F(ProtectKeyTest, DamagedKeyFailsToUnprotectAndIsReplacedByProtect) {
  fs::path key = tmp_.path() / "a.key";
  UseKey(key);
  Result<std::string> sealed = Protect("secret-token");
  ASSERT_TRUE(sealed.has_value());
  // Five bytes where a key has 32.
  WriteAll(key, "short");
  EXPECT_FALSE(Unprotect(*sealed).has_value());

  // Protect puts a new key in place of the damaged one, so the new data must open again with what
  // is now on disk.
  Result<std::string> again = Protect("new-token");
  ASSERT_TRUE(again.has_value()) << again.error().message();
  EXPECT_EQ(fs::file_size(key), 32u);
  EXPECT_EQ(modeOf(key), 0600u);
  EXPECT_EQ(Unprotect(*again).value_or(""), "new-token");
}

TEST_F(ProtectKeyTest, UnreadableKeyFolderIsAnError) {
  // The key's path runs through a file, so it can be neither read nor made.
  WriteAll(tmp_.path() / "file", "x");
  UseKey(tmp_.path() / "file" / "token.key");
  Result<std::string> sealed = Protect("secret-token");
  ASSERT_FALSE(sealed.has_value());
  EXPECT_EQ(sealed.error().message().find("secret-token"), std::string::npos);
}

// XDG_DATA_HOME counts when it is an absolute path. Empty, relative and unset values all fall back
// to .local/share under HOME, so "relative/path" with "/home/x" gives
// "/home/x/.local/share/Brisvane/token.key".
TEST_F(ProtectKeyTest, DefaultLocationFollowsXdgDataHome) {
  struct Case {
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::string want;  // empty: an error
  } cases[] = {
      {"/data/Félix", "/home/x", "/data/Félix/Brisvane/token.key"},
      {"", "/home/x", "/home/x/.local/share/Brisvane/token.key"},
      {"relative/path", "/home/x", "/home/x/.local/share/Brisvane/token.key"},
      {std::nullopt, "/home/x", "/home/x/.local/share/Brisvane/token.key"},
      {std::nullopt, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    Result<fs::path> got = ProtectKeyFile();
    if (c.want.empty()) {
      EXPECT_FALSE(got.has_value());
    } else {
      ASSERT_TRUE(got.has_value()) << c.want;
      EXPECT_EQ(PathToUtf8(*got), c.want);
    }
  }
}

}  // namespace
}  // namespace bv
