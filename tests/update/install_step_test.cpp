// The installed copy's install step with fakes for the download, the game
// check and the installer: when an update is ready, when it is installed
// (no game, automatic on, or asked for), and how the next start reports
// the last install. The updates folder is real.
#include "update/install_step.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/read_file.h"
#include "base/sha256.h"
#include "platform/files.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

using namespace std::chrono_literals;
using testing::Eventually;

constexpr char kSetupBytes[] = "MZ the setup of 1.0.1";

// Size and hash are taken from `bytes`, so the release matches a download only when the fake
// serves those same bytes. The version is dereferenced unchecked and has to be one that parses.
Release releaseOf(const std::string& version, const std::string& bytes = kSetupBytes) {
  Release r;
  r.version = *ReleaseVersion::Parse(version);
  r.size = bytes.size();
  r.sha256 = Sha256Hex(bytes);
  return r;
}

class InstallStepTest : public ::testing::Test {
 protected:
  InstallStepTest() {
    NewContext();
    MakeInstaller("1.0.0");
  }

  // A cancelled context stays cancelled, so each run needs a fresh one; StopRun calls this after
  // joining the thread.
  void NewContext() {
    auto [ctx, cancel] = Context::WithCancel(Context::Background());
    ctx_ = ctx;
    cancel_ = cancel;
  }

  // The thread has to be joined before the members go: it uses installer_, and destroying a
  // joinable std::thread ends the process.
  void TearDown() override { StopRun(); }

  // A new installer over the same folder, as a new start of the program is.
  void MakeInstaller(const std::string& running) {
    // The running thread works on the object that installer_ owns, so it is stopped before that
    // object is replaced below.
    StopRun();
    InstallSteps steps{
        .download =
            [this](const Context&, const Release&, const std::filesystem::path& path) {
              // Counted before the outcome is decided, so a failed download counts too; the game
              // looks and installer starts are counted the same way.
              ++downloads_;
              if (!downloadWorks_) return Error::New("service down");
              return WriteFileAtomic(path, served_);
            },
        .gameRunning = [this]() -> Result<bool> {
          ++gameLooks_;
          if (gameUnknown_) return Fail("the process list cannot be read");
          return game_.load();
        },
        .startInstaller =
            [this](const std::filesystem::path& setup, const std::string&) {
              ++starts_;
              started_ = setup;
              return startWorks_ ? Error() : Error::New("access denied");
            },
        .automatic = [this] { return automatic_.load(); },
        .installerRunning = [this] { return setupRuns_.load(); },
    };
    installer_ = std::make_unique<UpdateInstaller>(dir_.path() / "updates", running,
                                                   std::move(steps), log_, clock_);
    // Set only after construction, so it cannot hear of anything the constructor finds out; tests
    // read that through LastInstall(). Each failure is kept as one text, such as "1.0.1: access
    // denied".
    installer_->OnFailed = [this](const InstallFailure& f) {
      std::lock_guard lock(mu_);
      failures_.push_back(f.version + ": " + f.why);
    };
  }

  // ctx_ is read on the new thread. That is why StopRun replaces it only after the join.
  void StartRun() {
    run_ = std::thread([this] { installer_->Run(ctx_); });
  }
  // Does nothing when no thread runs, so it may be called at any time. The order matters:
  // cancelling lets Run return, the join waits for that, and only then is a new context put in
  // place.
  void StopRun() {
    if (!run_.joinable()) return;
    cancel_();
    run_.join();
    NewContext();
  }

  // Searches every line since the test began, so an earlier step's line can match too; clear
  // lines_ first where that matters.
  bool Logged(const std::string& part) {
    std::lock_guard lock(mu_);
    for (const std::string& l : lines_) {
      if (l.find(part) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> Failures() {
    std::lock_guard lock(mu_);
    return failures_;
  }
  std::filesystem::path At(const char* name) { return dir_.path() / "updates" / name; }
  // A failed ASSERT leaves only this helper, not the test that called it. The folder is made each
  // time because some tests remove it between cases.
  void Write(const char* name, const std::string& text) {
    ASSERT_FALSE(MakeDirs(dir_.path() / "updates"));
    ASSERT_FALSE(WriteFileAtomic(At(name), text));
  }

  testing::TempDir dir_;
  FakeClock clock_;
  // Guards lines_ and failures_, which the Run thread also writes. It is declared before log_ and
  // installer_ so that it outlives both.
  std::mutex mu_;
  std::vector<std::string> lines_, failures_;
  std::shared_ptr<Logger> log_ = std::make_shared<Logger>(
      [this](std::string_view line) {
        std::lock_guard lock(mu_);
        lines_.emplace_back(line);
      },
      [] { return std::string("T"); });
  // What the fake download writes, whatever release was asked for; a test that offers other bytes
  // has to change it before the offer.
  std::string served_ = kSetupBytes;
  // Atomic because tests flip these while the Run thread reads them through the fakes.
  std::atomic<bool> downloadWorks_{true}, game_{false}, gameUnknown_{false}, automatic_{true},
      startWorks_{true}, setupRuns_{false};
  std::atomic<int> downloads_{0}, gameLooks_{0}, starts_{0};
  std::filesystem::path started_;
  // Declared after the members its callbacks use, so it is destroyed before them.
  std::unique_ptr<UpdateInstaller> installer_;
  Context ctx_ = Context::Background();
  Context::CancelFunc cancel_;
  std::thread run_;
};

TEST_F(InstallStepTest, AnOfferIsReadyOnceItsDownloadIsThereAndIntact) {
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  downloadWorks_ = false;
  // A failed download makes the offer return false and leaves neither a ready version nor a file
  // under the final name.
  EXPECT_FALSE(installer_->Offer(ctx, releaseOf("1.0.1")));
  EXPECT_EQ(installer_->Ready(), "");
  EXPECT_FALSE(std::filesystem::exists(At(kUpdateSetupName)));

  downloadWorks_ = true;
  EXPECT_TRUE(installer_->Offer(ctx, releaseOf("1.0.1")));
  EXPECT_EQ(installer_->Ready(), "1.0.1");
  EXPECT_TRUE(installer_->Offer(ctx, releaseOf("1.0.1")));  // the same feed again
  // One failed and one successful download; the repeated offer used what was already there.
  EXPECT_EQ(downloads_, 2);

  // A later start finds the intact download and fetches nothing.
  MakeInstaller("1.0.0");
  EXPECT_TRUE(installer_->Offer(ctx, releaseOf("1.0.1")));
  EXPECT_EQ(downloads_, 2);
  // A file that is not the release's is fetched anew.
  Write(kUpdateSetupName, "MZ something else");
  MakeInstaller("1.0.0");
  EXPECT_TRUE(installer_->Offer(ctx, releaseOf("1.0.1")));
  EXPECT_EQ(downloads_, 3);
  EXPECT_EQ(*ReadFile(At(kUpdateSetupName)), kSetupBytes);
}

TEST_F(InstallStepTest, AutomaticInstallWaitsUntilNoGameRuns) {
  game_ = true;
  ASSERT_TRUE(installer_->Offer(Context::Background(), releaseOf("1.0.1")));
  StartRun();
  // The log line proves that Run has looked at the game and chose to wait, so the zero starts
  // checked below are not just an early reading.
  ASSERT_TRUE(Eventually([&] { return Logged("is installed once the game is closed"); }));
  // Time may move only once Run waits on the clock. A wait begun after Advance would count from
  // the later time and miss this step.
  ASSERT_TRUE(clock_.AwaitWaiters(1));
  clock_.Advance(kGamePoll);
  ASSERT_TRUE(Eventually([&] { return gameLooks_ >= 2; }));
  // Run waiting again means that it has finished acting on the second look, so starts_ can be
  // checked at once.
  ASSERT_TRUE(clock_.AwaitWaiters(1));
  EXPECT_EQ(starts_, 0);
  EXPECT_FALSE(std::filesystem::exists(At(kInstallingName)));

  // Not knowing counts as running.
  gameUnknown_ = true;
  game_ = false;
  clock_.Advance(kGamePoll);
  ASSERT_TRUE(Eventually([&] { return gameLooks_ >= 3; }));
  ASSERT_TRUE(clock_.AwaitWaiters(1));
  EXPECT_EQ(starts_, 0);

  gameUnknown_ = false;
  clock_.Advance(kGamePoll);
  ASSERT_TRUE(Eventually([&] { return starts_ == 1; }));
  EXPECT_EQ(started_, At(kUpdateSetupName));
  // The marker holds two lines: the version being installed, then the version that started it. The
  // next start judges the outcome from these.
  EXPECT_EQ(*ReadFile(At(kInstallingName)), "1.0.1\n1.0.0\n");
  // Once started, it is not started again.
  ASSERT_TRUE(clock_.AwaitWaiters(1));
  // The release is still offered, no game runs and automatic is on, yet another poll has to leave
  // the count at one.
  clock_.Advance(kGamePoll);
  ASSERT_TRUE(clock_.AwaitWaiters(1));
  EXPECT_EQ(starts_, 1);
}

TEST_F(InstallStepTest, WithAutomaticInstallingOffOnlyTheMenuInstalls) {
  automatic_ = false;
  game_ = true;
  ASSERT_TRUE(installer_->Offer(Context::Background(), releaseOf("1.0.1")));
  StartRun();
  // Three whole polls pass, enough for Run to act if it were going to.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(clock_.AwaitWaiters(1));
    clock_.Advance(kGamePoll);
  }
  ASSERT_TRUE(clock_.AwaitWaiters(1));
  EXPECT_EQ(starts_, 0);
  // With automatic off the game is not even looked for, although the fake would have said that one
  // runs.
  EXPECT_EQ(gameLooks_, 0);

  // The player asked: installed although the game runs.
  EXPECT_FALSE(installer_->InstallNow());
  EXPECT_EQ(starts_, 1);
  EXPECT_EQ(*ReadFile(At(kInstallingName)), "1.0.1\n1.0.0\n");
}

TEST_F(InstallStepTest, NothingIsInstalledThatIsNotReadyAndVerified) {
  EXPECT_TRUE(installer_->InstallNow());  // nothing ready
  ASSERT_TRUE(installer_->Offer(Context::Background(), releaseOf("1.0.1")));
  // The file was intact when offered and is swapped afterwards. InstallNow has to check it again
  // before starting, and then withdraw the version from Ready().
  Write(kUpdateSetupName, "MZ changed after the check");
  EXPECT_TRUE(installer_->InstallNow());
  EXPECT_EQ(starts_, 0);
  EXPECT_EQ(installer_->Ready(), "");
  EXPECT_FALSE(std::filesystem::exists(At(kInstallingName)));
}

TEST_F(InstallStepTest, AnInstallerThatDoesNotStartIsReportedAtOnce) {
  startWorks_ = false;
  ASSERT_TRUE(installer_->Offer(Context::Background(), releaseOf("1.0.1")));
  EXPECT_TRUE(installer_->InstallNow());
  // No Run thread exists here, so the failure was reported from within InstallNow. The marker is
  // gone as well, or the next start would report the same failure again.
  EXPECT_EQ(Failures(), std::vector<std::string>{"1.0.1: access denied"});
  EXPECT_FALSE(std::filesystem::exists(At(kInstallingName)));
}

TEST_F(InstallStepTest, AnInstallerThatGivesUpWhileThisCopyRunsIsReported) {
  ASSERT_TRUE(installer_->Offer(Context::Background(), releaseOf("1.0.1")));
  StartRun();
  ASSERT_TRUE(Eventually([&] { return starts_ == 1; }));
  ASSERT_TRUE(clock_.AwaitWaiters(1));
  // Written after the installer was started, as an installer that gives up would do. The line end
  // is dropped before the text is reported.
  Write(kInstallErrorName, "Brisvane Zaduvovov is still running\r\n");
  clock_.Advance(kGamePoll);
  ASSERT_TRUE(Eventually([&] { return !Failures().empty(); }));
  EXPECT_EQ(Failures(), std::vector<std::string>{"1.0.1: Brisvane Zaduvovov is still running"});
  EXPECT_FALSE(std::filesystem::exists(At(kInstallingName)));
  // Not tried again by itself.
  ASSERT_TRUE(clock_.AwaitWaiters(1));
  clock_.Advance(kGamePoll);
  ASSERT_TRUE(clock_.AwaitWaiters(1));
  EXPECT_EQ(starts_, 1);
}

// What the next start finds, once; a failed version is not installed by
// itself again, a newer one is.
TEST_F(InstallStepTest, TheNextStartTellsHowTheLastInstallWent) {
  // The marker says 1.0.1 from 1.0.0 in each case, so the running version decides: 1.0.1 and 1.0.2
  // have reached the target and count as installed, while 1.0.0 has not and counts as failed. The
  // error file only supplies the reason; without it a fixed text is used.
  struct Case {
    const char* name;
    const char* running;         // the version that starts next
    const char* installerError;  // what the installer wrote; null: nothing
    std::optional<std::string> failure;
  } cases[] = {
      {"installed", "1.0.1", nullptr, std::nullopt},
      {"a newer one installed by hand", "1.0.2", nullptr, std::nullopt},
      {"the installer failed", "1.0.0", "cannot write BrisvaneCompanion.exe",
       "cannot write BrisvaneCompanion.exe"},
      {"the installer was killed", "1.0.0", nullptr, "the installer ended before it was done"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty folder, so nothing the previous one left can decide the
    // outcome.
    std::filesystem::remove_all(dir_.path() / "updates");
    Write(kUpdateSetupName, kSetupBytes);
    Write(kInstallingName, "1.0.1\n1.0.0\n");
    if (c.installerError) Write(kInstallErrorName, c.installerError);
    // A download killed half-way left its temporary file.
    Write(TempFileName(kUpdateSetupName).c_str(), "MZ half");
    for (const auto& e : std::filesystem::directory_iterator(dir_.path() / "updates")) {
      if (IsTempFileName(e.path().filename().string(), kUpdateSetupName)) {
        // Backdated by an hour so that it is plainly left over from an earlier run; the new
        // installer is expected to remove it.
        std::filesystem::last_write_time(e.path(),
                                         std::filesystem::file_time_type::clock::now() - 1h);
      }
    }

    MakeInstaller(c.running);
    std::optional<InstallFailure> got = installer_->LastInstall();
    EXPECT_EQ(got.has_value(), c.failure.has_value());
    if (got && c.failure) {
      EXPECT_EQ(got->version, "1.0.1");
      EXPECT_EQ(got->why, *c.failure);
      EXPECT_TRUE(Logged("update: version 1.0.1 was not installed (" + *c.failure + ")"));
    } else if (!got) {
      // The log names the running version, not the marker's: in the second case it says 1.0.2
      // although the marker says 1.0.1.
      EXPECT_TRUE(Logged("update: version " + std::string(c.running) +
                         " installed, updated from version 1.0.0"));
      EXPECT_FALSE(std::filesystem::exists(At(kUpdateSetupName)));
    }
    EXPECT_FALSE(std::filesystem::exists(At(kInstallingName)));
    EXPECT_FALSE(std::filesystem::exists(At(kInstallErrorName)));
    size_t left = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path() / "updates")) {
      left += IsTempFileName(e.path().filename().string(), kUpdateSetupName);
    }
    EXPECT_EQ(left, 0u) << "a partial download is left";
    // Told once.
    MakeInstaller(c.running);
    EXPECT_FALSE(installer_->LastInstall());
  }

  // After the failure (the last case), 1.0.1 waits for the player; 1.0.2 goes.
  starts_ = 0;
  // This installer is the second one made after the failure and reported nothing itself, yet it
  // still holds 1.0.1 back. The failed version is therefore remembered in the folder, not only in
  // the object that read the marker.
  ASSERT_TRUE(installer_->Offer(Context::Background(), releaseOf("1.0.1")));
  StartRun();
  // Run has reached its wait without starting anything, although automatic is on and no game runs.
  ASSERT_TRUE(Eventually([&] { return clock_.Waiters() == 1; }));
  EXPECT_EQ(starts_, 0);
  const std::string newer = "MZ the setup of 1.0.2";
  // Changed before the offer, because the size and hash of 1.0.2 are those of the new bytes.
  served_ = newer;
  ASSERT_TRUE(installer_->Offer(Context::Background(), releaseOf("1.0.2", newer)));
  // The clock is not advanced here: the offer itself has to wake Run.
  ASSERT_TRUE(Eventually([&] { return starts_ == 1; }));
  EXPECT_EQ(*ReadFile(At(kInstallingName)), "1.0.2\n1.0.0\n");
}

// A start by hand between the installer closing this program and replacing
// it: nothing is told until the installer has ended, and nothing installed.
TEST_F(InstallStepTest, AStartWhileTheInstallerRunsWaitsForItsEnd) {
  struct Case {
    const char* name;
    const char* installerError;  // what the installer wrote; null: nothing
    bool markerGone;             // the start the installer made told it
    std::vector<std::string> failures;
  } cases[] = {
      {"it ended without a word",
       nullptr,
       false,
       {"1.0.1: the installer ended before it was done"}},
      {"it wrote why",
       "cannot write BrisvaneCompanion.exe",
       false,
       {"1.0.1: cannot write BrisvaneCompanion.exe"}},
      {"its own start told it", nullptr, true, {}},
  };
  automatic_ = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_.path() / "updates");
    Write(kUpdateSetupName, kSetupBytes);
    Write(kInstallingName, "1.0.1\n1.0.0\n");
    {
      // failures_ belongs to the fixture and would otherwise carry one case's reports into the
      // next.
      std::lock_guard lock(mu_);
      failures_.clear();
    }
    // Set before the installer is made, because its constructor already has to see that the
    // outcome is still open.
    setupRuns_ = true;
    MakeInstaller("1.0.0");
    EXPECT_FALSE(installer_->LastInstall());
    EXPECT_TRUE(Logged("update: the installer of version 1.0.1 still runs"));
    ASSERT_TRUE(installer_->Offer(Context::Background(), releaseOf("1.0.1")));
    EXPECT_TRUE(installer_->InstallNow());  // its installer runs
    StartRun();
    // While the installer runs, polls must neither report a failure nor touch the marker, even
    // though the running version is still 1.0.0.
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(clock_.AwaitWaiters(1));
      clock_.Advance(kSetupPoll);
    }
    ASSERT_TRUE(clock_.AwaitWaiters(1));
    EXPECT_TRUE(Failures().empty());
    EXPECT_TRUE(std::filesystem::exists(At(kInstallingName)));

    // The outcome is on disk before setupRuns_ turns false, since Run reads it at the first poll
    // that finds the installer ended.
    if (c.installerError) Write(kInstallErrorName, c.installerError);
    // Without a marker there is nothing left to tell: the start that removed it has already done
    // so, and no failure is expected.
    if (c.markerGone) std::filesystem::remove(At(kInstallingName));
    setupRuns_ = false;
    clock_.Advance(kSetupPoll);
    // Once Run waits again the poll has been handled in full, so the failures can be compared
    // directly, even where none are expected.
    ASSERT_TRUE(clock_.AwaitWaiters(1));
    EXPECT_EQ(Failures(), c.failures);
    EXPECT_FALSE(std::filesystem::exists(At(kInstallingName)));
    EXPECT_EQ(starts_, 0);
    // Stopped here rather than left to MakeInstaller, because the next case clears and refills the
    // folder before it makes a new installer.
    StopRun();
  }
}

// The new version starts while its installer is still ending and holds its
// file (a folder that is not empty stands for it here).
TEST_F(InstallStepTest, AnInstallerStillHeldGoesOnceItCan) {
  // Removing a folder fails while it holds a file, which gives the same result as a file in use.
  // The running version equals the marker's, so the install itself succeeded; the extra done file
  // records that only the removal is left.
  const auto hold = [&] {
    ASSERT_FALSE(MakeDirs(At(kUpdateSetupName)));
    ASSERT_FALSE(WriteFileAtomic(At(kUpdateSetupName) / "held", "MZ"));
    Write(kInstallingName, "1.0.1\n1.0.0\n");
    MakeInstaller("1.0.1");
    EXPECT_FALSE(installer_->LastInstall());
    EXPECT_TRUE(std::filesystem::exists(At(kSetupDoneName)));
    EXPECT_TRUE(Logged("is still in use; it is removed once it can be"));
    StartRun();
  };
  const auto gone = [&] {
    return !std::filesystem::exists(At(kUpdateSetupName)) &&
           !std::filesystem::exists(At(kSetupDoneName));
  };

  // Let go soon after.
  hold();
  ASSERT_TRUE(clock_.AwaitWaiters(1));
  clock_.Advance(kSetupPoll);
  ASSERT_TRUE(clock_.AwaitWaiters(1));
  // One poll has failed to remove it, and Run has to keep trying instead of giving up.
  EXPECT_TRUE(std::filesystem::exists(At(kUpdateSetupName)));
  // The folder is empty from here on, so the next poll can remove it.
  std::filesystem::remove(At(kUpdateSetupName) / "held");
  clock_.Advance(kSetupPoll);
  EXPECT_TRUE(Eventually(gone));
  StopRun();

  // Held through every try: the next start removes it, and tells no install.
  hold();
  // Uses up every try, after which Run stops polling for the file and leaves it to the next start.
  for (int i = 0; i < kSetupTries; ++i) {
    ASSERT_TRUE(clock_.AwaitWaiters(1));
    clock_.Advance(kSetupPoll);
  }
  EXPECT_TRUE(
      Eventually([&] { return Logged("is still in use; it is removed at the next start"); }));
  StopRun();
  std::filesystem::remove(At(kUpdateSetupName) / "held");
  {
    // Both hold() calls logged their own lines, and the last check needs to see only what the
    // coming start writes.
    std::lock_guard lock(mu_);
    lines_.clear();
  }
  MakeInstaller("1.0.1");
  EXPECT_FALSE(installer_->LastInstall());
  EXPECT_TRUE(gone());
  // The done file tells this start that the install was already reported, so it cleans up without
  // announcing it again.
  EXPECT_FALSE(Logged("installed"));
}

}  // namespace
}  // namespace bv
