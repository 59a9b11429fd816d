// The tray's part in updates: the offer's item and tooltip note, its click
// opening the release notes, the look on demand, and the checker's memory
// in the configuration.
#include "app/updates.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/tray_fixture.h"
#include "base/read_file.h"

namespace bv {
namespace {

class UpdatesTest : public testing::TrayFixture {
 protected:
  void SetUp() override {
    TrayFixture::SetUp();
    t_.agent.status = [] {
      Status s;
      s.Installs.push_back(Install{});
      return s;
    };
    t_.agent.setOnStatus = [](std::function<void(Status)>) {};
    t_.autoStart = [] { return false; };
  }

  // Clicks, then waits until the command is done.
  void clickDone(int id) {
    click(id);
    settle();
  }
};

TEST_F(UpdatesTest, AnOfferShowsItsItemAndNoteAndOpensItsNotes) {
  std::atomic<int> looks{0};
  t_.checkUpdates = [&looks] { ++looks; };
  startLoop();
  EXPECT_FALSE(itemOf(t_.downloadUpdate).visible);
  EXPECT_TRUE(itemOf(t_.checkUpdate).visible);
  EXPECT_EQ(menu_.Tooltip(), "Brisvane: Not connected");

  Release r;
  r.version = *ReleaseVersion::Parse("1.2.0");
  r.notes = "https://brisvane.example/releases/1.2.0";
  offerUpdate(t_, r);
  EXPECT_TRUE(itemOf(t_.downloadUpdate).visible);
  EXPECT_EQ(itemOf(t_.downloadUpdate).title, "Download version 1.2.0\xE2\x80\xA6");
  EXPECT_EQ(menu_.Tooltip(), "Brisvane: Not connected \xC2\xB7 update 1.2.0 available");

  clickDone(t_.downloadUpdate);
  clickDone(t_.checkUpdate);
  EXPECT_EQ(opened(), std::vector<std::string>{r.notes});
  EXPECT_EQ(looks, 1);
}

TEST_F(UpdatesTest, WithUpdatesOffThereIsNoLookOnDemand) {
  startLoop();
  EXPECT_FALSE(itemOf(t_.checkUpdate).visible);
  EXPECT_FALSE(itemOf(t_.downloadUpdate).visible);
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
  startLoop();
  EXPECT_FALSE(itemOf(t_.restartUpdate).visible);
  EXPECT_TRUE(itemOf(t_.autoInstall).visible);
  EXPECT_TRUE(itemOf(t_.autoInstall).checked);

  Release r;
  r.version = *ReleaseVersion::Parse("1.2.0");
  readyToInstall(t_, r);
  EXPECT_TRUE(itemOf(t_.restartUpdate).visible);
  EXPECT_FALSE(itemOf(t_.downloadUpdate).visible);
  EXPECT_EQ(itemOf(t_.restartUpdate).title, "Restart to update to 1.2.0");
  EXPECT_EQ(menu_.Tooltip(), "Brisvane: Not connected \xC2\xB7 update 1.2.0 available");

  clickDone(t_.restartUpdate);
  EXPECT_EQ(installs, 1);
  installFailed(t_, "1.2.0");
  EXPECT_EQ(menu_.Tooltip(),
            "Brisvane: Not connected \xC2\xB7 update 1.2.0 could not be installed");

  clickDone(t_.autoInstall);
  EXPECT_FALSE(itemOf(t_.autoInstall).checked);
  EXPECT_EQ(wakes, 1);
  auto again = LoadConfig(dir_.path());
  ASSERT_TRUE(again);
  EXPECT_FALSE((*again)->UpdateInstall());

  // A change of language relabels both in place.
  chooseLanguage(t_, "de");
  EXPECT_EQ(itemOf(t_.restartUpdate).title, "Neu starten, um auf 1.2.0 zu aktualisieren");
  EXPECT_TRUE(itemOf(t_.restartUpdate).visible);
  EXPECT_EQ(itemOf(t_.autoInstall).title, "Updates automatisch installieren");
  EXPECT_FALSE(itemOf(t_.autoInstall).checked);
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
