/*
 * Drives the companion's configuration record through its public calls: load it from a folder,
 * change it, encode or save it, then load it again. Each test has its own TempDir, where the
 * record lives in companion.json, so nothing on disk is shared between tests. MustLoad does most
 * of the loading, and the checks compare getters or the exact text of Encode, which matches what
 * Save writes. Save, SetDeviceToken and ChangeWoWDirs return an error that is true on failure, so
 * ASSERT_FALSE around them demands success. Tests whose result depends on the time pass a
 * FakeClock at load and move it by hand.
 */
#include "companion/config.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/build_info.h"
#include "base/read_file.h"
#include "platform/local_time.h"
#include "platform/protect.h"
#include "support/disk_faults.h"
#include "support/file_helpers.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

using namespace std::chrono_literals;
using bv::testing::TempDir;

// Binary mode keeps "\n" as one byte on Windows too. The temporary stream is destroyed at the end
// of the statement, so the file is complete before a following load reads it. The parent folder
// must already exist.
void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Returns null after recording the failure, because gtest's ASSERT macros cannot be used in a
// function that returns a value. Callers therefore check the pointer before using it. The record
// goes on asking the clock after the load, so a FakeClock is declared before the record and
// outlives it.
std::unique_ptr<Config> MustLoad(const std::filesystem::path& dir,
                                 const Clock& clock = RealClock()) {
  auto cfg = LoadConfig(dir, clock);
  EXPECT_TRUE(cfg.has_value()) << (cfg ? "" : cfg.error().message());
  return cfg ? std::move(*cfg) : nullptr;
}

// The exact encoding of an untouched record: two-space indent, fixed member order and no newline
// at the end. Members still at an empty value, such as the folder list, the maps, the language and
// the token, are left out.
constexpr char kFreshText[] = R"({
  "server": "https://brisvane.example",
  "fixSavedVariables": true,
  "updateCommunityData": true,
  "syncScreenshots": false
})";

TEST(ConfigTest, MissingOrEmptyFileGivesDefaultsAndWritesNothing) {
  // The null pointer stands for no file at all. Its cast is needed because a braced list in a
  // range-for must have a single element type, and a bare nullptr would not match the string
  // literals.
  for (const char* content : {static_cast<const char*>(nullptr), "{}", "null", " {\n} "}) {
    TempDir dir;
    if (content != nullptr) WriteText(dir.path() / "companion.json", content);
    auto cfg = MustLoad(dir.path());
    ASSERT_TRUE(cfg);
    EXPECT_EQ(cfg->Server, kDefaultServer);
    EXPECT_EQ(cfg->Flags(), std::make_pair(true, true));
    EXPECT_FALSE(cfg->Screenshots().first);
    EXPECT_EQ(cfg->DeviceToken(), "");
    EXPECT_EQ(cfg->UploadedHash("x"), "");
    EXPECT_EQ(cfg->Encode(), kFreshText);
    // Loading neither creates a missing file nor removes one that holds no settings.
    EXPECT_EQ(std::filesystem::exists(dir.path() / "companion.json"), content != nullptr);
  }
}

// An empty or null server counts as not given, member names match whatever their case, and unknown
// members are skipped. With both "Server" and "server" present, the value of "server" is the one
// expected.
TEST(ConfigTest, DecodesOverDefaultsLeniently) {
  struct Case {
    const char* json;
    std::string server;
    bool fix, update;
  } cases[] = {
      {R"({"server": ""})", kDefaultServer, true, true},
      {R"({"server": null, "fixSavedVariables": false})", kDefaultServer, false, true},
      {R"({"SERVER": "http://a", "UpdateCommunityData": false, "unknown": [1]})", "http://a", true,
       false},
      {R"({"Server": "http://fold", "server": "http://exact"})", "http://exact", true, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteText(dir.path() / "companion.json", c.json);
    auto cfg = MustLoad(dir.path());
    ASSERT_TRUE(cfg) << c.json;
    EXPECT_EQ(cfg->Server, c.server) << c.json;
    EXPECT_EQ(cfg->Flags(), std::make_pair(c.fix, c.update)) << c.json;
  }
}

// A member of the wrong type fails the whole load instead of falling back to its default, so
// damage is not mistaken for a fresh start. A file of zero bytes is damaged too, unlike "{}" or
// "null", and "[1,2]" is valid JSON but no object.
TEST(ConfigTest, DamagedFileGivesAnErrorNotARecord) {
  for (const char* bad : {"", "{", "not json", R"({"server": 5})",
                          R"({"fixSavedVariables": "yes"})", R"({"uploaded": {"a": 1}})",
                          R"({"wowDirs": "C:\\"})", R"({"screenshotsSince": 1.5})", "[1,2]"}) {
    TempDir dir;
    WriteText(dir.path() / "companion.json", bad);
    EXPECT_FALSE(LoadConfig(dir.path()).has_value()) << bad;
  }
  TempDir dir;  // a folder where the file should be cannot be read
  std::filesystem::create_directory(dir.path() / "companion.json");
  EXPECT_FALSE(LoadConfig(dir.path()).has_value());
}

TEST(ConfigTest, NullMapsBecomeUsableEmptyMaps) {
  TempDir dir;
  WriteText(dir.path() / "companion.json",
            R"({"uploaded": null, "dataETags": null, "screenshotsUploaded": null})");
  auto cfg = MustLoad(dir.path());
  ASSERT_TRUE(cfg);
  // Writing to the map after the load is the point here: a null in the file must leave a map that
  // still takes entries.
  cfg->SetUploaded("a.lua", "ab12");
  EXPECT_EQ(cfg->UploadedHash("a.lua"), "ab12");
}

TEST(ConfigTest, SaveWritesMembersInOrderWithSortedMaps) {
  TempDir dir;
  FakeClock clock;
  // Neither folder level exists yet. The load treats that as a missing file, and the later Save
  // has to create both.
  auto cfg = MustLoad(dir.path() / "sub" / "Brisvane", clock);
  ASSERT_TRUE(cfg);
  cfg->Server = "http://127.0.0.1:8080";
  cfg->SetWoWDirs({"D:\\Games\\<WoW>"});
  cfg->SetFlags(false, true);
  // Added in reverse order, so "a.lua" can come first in the file only through sorting.
  cfg->SetUploaded("z.lua", "ff");
  cfg->SetUploaded("a.lua", "00");
  // One call fills two maps under the same path: the tag goes to dataETags and the hash to
  // dataHashes.
  cfg->SetDataFile("/d/Data.lua", "\"e&1\"", "aa");
  cfg->SetScreenshots(true);
  cfg->MarkShot("s.tga", clock.WallNow() - 1h);
  ASSERT_FALSE(cfg->Save());
  auto text = ReadFile(cfg->path());
  ASSERT_TRUE(text.has_value());
  // Times are stored as whole seconds since the epoch. The fake clock has not moved since
  // SetScreenshots, so this is also the expected screenshotsSince, and the shot marked one hour
  // earlier is stored as this value minus 3600.
  int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(clock.WallNow().time_since_epoch()).count();
  EXPECT_EQ(*text, R"({
  "server": "http://127.0.0.1:8080",
  "wowDirs": [
    "D:\\Games\\\u003cWoW\u003e"
  ],
  "fixSavedVariables": false,
  "updateCommunityData": true,
  "uploaded": {
    "a.lua": "00",
    "z.lua": "ff"
  },
  "dataETags": {
    "/d/Data.lua": "\"e\u00261\""
  },
  "dataHashes": {
    "/d/Data.lua": "aa"
  },
  "syncScreenshots": true,
  "screenshotsSince": )" +
                       std::to_string(now) + R"(,
  "screenshotsUploaded": {
    "s.tga": )" + std::to_string(now - 3600) +
                       R"(
  }
})");
  // What was saved loads back to the same text.
  auto again = MustLoad(dir.path() / "sub" / "Brisvane", clock);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Encode(), *text);
}

TEST(ConfigTest, LanguageIsKeptOnlyWhenChosen) {
  TempDir dir;
  auto cfg = MustLoad(dir.path());
  ASSERT_TRUE(cfg);
  EXPECT_EQ(cfg->Language(), "");
  cfg->SetLanguage("pt_BR");
  ASSERT_FALSE(cfg->Save());
  auto again = MustLoad(dir.path());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Language(), "pt_BR");
  // Back to Automatic: the file is as it was before a choice.
  again->SetLanguage("");
  EXPECT_EQ(again->Encode(), kFreshText);
}

TEST(ConfigTest, DeviceTokenIsStoredProtected) {
  TempDir dir;
  auto cfg = MustLoad(dir.path());
  ASSERT_TRUE(cfg);
  ASSERT_FALSE(cfg->SetDeviceToken("secret-token-123"));
  EXPECT_EQ(cfg->DeviceToken(), "secret-token-123");
  ASSERT_FALSE(cfg->Save());
  auto text = ReadFile(cfg->path());
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->find("secret-token-123"), std::string::npos);
  // Shows that a token was written at all; without this, the check above would also pass if Save
  // had dropped it.
  EXPECT_NE(text->find("\"token\""), std::string::npos);

  auto reloaded = MustLoad(dir.path());
  ASSERT_TRUE(reloaded);
  EXPECT_EQ(reloaded->DeviceToken(), "secret-token-123");
  ASSERT_FALSE(reloaded->SetDeviceToken(""));
  EXPECT_EQ(reloaded->DeviceToken(), "");
  EXPECT_EQ(reloaded->Encode().find("\"token\""), std::string::npos);
}

// The clear token is kept once unprotected, and follows every change of the
// stored one. Where a key file is kept, it is read once: taking it away
// after the first read leaves the token as it was, and a new token made
// after that is what reads.
TEST(ConfigTest, TheTokenIsUnprotectedOnceAndFollowsEveryChange) {
  TempDir dir;
  // Asked before the override below, so that the answer is the system's own and not an effect of
  // the test's path.
  const bool keyFile = ProtectKeyFile().has_value();
  SetProtectKeyFileForTesting(dir.path() / "keys" / "token.key");
  // A shared_ptr built from null with a deleter still runs that deleter, so this resets the key
  // path even when an ASSERT leaves the test early. Being declared after the TempDir, it runs
  // before the folder is removed.
  std::shared_ptr<void> defaultKey(nullptr, [](void*) { SetProtectKeyFileForTesting({}); });
  auto cfg = MustLoad(dir.path());
  ASSERT_TRUE(cfg);
  ASSERT_FALSE(cfg->SetDeviceToken("token-1"));
  EXPECT_EQ(cfg->DeviceToken(), "token-1");
  if (keyFile) {
    // With the key gone the stored form can no longer be opened, so the next read has to come from
    // the clear token kept in memory.
    ASSERT_TRUE(std::filesystem::remove(dir.path() / "keys" / "token.key"));
    EXPECT_EQ(cfg->DeviceToken(), "token-1");
  }
  ASSERT_FALSE(cfg->SetDeviceToken("token-2"));
  EXPECT_EQ(cfg->DeviceToken(), "token-2");
  ASSERT_FALSE(cfg->SetDeviceToken(""));
  EXPECT_EQ(cfg->DeviceToken(), "");
  ASSERT_FALSE(cfg->SetDeviceToken("token-3"));
  EXPECT_EQ(cfg->DeviceToken(), "token-3");
  ASSERT_FALSE(cfg->Save());
  auto reloaded = MustLoad(dir.path());
  ASSERT_TRUE(reloaded);
  EXPECT_EQ(reloaded->DeviceToken(), "token-3");
}

// A token goes only to the address that issued it.
TEST(ConfigTest, DeviceTokenIsBoundToTheIssuingServer) {
  TempDir dir;
  auto cfg = MustLoad(dir.path());
  ASSERT_TRUE(cfg);
  // Set before the token, because SetDeviceToken binds the token to the server that the record
  // names at that moment.
  cfg->Server = "https://a.example";
  ASSERT_FALSE(cfg->SetDeviceToken("token-of-a"));
  ASSERT_FALSE(cfg->Save());

  auto moved = MustLoad(dir.path());
  ASSERT_TRUE(moved);
  moved->Server = "https://a.example/";  // the same address
  EXPECT_EQ(moved->DeviceToken(), "token-of-a");
  EXPECT_FALSE(moved->TokenFromOtherServer());
  moved->Server = "https://b.example";
  EXPECT_EQ(moved->DeviceToken(), "");
  EXPECT_TRUE(moved->TokenFromOtherServer());
  ASSERT_FALSE(moved->Save());  // kept, still bound to a
  moved->Server = "https://a.example";
  EXPECT_EQ(moved->DeviceToken(), "token-of-a");

  // Pairing with b binds the new token to b.
  moved->Server = "https://b.example";
  ASSERT_FALSE(moved->SetDeviceToken("token-of-b"));
  EXPECT_EQ(moved->DeviceToken(), "token-of-b");
  moved->Server = "https://a.example";
  EXPECT_EQ(moved->DeviceToken(), "");

  // A file from before the binding: its token belongs to its stored server.
  std::string text = cfg->Encode();
  size_t at = text.find("\"tokenServer\"");
  ASSERT_NE(at, std::string::npos);
  // Cuts from the member's name through the end of its line; the indent left behind is plain white
  // space. The text stays valid JSON only while another member follows, as otherwise the comma
  // before it would dangle.
  text.erase(at, text.find('\n', at) + 1 - at);
  WriteText(dir.path() / "companion.json", text);
  auto old = MustLoad(dir.path());
  ASSERT_TRUE(old);
  EXPECT_EQ(old->DeviceToken(), "token-of-a");
  old->Server = "https://b.example";
  EXPECT_EQ(old->DeviceToken(), "");
}

// A token that cannot be opened does not fail the load. Encode must give back the stored text
// unchanged, so that a later save does not destroy it.
TEST(ConfigTest, UnreadableTokenReadsEmptyAndIsKept) {
  for (const char* token : {"not base64!", "c2VjcmV0"}) {  // bad Base64; not sealed by us
    TempDir dir;
    std::string json = std::string(R"({"token": ")") + token + R"("})";
    WriteText(dir.path() / "companion.json", json);
    auto cfg = MustLoad(dir.path());
    ASSERT_TRUE(cfg);
    EXPECT_EQ(cfg->DeviceToken(), "") << token;
    EXPECT_NE(cfg->Encode().find(std::string("\"token\": \"") + token + "\""), std::string::npos);
  }
}

// The disk refusing the write for real: the file keeps its old content, no
// temporary file stays, the record keeps the change, and the first save after
// the fault is gone writes it.
TEST(ConfigTest, ASaveTheDiskRefusesLosesNothing) {
  int applied = 0;
  for (const testing::DiskFault& fault : testing::DiskFaults()) {
    SCOPED_TRACE(fault.name);
    TempDir dir;
    auto cfg = MustLoad(dir.path());
    ASSERT_TRUE(cfg);
    ASSERT_FALSE(cfg->SetDeviceToken("secret-token-123"));
    ASSERT_FALSE(cfg->Save());
    const std::filesystem::path file = cfg->path();
    const std::string old = testing::ReadAll(file);
    // Enough bookkeeping to run past the file-size limit.
    for (int i = 0; i < 20; ++i) {
      // Twenty hashes of 64 characters make 1280 characters before names and punctuation; the
      // assertion below checks that this really passes the limit.
      cfg->SetUploaded("/wow/" + std::to_string(i), std::string(64, 'f'));
    }
    ASSERT_GT(cfg->Encode().size(), testing::kFaultFileSizeLimit);

    // The fault lasts as long as this handle does, and a null handle means that it cannot be
    // produced here.
    std::shared_ptr<void> held = fault.apply(file);
    if (!held) continue;  // not on this system
    ++applied;
    Error err = cfg->Save();
    // Released before the checks, which read the folder themselves and could otherwise run into
    // the same fault.
    held.reset();
    EXPECT_TRUE(err.message().starts_with(fault.step)) << err.message();
    EXPECT_EQ(testing::ReadAll(file), old);
    EXPECT_EQ(testing::EntriesStartingWith(dir.path(), ".bv-"), std::vector<std::string>{});
    EXPECT_EQ(cfg->UploadedHash("/wow/19"), std::string(64, 'f'));

    ASSERT_FALSE(cfg->Save());
    auto again = MustLoad(dir.path());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Encode(), cfg->Encode());
    EXPECT_EQ(again->DeviceToken(), "secret-token-123");
  }
  // Without a minimum, a system where no fault can be produced would pass by skipping them all.
  EXPECT_GE(applied, 2);
}

// ChangeWoWDirs hands the list to a callback, whose result says whether it changed anything. On
// true the list is saved at once, without a call to Save; on false it returns no error and leaves
// the disk alone.
TEST(ConfigTest, GameFoldersChangeAndSaveInOneStep) {
  TempDir dir;
  auto cfg = MustLoad(dir.path());
  ASSERT_TRUE(cfg);
  auto add = [](const std::string& d) {
    return [d](std::vector<std::string>& dirs) {
      dirs.push_back(d);
      return true;
    };
  };
  // Nothing changed: nothing written.
  EXPECT_FALSE(cfg->ChangeWoWDirs([](std::vector<std::string>&) { return false; }));
  EXPECT_FALSE(std::filesystem::exists(cfg->path()));
  ASSERT_FALSE(cfg->ChangeWoWDirs(add("/games/a")));
  EXPECT_EQ(MustLoad(dir.path())->WoWDirs(), std::vector<std::string>{"/games/a"});

  // A record that may not be saved (its file was unreadable at start): the
  // change is undone, so the list never claims what the file lacks.
  auto kept = DefaultsOverUnreadable(dir.path());
  // SetWoWDirs changes memory only, so it works even on a record that may not be saved, and gives
  // the undo a known list to return to.
  kept->SetWoWDirs({"/games/a"});
  EXPECT_TRUE(kept->ChangeWoWDirs(add("/games/b")));
  EXPECT_EQ(kept->WoWDirs(), std::vector<std::string>{"/games/a"});
}

TEST(ConfigTest, ScreenshotSwitchKeepsTheFirstStart) {
  TempDir dir;
  FakeClock clock;
  auto cfg = MustLoad(dir.path(), clock);
  ASSERT_TRUE(cfg);
  cfg->SetScreenshots(true);
  auto first = cfg->Screenshots().second;
  clock.Advance(90s);
  cfg->SetScreenshots(true);
  EXPECT_EQ(cfg->Screenshots(), std::make_pair(true, first));
  cfg->SetScreenshots(false);
  EXPECT_EQ(cfg->Screenshots(), std::make_pair(false, first));
  clock.Advance(30s);
  cfg->SetScreenshots(true);
  // Switching on while already on kept the first start, but switching on after off takes a new
  // one: 90 s plus 30 s after the first.
  EXPECT_EQ(cfg->Screenshots().second, first + 120s);
}

TEST(ConfigTest, MarkedShotsExpireAfterSixtyCalendarDays) {
  TempDir dir;
  FakeClock clock;
  auto cfg = MustLoad(dir.path(), clock);
  ASSERT_TRUE(cfg);
  auto now = clock.WallNow();
  auto days = [&](int n) {
    // Subtracts calendar days in local time, so a daylight saving change in between cannot move
    // the result across the limit. The day may fall to zero or below, for example 10 - 61 = -51,
    // and FromLocalTime has to carry that into earlier months.
    LocalTime t = ToLocalTime(now);
    t.day -= n;
    return FromLocalTime(t);
  };
  cfg->MarkShot("old.tga", days(61));
  // Exactly sixty days is still kept; the limit lies between this shot and the one of sixty-one
  // days.
  cfg->MarkShot("edge.tga", days(60));
  cfg->MarkShot("new.tga", days(59) + 250ms);
  EXPECT_FALSE(cfg->ShotDone("old.tga", days(61)));
  EXPECT_TRUE(cfg->ShotDone("edge.tga", days(60)));
  EXPECT_TRUE(cfg->ShotDone("new.tga", days(59) + 900ms));  // same whole second
  EXPECT_FALSE(cfg->ShotDone("new.tga", days(59) + 1s));
  EXPECT_FALSE(cfg->ShotDone("other.tga", days(59)));
}

TEST(ConfigTest, UpdateMemoryIsKeptAndADamagedRolloutNumberDrawnAnew) {
  TempDir dir;
  auto cfg = MustLoad(dir.path());
  ASSERT_TRUE(cfg);
  EXPECT_EQ(cfg->UpdateHighestSeen(), "");
  const int number = cfg->UpdateRolloutNumber();
  EXPECT_GE(number, 0);
  EXPECT_LE(number, 99);
  EXPECT_EQ(cfg->UpdateRolloutNumber(), number);  // drawn once
  cfg->SetUpdateHighestSeen("1.2.0");
  ASSERT_FALSE(cfg->Save());

  auto again = MustLoad(dir.path());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->UpdateHighestSeen(), "1.2.0");
  EXPECT_EQ(again->UpdateRolloutNumber(), number);

  EXPECT_TRUE(again->UpdateChecks());
  EXPECT_TRUE(again->UpdateInstall());
  EXPECT_EQ(again->Encode().find("updateInstall"),
            std::string::npos);  // the default is not written

  // 100 is one past the range of 0 to 99. It is a valid number, so the load succeeds and only the
  // rollout number is replaced.
  WriteText(dir.path() / "companion.json",
            R"({"updateRollout": 100, "updateChecks": false, "updateInstall": false})");
  auto damaged = MustLoad(dir.path());
  ASSERT_TRUE(damaged);
  EXPECT_FALSE(damaged->UpdateChecks());
  EXPECT_FALSE(damaged->UpdateInstall());
  EXPECT_NE(damaged->Encode().find("\"updateChecks\": false"), std::string::npos);
  EXPECT_NE(damaged->Encode().find("\"updateInstall\": false"), std::string::npos);
  damaged->SetUpdateInstall(true);
  EXPECT_EQ(damaged->Encode().find("updateInstall"), std::string::npos);
  const int drawn = damaged->UpdateRolloutNumber();
  EXPECT_GE(drawn, 0);
  EXPECT_LE(drawn, 99);
}

}  // namespace
}  // namespace bv
