#include "app/backup_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "base/clock.h"
#include "base/path_text.h"
#include "base/sha256.h"
#include "base/str_cat.h"
#include "support/file_helpers.h"
#include "support/fixed_zone.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

using namespace std::chrono;

// The local zone of these tests: one hour ahead of UTC.
LocalTime plusOne(system_clock::time_point t) { return testing::InZone(t, hours(1)); }

class BackupCommandsTest : public ::testing::Test {
 protected:
  BackupCommandsTest()
      : file_(tmp_.path() / "WTF" / "Account" / "ACC" / "SavedVariables" / "Brisvane.lua"),
        store_(tmp_.path() / "data", clock_, PrunePolicy(), plusOne) {
    std::filesystem::create_directories(file_.parent_path());
  }

  Error keep(const std::string& content, int secondsLater) {
    const int64_t ns =
        duration_cast<nanoseconds>((clock_.WallNow() + seconds(secondsLater)).time_since_epoch())
            .count();
    return store_.Keep({"_retail_", "ACC", PathToUtf8(file_), ns, Sha256Hex(content), content});
  }

  int restore(const std::string& ref, bool gameRunning) {
    out_.clear();
    err_.clear();
    return RestoreBackupCommand(
        store_, ref, [gameRunning] { return gameRunning; },
        [this](std::string_view t) { out_ += t; }, [this](std::string_view t) { err_ += t; });
  }

  testing::TempDir tmp_;
  FakeClock clock_;
  std::filesystem::path file_;
  BackupStore store_;
  std::string out_, err_;
};

TEST_F(BackupCommandsTest, ListShowsAccountsAndBackupsInLocalTime) {
  EXPECT_EQ(FormatBackupList({}, plusOne), "No backups yet.\n");
  ASSERT_FALSE(keep("small", 0));
  ASSERT_FALSE(keep(std::string(3000, 'x') + Sha256Hex("x"), 3725));
  const std::string a =
      StrCat({"2026-01-01T00-00-00Z-", Sha256Hex("small").substr(0, 12), ".lua.gz"});
  const std::string b = "2026-01-01T01-02-05Z-" +
                        Sha256Hex(std::string(3000, 'x') + Sha256Hex("x")).substr(0, 12) +
                        ".lua.gz";
  std::string out, err;
  EXPECT_EQ(ListBackupsCommand(
                store_, plusOne, [&](std::string_view t) { out += t; },
                [&](std::string_view t) { err += t; }),
            0);
  EXPECT_EQ(err, "");
  EXPECT_EQ(out, "_retail_/ACC  " + PathToUtf8(file_) + "\n" +  //
                     "  2026-01-01 02:02:05      1 KB  " + b + "\n" +
                     "  2026-01-01 01:00:00      1 KB  " + a + "\n");
}

TEST_F(BackupCommandsTest, RestoreExitCodesAndMessages) {
  ASSERT_FALSE(keep("good = 1", 0));
  const std::string name =
      StrCat({"2026-01-01T00-00-00Z-", Sha256Hex("good = 1").substr(0, 12), ".lua.gz"});
  testing::WriteAll(file_, "bad");
  struct Case {
    std::string ref;
    bool gameRunning;
    std::string errStart;
  } refused[] = {
      {name, false, "Name the backup as <flavor>/<account>/<backup name>"},
      {"_retail_/" + name, false, "Name the backup as"},
      {"_retail_/ACC/x/" + name, false, "Name the backup as"},
      {"_retail_/ACC/" + name, true, "The game is running: close it before restoring a backup.\n"},
      {"_retail_/NOBODY/" + name, false, "There is no backup"},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(restore(c.ref, c.gameRunning), 1) << c.ref;
    EXPECT_TRUE(err_.starts_with(c.errStart)) << c.ref << ": " << err_;
    EXPECT_EQ(out_, "");
    EXPECT_EQ(testing::ReadAll(file_), "bad");
  }
  EXPECT_EQ(restore("_retail_/ACC/" + name, false), 0) << err_;
  EXPECT_EQ(out_, "Restored " + name + " for account ACC (_retail_).\n");
  EXPECT_EQ(testing::ReadAll(file_), "good = 1");
}

}  // namespace
}  // namespace bv
