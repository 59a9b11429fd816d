// The installed copy's own updates (Windows): a release the checks offered
// is downloaded into the program's data folder and verified there, then
// installed by its installer in silent mode, by itself once no game process
// runs (when automatic installing is on) or at once when the player asks.
//
// The installer closes this program, installs and starts the new version.
// Before starting it, a marker ("installing": the version to install and the
// running one) is written beside the download; the next start reads it: the
// version asked for runs (the update is done, logged once, the download and
// the marker go) or not (it failed: logged once with the reason the
// installer wrote to install-error.txt, and reported through the return
// value). A version that failed is not installed by itself again; the menu
// still offers it.
//
// A start while the installer still runs (a player's, between the installer
// closing this program and replacing it) tells nothing yet: it leaves the
// marker and looks again until the installer has ended. The installer is
// still ending when the new version starts, and holds its own file: a
// download whose install is done is removed once it can be (looked at again
// for a while, then at the next start).
//
// Offer runs on the checks' task, Run on a task of its own, InstallNow on
// the command loop's; all three may overlap.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "base/logger.h"
#include "update/feed.h"

namespace bv {

// The files in the updates folder.
inline constexpr char kUpdateSetupName[] = "update-setup.exe";
inline constexpr char kInstallingName[] = "installing";
// Written by the installer when it fails (packaging/windows/installer.nsi).
inline constexpr char kInstallErrorName[] = "install-error.txt";
// The version whose install failed: not tried again by itself.
inline constexpr char kInstallFailedName[] = "install-failed";
// Says that update-setup.exe is an installer that has done its work and goes
// when it can.
inline constexpr char kSetupDoneName[] = "setup-done";

// While a game process runs, an automatic install looks again this often.
inline constexpr Clock::Duration kGamePoll = std::chrono::minutes(1);
// How often a start that found the installer running looks at it again, and
// how often, and how many times, an installer still held is tried to remove.
inline constexpr Clock::Duration kSetupPoll = std::chrono::seconds(2);
inline constexpr int kSetupTries = 30;

// What the installer needs from the rest of the program; tests give fakes.
struct InstallSteps {
  // Fetches the release's download to path and verifies it
  // (UpdateChecker::Download: nothing is left on failure).
  std::function<Error(const Context&, const Release&, const std::filesystem::path&)> download;
  // Whether a game process runs; an error counts as running.
  std::function<Result<bool>()> gameRunning;
  // Starts the downloaded installer of version silently, without waiting
  // for it (Windows), or installs it and has the program restart into it
  // (the Linux bundle: bundle_step.h).
  using StartFunc =
      std::function<Error(const std::filesystem::path& setup, const std::string& version)>;
  StartFunc startInstaller;
  // Whether automatic installing is on (the configuration's updateInstall).
  std::function<bool()> automatic;
  // Whether an installer of this program runs (InstallerRunning).
  std::function<bool()> installerRunning;
};

struct InstallFailure {
  std::string version;  // the one that was not installed
  std::string why;
};

class UpdateInstaller {
 public:
  // folder: where downloads and markers live (created when needed);
  // running: this program's release number.
  // gamePoll: how often a running game is looked at again; download: the
  // download's name in folder.
  UpdateInstaller(std::filesystem::path folder, std::string running, InstallSteps steps,
                  std::shared_ptr<Logger> log, const Clock& clock = RealClock(),
                  Clock::Duration gamePoll = kGamePoll, std::string download = kUpdateSetupName);

  // Once, at start: removes what a killed download left and tells how the
  // last install went (logged either way); a failure is returned. While the
  // installer still runs, Run tells it once the installer has ended.
  std::optional<InstallFailure> LastInstall();

  // Keeps a verified download of the release (a download already there is
  // used when its size and SHA-256 are the release's); true when it is ready
  // to install, and wakes Run.
  bool Offer(const Context& ctx, const Release& release);

  // The version ready to install; empty when none is.
  std::string Ready() const;

  // Installs the ready version now, game or not: checks the download once
  // more, writes the marker and starts the installer. An error (logged) when
  // nothing is ready, its installer was started already, or it could not be
  // started (that one also through OnFailed).
  Error InstallNow();

  // Until ctx ends: installs a ready version by itself when automatic
  // installing is on, it did not fail before and no game process runs,
  // looking again every gamePoll. Also reports an install that failed
  // while this program kept running (the installer could not close it), or
  // that LastInstall found still running, and removes an installer that
  // was held when its install was done.
  void Run(const Context& ctx);
  // Makes Run look at once (a change of the automatic setting).
  void Wake() { kick_.Post(); }

  // Told of a failed install (set before the tasks start), on the task that
  // found it.
  std::function<void(const InstallFailure&)> OnFailed;

 private:
  std::filesystem::path at(const char* name) const { return folder_ / name; }
  bool verified(const Release& release) const;
  void failed(const InstallFailure& f);
  std::optional<InstallFailure> verdict(const std::string& target);
  void setupDone();
  bool removeSetup();  // under mu_
  void tidy();

  const std::filesystem::path folder_;
  const std::string download_;
  const std::string running_;
  InstallSteps steps_;
  std::shared_ptr<Logger> log_;
  const Clock& clock_;
  const Clock::Duration gamePoll_;
  Signal kick_;

  mutable std::mutex mu_;
  std::optional<Release> ready_;
  std::string failedVersion_;  // the last version that did not install
  bool installing_ = false;    // the installer was started
  bool waitLogged_ = false;    // "waits until the game is closed", once per version
  bool pending_ = false;       // LastInstall found the installer running
  int setupTries_ = 0;         // left to remove an installer that has run
};

}  // namespace bv
