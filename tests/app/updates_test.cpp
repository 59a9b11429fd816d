// The tray's part in updates: the offer's item and tooltip note, its click
// opening the release notes, the look on demand, and the checker's memory
// in the configuration.
#include "app/updates.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/read_file.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

class UpdatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Result<std::unique_ptr<Config>> loaded = LoadConfig(dir_.path());
    ASSERT_TRUE(loaded);
    cfg_ = std::move(*loaded);
    t_.agent.status = [] {
      Status s;
      s.Installs.push_back(Install{});
      return s;
    };
    t_.agent.setOnStatus = [](std::function<void(Status)>) {};
    t_.cfg = cfg_.get();
    t_.log = std::make_shared<Logger>(
        [this](std::string_view line) {
          std::lock_guard lock(mu_);
          logged_.emplace_back(line);
        },
        [] { return std::string("T"); });
    t_.menu = &menu_;
    t_.shellOpen = [this](const std::string& target) {
      std::lock_guard lock(mu_);
      opened_.push_back(target);
      return true;
    };
    t_.autoStart = [] { return false; };
  }

  void TearDown() override {
    if (loop_.joinable()) {
      menu_.Close();
      loop_.join();
    }
  }

  void Start() {
    buildMenu(t_);
    loop_ = std::thread([this] { commandLoop(t_); });
  }

  // Clicks, then waits until the loop took the next click (the command done).
  void Click(int id) {
    ASSERT_TRUE(menu_.ClickWhenWaitingForTesting(id));
    ASSERT_TRUE(menu_.ClickWhenWaitingForTesting(t_.status));
  }

  TrayItem ItemOf(int id) { return menu_.Items()[static_cast<size_t>(id)]; }

  testing::TempDir dir_;
  std::unique_ptr<Config> cfg_;
  TrayMenu menu_;
  Tray t_;
  std::thread loop_;
  std::mutex mu_;
  std::vector<std::string> logged_, opened_;
};

TEST_F(UpdatesTest, AnOfferShowsItsItemAndNoteAndOpensItsNotes) {
  std::atomic<int> looks{0};
  t_.checkUpdates = [&looks] { ++looks; };
  Start();
  EXPECT_FALSE(ItemOf(t_.downloadUpdate).visible);
  EXPECT_TRUE(ItemOf(t_.checkUpdate).visible);
  EXPECT_EQ(menu_.Tooltip(), "Brisvane: Not connected");

  Release r;
  r.version = *ReleaseVersion::Parse("1.2.0");
  r.notes = "https://brisvane.example/releases/1.2.0";
  offerUpdate(t_, r);
  EXPECT_TRUE(ItemOf(t_.downloadUpdate).visible);
  EXPECT_EQ(ItemOf(t_.downloadUpdate).title, "Download version 1.2.0\xE2\x80\xA6");
  EXPECT_EQ(menu_.Tooltip(), "Brisvane: Not connected \xC2\xB7 update 1.2.0 available");

  Click(t_.downloadUpdate);
  Click(t_.checkUpdate);
  std::lock_guard lock(mu_);
  EXPECT_EQ(opened_, std::vector<std::string>{r.notes});
  EXPECT_EQ(looks, 1);
}

TEST_F(UpdatesTest, WithUpdatesOffThereIsNoLookOnDemand) {
  Start();
  EXPECT_FALSE(ItemOf(t_.checkUpdate).visible);
  EXPECT_FALSE(ItemOf(t_.downloadUpdate).visible);
}

// The installed copy: a ready update is offered as "Restart to update to
// <version>", which installs it; automatic installing is a check item kept
// in the configuration; a failed install shows in the tooltip.
TEST_F(UpdatesTest, TheInstalledCopyOffersARestartAndAutomaticInstalling) {
  std::atomic<int> installs{0}, wakes{0};
  t_.checkUpdates = [] {};
  t_.installUpdate = [&]() -> Error {
    ++installs;
    return Error();
  };
  t_.wakeInstaller = [&wakes] { ++wakes; };
  Start();
  EXPECT_FALSE(ItemOf(t_.restartUpdate).visible);
  EXPECT_TRUE(ItemOf(t_.autoInstall).visible);
  EXPECT_TRUE(ItemOf(t_.autoInstall).checked);

  Release r;
  r.version = *ReleaseVersion::Parse("1.2.0");
  readyToInstall(t_, r);
  EXPECT_TRUE(ItemOf(t_.restartUpdate).visible);
  EXPECT_FALSE(ItemOf(t_.downloadUpdate).visible);
  EXPECT_EQ(ItemOf(t_.restartUpdate).title, "Restart to update to 1.2.0");
  EXPECT_EQ(menu_.Tooltip(), "Brisvane: Not connected \xC2\xB7 update 1.2.0 available");

  Click(t_.restartUpdate);
  EXPECT_EQ(installs, 1);
  installFailed(t_, "1.2.0");
  EXPECT_EQ(menu_.Tooltip(),
            "Brisvane: Not connected \xC2\xB7 update 1.2.0 could not be installed");

  Click(t_.autoInstall);
  EXPECT_FALSE(ItemOf(t_.autoInstall).checked);
  EXPECT_EQ(wakes, 1);
  auto again = LoadConfig(dir_.path());
  ASSERT_TRUE(again);
  EXPECT_FALSE((*again)->UpdateInstall());

  // A change of language relabels both in place.
  chooseLanguage(t_, "de");
  EXPECT_EQ(ItemOf(t_.restartUpdate).title, "Neu starten, um auf 1.2.0 zu aktualisieren");
  EXPECT_TRUE(ItemOf(t_.restartUpdate).visible);
  EXPECT_EQ(ItemOf(t_.autoInstall).title, "Updates automatisch installieren");
  EXPECT_FALSE(ItemOf(t_.autoInstall).checked);
}

TEST_F(UpdatesTest, TheCheckersMemoryIsSavedInTheConfiguration) {
  ConfigUpdateMemory memory(*cfg_, t_.log);
  const int number = memory.RolloutNumber();
  memory.SetHighestSeen("1.3.0");
  auto again = LoadConfig(dir_.path());
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->UpdateHighestSeen(), "1.3.0");
  EXPECT_EQ((*again)->UpdateRolloutNumber(), number);
}

}  // namespace
}  // namespace bv
