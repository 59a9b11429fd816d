// The menu and its commands against a scripted agent: what each click does,
// what it logs, and what the menu shows afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "app/backup_commands.h"
#include "app/tray.h"
#include "app/tray_fixture.h"
#include "backups/store.h"
#include "base/path_text.h"
#include "base/sha256.h"
#include "platform/files.h"
#include "service/pairing.h"
#include "support/eventually.h"
#include "support/file_helpers.h"
#include "text/tr.h"

namespace bv {
namespace {

using namespace std::chrono_literals;

// Fills the tray's callbacks with lambdas that count calls or answer from the fields below. A test
// either calls buildMenu and drives the callbacks on its own thread, or calls startLoop and then
// sends clicks, which are carried out on the loop's thread; settle() comes between a click and the
// checks on what it did.
class CommandsTest : public testing::TrayFixture {
 protected:
  void SetUp() override {
    TrayFixture::SetUp();
    // A failed ASSERT in the base SetUp leaves that function alone, so it must be looked for here
    // before the base's members are used.
    if (HasFatalFailure()) return;
    // The slash at the end is deliberate: the test of the opened pages expects it to be kept.
    cfg_->Server = "http://127.0.0.1:8080/";
    status_.Installs.push_back(Install{});

    // Hands out a copy made under the lock. The tests change status_ itself before the menu is
    // built; later changes are made to a copy and sent through onStatus_.
    t_.agent.status = [this] {
      std::lock_guard lock(mu_);
      return status_;
    };
    // Keeps the function the tray registers, so that a test can report a new status as the agent
    // would.
    t_.agent.setOnStatus = [this](std::function<void(Status)> f) { onStatus_ = std::move(f); };
    t_.agent.run = [](const Context&) {};
    t_.agent.syncNow = [this] { ++syncs_; };
    t_.agent.pair = [this](std::function<void(const std::string&)> open) {
      // Counted before the error is looked at, so failed attempts count too.
      ++pairs_;
      if (!pairError_.empty()) return Error::New(pairError_);
      open(verification_);
      return Error();
    };
    t_.agent.cancelPairing = [this] { ++cancelPairings_; };
    t_.agent.disconnect = [this] { ++disconnects_; };
    t_.logPath = "/tmp/companion.log";
    t_.quitTray = [this] { ++trayQuits_; };
    t_.autoStart = [this] { return autoStartOn_; };
    t_.setAutoStart = [this](bool on) {
      // On failure autoStartOn_ stays as it was, and autoStart goes on reporting the old state.
      if (!autoStartError_.empty()) return Error::New(autoStartError_);
      autoStartOn_ = on;
      return Error();
    };
  }

  void TearDown() override {
    // The fault is set outside the fixture and would outlast a test that stopped early, making the
    // next test's saves fail.
    InjectAtomicWriteFaultForTesting(AtomicWriteFault::kNone);
    // Quit ends the loop so that the join can return. A test that has already joined the loop
    // itself skips this.
    if (loop_.joinable()) {
      click(t_.quit);
      loop_.join();
    }
    TrayFixture::TearDown();
  }

  Status status_;
  std::function<void(Status)> onStatus_;
  // Atomic because the loop's thread counts while the test's thread reads.
  std::atomic<int> syncs_{0}, pairs_{0}, cancelPairings_{0}, disconnects_{0}, trayQuits_{0};
  std::string pairError_;
  std::string verification_ = "https://example.org/device?code=X";
  bool autoStartOn_ = true;
  std::string autoStartError_;
};

// Items are checked by their place in the menu. Hidden items keep their places and are part of the
// 26, so adding or moving an item shifts the numbers after it.
TEST_F(CommandsTest, MenuAsBuiltForAnUnpairedPC) {
  // Two different values, so that the marks of items 11 and 12 cannot be swapped unnoticed.
  cfg_->SetFlags(false, true);
  buildMenu(t_);
  std::vector<TrayItem> items = menu_.Items();
  ASSERT_EQ(items.size(), 26u);
  const std::string ellipsis = "\xE2\x80\xA6";
  EXPECT_EQ(items[0].title, "Not connected");
  EXPECT_FALSE(items[0].enabled);
  EXPECT_FALSE(items[1].visible);
  EXPECT_FALSE(items[2].visible);  // Add a game folder: a game is found
  EXPECT_EQ(items[3].kind, TrayItem::Kind::kSeparator);
  EXPECT_EQ(items[4].title, "Connect to brisvane.example" + ellipsis);
  EXPECT_TRUE(items[4].visible);
  EXPECT_FALSE(items[5].visible);  // Cancel pairing
  EXPECT_TRUE(items[6].visible);   // Sync now: shown, greyed out
  EXPECT_FALSE(items[6].enabled);
  EXPECT_FALSE(items[8].visible);  // Review screenshots
#ifdef _WIN32
  EXPECT_EQ(items[10].title, "Start with Windows");
#else
  EXPECT_EQ(items[10].title, "Start at login");
#endif
  EXPECT_TRUE(items[10].checked);  // from the login entry
  EXPECT_FALSE(items[11].checked);
  EXPECT_TRUE(items[12].checked);
  EXPECT_FALSE(items[13].checked);
  EXPECT_EQ(items[14].title, "Game folders");
  EXPECT_TRUE(items[14].visible);
  EXPECT_EQ(items[16].title, "Restore a backup");
  EXPECT_FALSE(items[16].visible);  // no backups kept here
  EXPECT_FALSE(items[17].visible);  // Open backups folder
  EXPECT_FALSE(items[18].visible);  // Download version (none offered)
  EXPECT_FALSE(items[19].visible);  // Check for updates: off without its task
  EXPECT_FALSE(items[20].visible);  // Restart to update (none ready)
  EXPECT_FALSE(items[21].visible);  // Install updates automatically: not the installed copy
  EXPECT_EQ(items[22].title, "Language");
  ASSERT_EQ(items[22].children.size(), 12u);
  EXPECT_EQ(items[22].children[0].title, "Automatic");
  EXPECT_TRUE(items[22].children[0].checked);
  EXPECT_EQ(items[22].children[2].title, "Deutsch");
  EXPECT_FALSE(items[22].children[2].checked);
  EXPECT_FALSE(items[24].visible);  // Disconnect
  EXPECT_EQ(items[25].title, "Quit");
  EXPECT_EQ(menu_.Tooltip(), "Brisvane: Not connected");

  // Status changes reach the menu through the agent's callback.
  Status s = status_;
  s.Paired = true;
  s.LastError = "boom";
  // Calling an empty function would throw, so the test stops here if buildMenu registered none.
  ASSERT_TRUE(onStatus_);
  onStatus_(s);
  EXPECT_FALSE(itemOf(t_.connect).visible);
  EXPECT_TRUE(itemOf(t_.disconnect).visible);
  EXPECT_TRUE(itemOf(t_.syncNow).enabled);
  EXPECT_TRUE(itemOf(t_.detail).visible);
  EXPECT_EQ(itemOf(t_.detail).title, "\xE2\x9A\xA0 boom");
  // The detail line is there for the error alone: without one it is hidden again, though the PC
  // stays paired.
  s.LastError.clear();
  onStatus_(s);
  EXPECT_FALSE(itemOf(t_.detail).visible);
}

TEST_F(CommandsTest, LanguageChoiceRelabelsMenuAndStatusAtOnceAndIsKept) {
  cfg_->SetFlags(false, true);
  startLoop();
  // The whole menu is remembered here, to be compared with the one after the way back to
  // Automatic.
  const std::vector<TrayItem> english = menu_.Items();
  click(t_.language, "de");
  settle();
  EXPECT_EQ(itemOf(t_.status).title, "Nicht verbunden");
  EXPECT_EQ(menu_.Tooltip(), "Brisvane: Nicht verbunden");
  EXPECT_EQ(itemOf(t_.connect).title, "Mit brisvane.example verbinden\xE2\x80\xA6");
  EXPECT_EQ(itemOf(t_.syncNow).tooltip, "Deine AddOn-Daten sofort hochladen");
  EXPECT_EQ(itemOf(t_.quit).title, "Beenden");
  EXPECT_EQ(itemOf(t_.language).title, "Sprache");
  EXPECT_EQ(itemOf(t_.language).children[0].title, "Automatisch");
  EXPECT_FALSE(itemOf(t_.language).children[0].checked);
  EXPECT_TRUE(itemOf(t_.language).children[2].checked);
  // The items stay where they were, in the state they had.
  EXPECT_EQ(menu_.Items().size(), english.size());
  EXPECT_FALSE(itemOf(t_.fixSV).checked);
  EXPECT_FALSE(itemOf(t_.disconnect).visible);
  // Read again from the folder, so the choice must have reached the disk and not just the
  // configuration in memory.
  Result<std::unique_ptr<Config>> saved = LoadConfig(dir_.path());
  ASSERT_TRUE(saved);
  EXPECT_EQ((*saved)->Language(), "de");

  // Back to Automatic (here: English): the menu is again byte for byte as built.
  click(t_.language, "auto");
  settle();
  EXPECT_EQ(menu_.Items(), english);
  // Automatic is stored as an empty text, not as the menu's key "auto".
  EXPECT_EQ(cfg_->Language(), "");
  // A key that names no language changes nothing.
  click(t_.language, "xx");
  settle();
  EXPECT_EQ(menu_.Items(), english);
}

TEST_F(CommandsTest, AutomaticLanguageFollowsTheInstallationsFound) {
  // Stands in for the game's setting: Korean once an installation is known.
  t_.languageFor = [](const std::string& chosen, const std::vector<Install>& installs) {
    // A language the player chose wins; the installations decide only when the stored choice names
    // none.
    if (LangOfCode(chosen)) return *LangOfCode(chosen);
    return installs.empty() ? Lang::kEn : Lang::kKo;
  };
  // The fixture starts with one installation, which would make the menu Korean from the beginning.
  status_.Installs.clear();
  buildMenu(t_);
  EXPECT_EQ(itemOf(t_.quit).title, "Quit");
  Status s = status_;
  s.Installs.push_back(Install{"C:/Games/WoW", "_retail_"});
  // No click is involved: the status report alone has to bring the new labels, and on items that
  // have nothing to do with the status, such as Quit.
  onStatus_(s);
  EXPECT_EQ(itemOf(t_.quit).title, "종료");
  EXPECT_EQ(itemOf(t_.status).title, "연결 안 됨");
}

TEST_F(CommandsTest, ToggleKeepsTheNewStateWhenTheSaveFails) {
  startLoop();
  // Makes the next saves of the configuration fail at the step that renames the written file into
  // place.
  InjectAtomicWriteFaultForTesting(AtomicWriteFault::kRename);
  click(t_.updateData);
  settle();
  // The second flag is the one updateData switches. It is off in memory and in the menu although
  // the save failed, and the failure is logged once.
  EXPECT_EQ(cfg_->Flags(), std::make_pair(true, false));
  EXPECT_FALSE(itemOf(t_.updateData).checked);
  ASSERT_EQ(logged().size(), 1u);
  EXPECT_TRUE(logged()[0].starts_with("T save config: ")) << logged()[0];

  InjectAtomicWriteFaultForTesting(AtomicWriteFault::kNone);
  click(t_.fixSV);
  settle();
  // The first flag is off now as well. This save succeeds and writes both flags, so the change
  // that could not be saved before reaches the disk with it, as the reload below shows.
  EXPECT_EQ(cfg_->Flags(), std::make_pair(false, false));
  EXPECT_FALSE(itemOf(t_.fixSV).checked);
  EXPECT_EQ(logged().size(), 1u);
  Result<std::unique_ptr<Config>> saved = LoadConfig(dir_.path());
  ASSERT_TRUE(saved);
  EXPECT_EQ((*saved)->Flags(), std::make_pair(false, false));

  click(t_.syncShots);
  settle();
  EXPECT_TRUE(cfg_->Screenshots().first);
  EXPECT_TRUE(itemOf(t_.syncShots).checked);
}

// Unlike the flags above, this mark follows the login entry: when the change is refused, the entry
// is still there and the mark has to stay.
TEST_F(CommandsTest, FailedAutostartChangeKeepsTheMark) {
  startLoop();
  autoStartError_ = "access denied";
  click(t_.autostart);
  settle();
  EXPECT_TRUE(itemOf(t_.autostart).checked);
  ASSERT_EQ(logged().size(), 1u);
  EXPECT_EQ(logged()[0], "T autostart: access denied\n");

  // The same click again, now without the error, shows that the earlier refusal left nothing
  // behind that blocks a later change.
  autoStartError_.clear();
  click(t_.autostart);
  settle();
  EXPECT_FALSE(itemOf(t_.autostart).checked);
  EXPECT_FALSE(autoStartOn_);
}

TEST_F(CommandsTest, PagesLogAndAgentCommands) {
  startLoop();
  click(t_.open);
  click(t_.reviewShots);
  click(t_.openLog);
  click(t_.syncNow);
  click(t_.cancelPair);
  // The PC is not paired here, so this item is hidden in the menu; its command is carried out all
  // the same.
  click(t_.disconnect);
  settle();
  // The stored address is used as it is, trailing slash and all.
  EXPECT_EQ(opened(),
            (std::vector<std::string>{"http://127.0.0.1:8080//dashboard",
                                      "http://127.0.0.1:8080//gallery", "/tmp/companion.log"}));
  EXPECT_EQ(syncs_, 1);
  EXPECT_EQ(cancelPairings_, 1);
  EXPECT_EQ(disconnects_, 1);
}

TEST_F(CommandsTest, PagesWithAnotherSchemeAreNeverOpened) {
  cfg_->Server = "file:///etc";
  startLoop();
  click(t_.open);
  settle();
  // The refusal is silent: nothing is opened and nothing is logged, whereas a refused pairing
  // address does get a log line.
  EXPECT_TRUE(opened().empty());
  EXPECT_TRUE(logged().empty());
}

TEST_F(CommandsTest, PairingOpensOnlyWebAddresses) {
  // No loop is started: pair() is called directly, so its effects can be checked without settle().
  buildMenu(t_);
  pair(t_);
  verification_ = "file:///C:/evil.exe";
  pair(t_);
  pairError_ = "connection refused";
  pair(t_);
  // All three attempts reached the agent. The first opened its page, the second was stopped at the
  // address, and the third failed before any address was given.
  EXPECT_EQ(pairs_, 3);
  EXPECT_EQ(opened(), std::vector<std::string>{"https://example.org/device?code=X"});
  EXPECT_EQ(logged(), (std::vector<std::string>{"T open the pairing page: file:///C:/evil.exe\n",
                                                "T pairing: connection refused\n"}));
}

TEST_F(CommandsTest, QuitStopsEverythingOnce) {
  startLoop();
  bool cancelled = false;
  t_.cancel = [&] { cancelled = true; };
  click(t_.quit);
  // Waits for the loop to end, so `cancelled` can be a plain bool read afterwards, and TearDown
  // finds no thread left to stop.
  loop_.join();
  EXPECT_TRUE(cancelled);
  // Quit also calls off a pairing, without asking whether one is under way.
  EXPECT_EQ(cancelPairings_, 1);
  EXPECT_EQ(trayQuits_, 1);
  // After Quit nobody listens: clicks are dropped, a second quit does nothing.
  EXPECT_FALSE(menu_.ClickWhenWaitingForTesting(t_.syncNow, 20ms));
  quit(t_);
  EXPECT_EQ(trayQuits_, 1);
  EXPECT_EQ(syncs_, 0);
}

TEST_F(CommandsTest, AClickMadeWhileACommandRunsIsCarriedOutAfterIt) {
  // `entered` tells the test that the command has begun, and `release` lets it finish. Between the
  // two the loop is known to be busy.
  std::promise<void> entered, release;
  std::shared_future<void> go = release.get_future().share();
  t_.agent.disconnect = [&] {
    entered.set_value();
    go.wait();
  };
  startLoop();
  click(t_.disconnect);
  entered.get_future().wait();
  // Sent without waiting for the loop to listen, since it cannot do so before the release below.
  menu_.Click(t_.syncNow);  // the loop is busy
  menu_.Click(t_.quit);
  release.set_value();
  // Quit was clicked last, so once the loop has ended the sync click before it must have been
  // dealt with; a count of 1 shows that it was neither lost nor doubled.
  loop_.join();
  EXPECT_EQ(syncs_, 1);
  EXPECT_EQ(trayQuits_, 1);
}

TEST_F(CommandsTest, TickerRedrawsEveryThirtySeconds) {
  FakeClock clock;
  t_.clock = &clock;
  status_.Paired = true;
  // 45 seconds count as "just now". After 29 more the sync is 74 seconds old but the title is
  // unchanged, as nothing has redrawn it; at 30 the ticker does, and 75 seconds read as "1 min
  // ago".
  status_.LastSync = clock.WallNow() - 45s;
  buildMenu(t_);
  const std::string dot = " \xC2\xB7 ";
  EXPECT_EQ(itemOf(t_.status).title, "Connected" + dot + "last sync just now");

  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  std::jthread tick([&, ctx = ctx] { ticker(t_, ctx); });
  // Declared after the thread, so destroyed before it. Without the cancel, a failed ASSERT below
  // would leave the thread's destructor waiting for a ticker that has no reason to end.
  std::shared_ptr<void> stop(nullptr, [&](void*) { cancel(); });  // before the join
  // The clock may be moved only once the ticker waits on it; time that passed before would not
  // count towards its thirty seconds.
  ASSERT_TRUE(clock.AwaitWaiters(1));
  clock.Advance(29s);
  ASSERT_TRUE(clock.AwaitWaiters(1));
  EXPECT_EQ(itemOf(t_.status).title, "Connected" + dot + "last sync just now");
  clock.Advance(1s);
  // The ticker redraws on its own thread, some time after the clock has moved, so the title is
  // polled for.
  testing::Eventually([&] { return !itemOf(t_.status).title.ends_with("just now"); });
  EXPECT_EQ(itemOf(t_.status).title, "Connected" + dot + "last sync 1 min ago");
}

TEST_F(CommandsTest, RestoreABackupAsksThenRestoresOrSaysWhyNot) {
  BackupStore store(dir_.path() / "data", RealClock());
  const auto sv = dir_.path() / "WoW" / "_retail_" / "WTF" / "Account" / "ACC" / "SavedVariables" /
                  "Brisvane.lua";
  std::filesystem::create_directories(sv.parent_path());
  const std::string good = "BrisvaneDB = { gold = 1 }";
  // The time of change is 1,700,000,000 seconds in nanoseconds; the question further down must
  // show this moment, not the time of the test run.
  ASSERT_FALSE(store.Keep({.Flavor = "_retail_",
                           .Account = "ACC",
                           .SourcePath = PathToUtf8(sv),
                           .ModTimeNs = 1'700'000'000'000'000'000,
                           .Sha256 = Sha256Hex(good),
                           .Bytes = good}));
  testing::WriteAll(sv, "BrisvaneDB = { gol");  // cut short
  t_.backups = &store;
  // The callbacks read these two anew at each call, so the test steers the next restore by
  // changing them in between.
  bool answer = false, running = true;
  std::vector<std::string> asked, told;
  t_.ask = [&](const std::string& q) {
    asked.push_back(q);
    return answer;
  };
  t_.tell = [&](const std::string& m) { told.push_back(m); };
  t_.gameRunning = [&] { return running; };
  startLoop();

  // Per account, its backups, each known by its key.
  std::vector<TrayItem> accounts = itemOf(t_.restore).children;
  ASSERT_EQ(accounts.size(), 1u);
  EXPECT_EQ(accounts[0].title, "ACC (_retail_)");
  ASSERT_EQ(accounts[0].children.size(), 1u);
  const std::string key = accounts[0].children[0].key;
  EXPECT_TRUE(key.starts_with("_retail_/ACC/")) << key;
  // An ASSERT inside a lambda leaves the lambda alone; the checks after each call would then show
  // the missing restore.
  auto restore = [&](const std::string& k) {
    ASSERT_TRUE(menu_.ClickWhenWaitingForTesting(TrayClick{t_.restore, k}));
    settle();
  };

  restore(key);  // answered no
  ASSERT_EQ(asked.size(), 1u);
  // The account as its entry names it, and the backup's date and time alone
  // (not its size).
  const std::string when =
      BackupTimeText(std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000)),
                     t_.toLocal, false);
  EXPECT_TRUE(asked[0].starts_with("Restore the backup of ACC (_retail_) from " + when + "?\n"))
      << asked[0];
  answer = true;
  // The question comes before the look at the game: it is asked a second time here, and the
  // refusal is told only after the yes.
  restore(key);  // the game runs
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find(errGameRunning.message()), std::string::npos) << told[0];
  EXPECT_EQ(testing::ReadAll(sv), "BrisvaneDB = { gol");

  restore("_retail_/ACC/2000-01-01T00-00-00Z-000000000000.lua.gz");  // not listed
  // Still two questions: a key that is not in the list is dropped before the player is asked.
  EXPECT_EQ(asked.size(), 2u);

  running = false;
  restore(key);
  EXPECT_EQ(testing::ReadAll(sv), good);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_NE(told[1].find("is back in place"), std::string::npos) << told[1];
  // The replaced file is listed as a backup of its own.
  EXPECT_EQ(itemOf(t_.restore).children.at(0).children.size(), 2u);
}

// An account in two installations: the menu names each, the question names
// the chosen one, and only its file is restored.
TEST_F(CommandsTest, RestoreABackupOfOneOfTwoInstallations) {
  BackupStore store(dir_.path() / "data", RealClock());
  auto svOf = [&](const std::filesystem::path& install) {
    return install / "_retail_" / "WTF" / "Account" / "SAME" / "SavedVariables" / "Brisvane.lua";
  };
  const std::filesystem::path native = dir_.path() / "WoW";
  const std::filesystem::path wine = dir_.path() / "prefix" / "drive_c" / "WoW";
  // Flavor, account and time are equal for both, so the contents carry the installation's path:
  // they give the backups different hashes and show later which one was restored.
  for (const auto& install : {native, wine}) {
    const std::filesystem::path sv = svOf(install);
    std::filesystem::create_directories(sv.parent_path());
    const std::string content = "BrisvaneDB = { from = \"" + PathToUtf8(install) + "\" }";
    ASSERT_FALSE(store.Keep({.Flavor = "_retail_",
                             .Account = "SAME",
                             .SourcePath = PathToUtf8(sv),
                             .ModTimeNs = 1'700'000'000'000'000'000,
                             .Sha256 = Sha256Hex(content),
                             .Bytes = content}));
    // Neither file matches its backup any more, so the one that is restored stands out.
    testing::WriteAll(sv, "BrisvaneDB = {}");
  }
  t_.backups = &store;
  std::vector<std::string> asked;
  t_.ask = [&](const std::string& q) {
    asked.push_back(q);
    return true;
  };
  t_.tell = [](const std::string&) {};
  t_.gameRunning = [] { return false; };
  startLoop();

  std::vector<TrayItem> accounts = itemOf(t_.restore).children;
  ASSERT_EQ(accounts.size(), 2u);
  const std::string wineTitle = "SAME (_retail_, " + PathToUtf8(wine) + ")";
  // Points into `accounts`, the copy taken above, so it stays valid while the loop rebuilds the
  // menu.
  const TrayItem* chosen = nullptr;
  // Looked up by title, as the order of the two installations is not relied on.
  for (const TrayItem& a : accounts) {
    if (a.title == wineTitle) chosen = &a;
  }
  ASSERT_TRUE(chosen) << accounts[0].title << " | " << accounts[1].title;
  ASSERT_EQ(chosen->children.size(), 1u);
  ASSERT_TRUE(menu_.ClickWhenWaitingForTesting(TrayClick{t_.restore, chosen->children[0].key}));
  settle();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find(wineTitle), std::string::npos) << asked[0];
  EXPECT_EQ(testing::ReadAll(svOf(wine)), "BrisvaneDB = { from = \"" + PathToUtf8(wine) + "\" }");
  // The other installation's file keeps what the test wrote, though it shares the flavor and the
  // account name.
  EXPECT_EQ(testing::ReadAll(svOf(native)), "BrisvaneDB = {}");
}

}  // namespace
}  // namespace bv
