/*
 * Runs start-up against real temporary folders: the configuration is read with recovery, leftovers
 * are cleared, the log is opened, a server address is checked and stored, and the game folders are
 * listed. The tests put the disk into a bad state (damaged, unreadable or read-only), then compare
 * the returned record, the files left behind and the lines logged. An Error is true when something
 * failed, a Result is true when it holds a value, so the two kinds of check read in opposite
 * directions.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "app/app_files.h"
#include "app/log_file.h"
#include "base/path_text.h"
#include "platform/files.h"
#include "platform/protect.h"
#include "support/disk_faults.h"
#include "support/file_helpers.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

using testing::Slurp;
using testing::Spit;

// Keeps a reference to `lines`, so the vector must outlive the logger. The fixed stamp replaces
// the time, which lets tests compare whole lines.
std::shared_ptr<Logger> memoryLog(std::vector<std::string>& lines) {
  return std::make_shared<Logger>([&lines](std::string_view l) { lines.emplace_back(l); },
                                  [] { return std::string("stamp"); });
}

TEST(StartupTest, DamagedConfigurationIsMovedAsideAndDefaultsUsed) {
  testing::TempDir dir;
  EXPECT_TRUE(configMissing(dir.path()));
  // An older moved-aside file is already there, so the move has to replace it instead of failing
  // on the taken name.
  Spit(dir.path() / "companion.json.bad", "an older damaged file");
  Spit(dir.path() / "companion.json", "{not json");
  EXPECT_FALSE(configMissing(dir.path()));

  std::vector<std::string> lines;
  auto log = memoryLog(lines);
  Result<std::unique_ptr<Config>> cfg = loadConfigRecovering(dir.path(), *log);
  ASSERT_TRUE(cfg) << cfg.error().message();
  EXPECT_TRUE((*cfg)->DeviceToken().empty());
  EXPECT_EQ(Slurp(dir.path() / "companion.json.bad"), "{not json");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "companion.json"));
  // Exactly one line: the recovery is reported once, with the stamp in front and a newline at the
  // end.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("stamp config: ")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(" (starting fresh)\n")) << lines[0];
}

// A folder in the file's place stands for a file another program holds: it
// exists, and reading it fails.
TEST(StartupTest, UnreadableConfigurationIsTriedAgainAndNeverOverwritten) {
  testing::TempDir dir;
  const std::filesystem::path file = dir.path() / "companion.json";
  const std::string stored = R"({"server":"http://127.0.0.1:9"})";
  std::vector<std::string> lines;
  auto log = memoryLog(lines);

  // Readable again after two pauses: loaded as it is.
  std::filesystem::create_directory(file);
  // The callback runs between two tries. The file turns readable during the second pause, so the
  // third try loads it; a count of 2 also shows that no pause follows a success.
  int pauses = 0;
  Result<std::unique_ptr<Config>> cfg = loadConfigRecovering(dir.path(), *log, [&] {
    if (++pauses == 2) {
      // The folder has to go before a file can take its name; remove() manages that because the
      // folder is empty.
      std::filesystem::remove(file);
      Spit(file, stored);
    }
  });
  ASSERT_TRUE(cfg) << cfg.error().message();
  EXPECT_EQ(pauses, 2);
  EXPECT_EQ((*cfg)->Server, "http://127.0.0.1:9");
  EXPECT_TRUE(lines.empty());

  // Never readable: the defaults, and the file stays where and as it is.
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  // The file inside gives the later check something to compare: it must come through both the load
  // and the failed save.
  Spit(file / "inside", stored);
  pauses = 0;
  cfg = loadConfigRecovering(dir.path(), *log, [&] { ++pauses; });
  ASSERT_TRUE(cfg) << cfg.error().message();
  // Pauses fall between tries, so there is one fewer than there are tries: none follows the last
  // failure.
  EXPECT_EQ(pauses, kConfigReadTries - 1);
  EXPECT_NE((*cfg)->Server, "http://127.0.0.1:9");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("stamp config: the configuration cannot be read: ")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(" (starting without it; it is kept as it is)\n")) << lines[0];
  Error saved = (*cfg)->Save();
  EXPECT_TRUE(saved);
  EXPECT_EQ(Slurp(file / "inside"), stored);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "companion.json.bad"));

  // Such defaults never write over the file, also once it could be written.
  std::filesystem::remove_all(file);
  // The path is now an ordinary, writable file, so the failing save below comes from the record
  // itself and not from the disk.
  Spit(file, stored);
  EXPECT_TRUE(DefaultsOverUnreadable(dir.path())->Save());
  EXPECT_EQ(Slurp(file), stored);
}

TEST(StartupTest, LeftoversOfKilledSavesAreRemovedAndLogged) {
  testing::TempDir dir;
  // The same argument is passed twice, and the test relies on getting two different names: with
  // equal ones, `stale` and `fresh` would be one file.
  const std::filesystem::path stale = dir.path() / PathFromUtf8(TempFileName("companion.json"));
  const std::filesystem::path fresh = dir.path() / PathFromUtf8(TempFileName("companion.json"));
  Spit(stale, "{\"server\":");
  Spit(fresh, "{\"server\":");
  // Only age tells the two files apart. Five minutes must be past the limit, while a file written
  // just now must be within it.
  std::filesystem::last_write_time(
      stale, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));
  std::vector<std::string> lines;
  auto log = memoryLog(lines);

  removeLeftovers(dir.path(), *log);
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(fresh));  // perhaps another copy's save in progress
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "stamp removed 1 leftover temporary file(s) of companion.json\n");

  // With only the fresh file left, a second run removes nothing and so logs nothing.
  lines.clear();
  removeLeftovers(dir.path(), *log);
  EXPECT_TRUE(lines.empty());
  // A folder that cannot be listed gives a log line; start-up is not stopped by it.
  removeLeftovers(dir.path() / "missing", *log);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("stamp leftover temporary files: list ")) << lines[0];
}

// A program folder that cannot be written (a read-only mount, permissions
// changed by hand): start-up goes on with the configuration it read and keeps
// the pairing; saves fail with an error, the log still takes lines, and once
// the folder can be written again the next save stores what changed
// meanwhile. A damaged file that cannot be moved aside gives the defaults and
// is left as it is.
TEST(StartupTest, AReadOnlyProgramFolderStartsWithWhatItRead) {
  testing::TempDir dir;
  // The key lies beside the program folder, not in it, so making that folder read-only leaves the
  // key's own folder as it was.
  SetProtectKeyFileForTesting(dir.path() / "keys" / "token.key");
  // A shared_ptr runs its deleter even for a null pointer. The key path is therefore reset on
  // every way out, including a failed ASSERT or the skip below.
  std::shared_ptr<void> defaultKey(nullptr, [](void*) { SetProtectKeyFileForTesting({}); });
  const std::filesystem::path folder = dir.path() / "Brisvane";
  const std::filesystem::path file = folder / "companion.json";
  {
    // This record lives in its own scope, so the token and server checked later must come from the
    // disk.
    Result<std::unique_ptr<Config>> cfg = LoadConfig(folder);
    ASSERT_TRUE(cfg);
    (*cfg)->Server = "http://127.0.0.1:8080";
    ASSERT_FALSE((*cfg)->SetDeviceToken("secret-token-123"));
    ASSERT_FALSE((*cfg)->Save());
  }
  // The log exists before the folder becomes read-only, so openLog finds a file to add to and need
  // not create one.
  Spit(folder / "companion.log", "earlier lines\n");
  const std::string stored = Slurp(file);
  std::vector<std::string> lines;
  auto memory = memoryLog(lines);

  // The folder stays read-only while this handle lives; reset() ends that. Null means the system
  // could not do it, and the test is skipped.
  std::shared_ptr<void> readOnly = testing::MakeFolderReadOnly(folder);
  if (!readOnly) GTEST_SKIP() << "no read-only folders for this process on this system";
  // No error for a folder that already exists, even though nothing can be created in it.
  EXPECT_FALSE(MakeDirs(folder));
  OpenedLog log = openLog(folder);
  log.log->Log("starting");
  EXPECT_FALSE(configMissing(folder));
  Result<std::unique_ptr<Config>> cfg = loadConfigRecovering(folder, *memory);
  ASSERT_TRUE(cfg) << cfg.error().message();
  EXPECT_TRUE(lines.empty());
  applyServer(**cfg, "http://127.0.0.1:8080/");  // its failed save is not reported
  EXPECT_EQ((*cfg)->DeviceToken(), "secret-token-123");
  (*cfg)->SetUploaded("/wow/a.lua", "hash");
  Error saved = (*cfg)->Save();
  // Saving stops at its first step, the temporary file, so the stored file is untouched and no
  // partial file remains.
  EXPECT_TRUE(saved.message().starts_with("create temporary file in ")) << saved.message();
  EXPECT_EQ(Slurp(file), stored);
  EXPECT_EQ(testing::EntriesStartingWith(folder, ".bv-"), std::vector<std::string>{});

  // Damaged, and it cannot be moved aside.
  readOnly.reset();
  // The damaged text can be written only while the folder is writable, hence the release before
  // and the new handle after.
  Spit(file, "{not json");
  readOnly = testing::MakeFolderReadOnly(folder);
  ASSERT_TRUE(readOnly);
  Result<std::unique_ptr<Config>> fresh = loadConfigRecovering(folder, *memory);
  ASSERT_TRUE(fresh) << fresh.error().message();
  EXPECT_EQ((*fresh)->DeviceToken(), "");
  EXPECT_EQ(Slurp(file), "{not json");
  // Two lines from one load: the first reports the damage, the second that the file could not be
  // moved aside and stays.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].ends_with(" (starting fresh)\n")) << lines[0];
  EXPECT_TRUE(lines[1].ends_with(" (starting without it; it is kept as it is)\n")) << lines[1];
  readOnly.reset();
  EXPECT_TRUE((*fresh)->Save());  // never over a file it could not use
  EXPECT_EQ(Slurp(file), "{not json");

  // Writable again: the next save stores everything the first record holds.
  EXPECT_FALSE((*cfg)->Save());
  // The damaged text is gone from the file: `cfg` was loaded from a good one, so its save may
  // replace what stands there now.
  Result<std::unique_ptr<Config>> again = LoadConfig(folder);
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->UploadedHash("/wow/a.lua"), "hash");
  EXPECT_EQ((*again)->DeviceToken(), "secret-token-123");
  EXPECT_TRUE(Slurp(folder / "companion.log").starts_with("earlier lines\n"));
  EXPECT_TRUE(Slurp(folder / "companion.log").ends_with(" starting\n"));
}

TEST(StartupTest, PlainHttpOnlyForThisComputer) {
  // With https any host passes. With http the host must be this computer: localhost in any case,
  // an address starting with 127, or ::1. A user name before the @ and a port do not count.
  for (const char* ok :
       {"https://brisvane.example", "https://10.0.0.1:8443/x", "http://127.0.0.1:8080",
        "HTTP://LOCALHOST/", "http://127.255.0.9", "http://[::1]:80", "http://user@127.0.0.1:9"}) {
    EXPECT_FALSE(checkServerAddress(ok)) << ok;
  }
  for (const char* bad :
       {"http://192.0.2.1", "http://brisvane.example", "http://127.0.0.1.example.org",
        "http://127.0.0.1@evil.example", "http://128.0.0.1", "http://127.0.0.256", "http://127.0.0",
        "http://[::2]", "http://localhost.example"}) {
    Error err = checkServerAddress(bad);
    ASSERT_TRUE(err) << bad;
    EXPECT_NE(err.message().find("plain http"), std::string::npos) << err.message();
  }
  // Refused for other reasons (another scheme, no scheme, no host), so only the error is checked,
  // not its words.
  for (const char* bad : {"ftp://127.0.0.1", "127.0.0.1:8080", "https:///path", "", "file:///x"}) {
    EXPECT_TRUE(checkServerAddress(bad)) << bad;
  }
}

TEST(StartupTest, ServerOverrideIsStoredWithoutTrailingSlashes) {
  testing::TempDir dir;
  std::vector<std::string> lines;
  auto log = memoryLog(lines);
  Result<std::unique_ptr<Config>> cfg = loadConfigRecovering(dir.path(), *log);
  ASSERT_TRUE(cfg);
  applyServer(**cfg, "http://127.0.0.1:8080//");
  EXPECT_EQ((*cfg)->Server, "http://127.0.0.1:8080");
  // Nothing here calls Save(), so finding the address in a fresh load shows that applyServer
  // stored it.
  Result<std::unique_ptr<Config>> again = LoadConfig(dir.path());
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->Server, "http://127.0.0.1:8080");
  EXPECT_TRUE(lines.empty());
}

TEST(StartupTest, RootsPutTheConfiguredFoldersFirstAndAreBuiltAfresh) {
  testing::TempDir dir;
  testing::ScopedEnv pf("ProgramFiles", (dir.path() / "pf").string());
  testing::ScopedEnv pf86("ProgramFiles(x86)", std::nullopt);
  auto log = Logger::Discard();
  Result<std::unique_ptr<Config>> cfg = loadConfigRecovering(dir.path(), *log);
  ASSERT_TRUE(cfg);
  (*cfg)->SetWoWDirs({"/games/b", "/games/a"});
  // The function reads the configuration at each call, not once when made, so `cfg` must outlive
  // it. The folder added below shows up without calling rootsOf again.
  auto roots = rootsOf(**cfg);
  std::vector<std::string> first = roots();
  // Two configured folders and at least one default. The configured ones keep their given order, b
  // before a, and are not sorted.
  ASSERT_GE(first.size(), 3u);
  EXPECT_EQ(first[0], "/games/b");
  EXPECT_EQ(first[1], "/games/a");
  EXPECT_TRUE(first.back().ends_with("World of Warcraft")) << first.back();
  (*cfg)->SetWoWDirs({"/games/b", "/games/a", "/games/c"});
  EXPECT_EQ(roots().size(), first.size() + 1);
}

}  // namespace
}  // namespace bv
