#include "app/updates.h"

#include <mutex>
#include <thread>

#include "base/build_info.h"
#include "base/path_text.h"
#include "platform/dirs.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/game_process.h"
#include "platform/host.h"
#include "platform/installed_copy.h"
#include "platform/process.h"
#include "text/tr.h"
#include "update/bundle_step.h"
#include "update/install_step.h"
#include "update/release_keys.h"
#include "update/update_task.h"

namespace bv {
namespace {

constexpr char kEllipsis[] = "\xE2\x80\xA6";  // U+2026
constexpr char kDot[] = " \xC2\xB7 ";         // " · " (U+00B7)

}  // namespace

void ConfigUpdateMemory::SetHighestSeen(const std::string& version) {
  cfg_.SetUpdateHighestSeen(version);
  save();
}

int ConfigUpdateMemory::RolloutNumber() {
  int n = cfg_.UpdateRolloutNumber();
  if (!numberSaved_) {
    numberSaved_ = true;
    save();
  }
  return n;
}

void ConfigUpdateMemory::save() {
  if (Error err = cfg_.Save()) log_->Log("save config: " + err.message());
}

namespace {

// The whole-program test of an update shortens the waits, never the checks:
// BRISVANE_UPDATE_TEST_PACE=<seconds, 1 to 600> makes the first look and
// the looks at a running game come after that many seconds.
std::optional<std::chrono::seconds> testPace() {
  std::optional<std::string> text = GetEnv("BRISVANE_UPDATE_TEST_PACE");
  if (!text) return std::nullopt;
  int n = 0;
  for (char c : *text) {
    if (c < '0' || c > '9' || n > 600) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > 600) return std::nullopt;
  return std::chrono::seconds(n);
}

// The Linux bundle's install step: unpacked and swapped in by the
// BundleUpdater, then the tray quits and afterQuit replaces this process by
// the new program with the same arguments. Should that fail, the link goes
// back to this version, which starts again and says why at its start.
struct BundleRestart {
  std::mutex mu;
  std::filesystem::path program;  // set once the new version is in place
};

InstallSteps::StartFunc bundleStep(Tray& t, const std::shared_ptr<Logger>& log,
                                   const BundlePlaces& places, const std::vector<std::string>& args,
                                   const std::filesystem::path& folder) {
  auto* updater = new BundleUpdater(
      places.link, places.versions,
      [](const std::filesystem::path& program, const std::vector<std::string>& a) {
        return ProgramOutput(program, a, kVersionLimit);
      },
      log);
  updater->RemoveOld();  // this version started: the ones before it go
  auto* restart = new BundleRestart();
  t.afterQuit = [updater, restart, log, args, folder] {
    std::filesystem::path program;
    {
      std::lock_guard lock(restart->mu);
      program = restart->program;
    }
    if (program.empty()) return;
    log->Log("update: restarting into " + PathToUtf8(program));
    Error err = ReplaceProcess(program, args);
    log->Log("update: " + err.message());
    (void)updater->Revert();  // logged
    if (Error e = WriteFileAtomic(folder / kInstallErrorName,
                                  "the new version did not start: " + err.message() + "\n")) {
      log->Log("update: " + e.message());
    }
    if (Result<std::string> self = ExecutablePath()) {
      Error again = ReplaceProcess(PathFromUtf8(*self), args);
      log->Log("update: " + again.message());
    }
  };
  return [updater, restart, &t, log](const std::filesystem::path& download,
                                     const std::string& version) -> Error {
    Result<std::filesystem::path> program = updater->Install(download, version);
    if (!program) return program.error();
    {
      std::lock_guard lock(restart->mu);
      restart->program = *program;
    }
    log->Log("update: version " + version + " is in place; the program restarts into it");
    quit(t);
    return Error();
  };
}

// The installed copy's part: the download, the install step and its items.
// bundle: the Linux bundle's places; nothing for the Windows installer's copy.
void wireInstaller(Tray& t, Config& cfg, const std::shared_ptr<Logger>& log, UpdateChecker& checker,
                   UpdateTask& task, const std::filesystem::path& folder,
                   const std::optional<BundlePlaces>& bundle,
                   const std::vector<std::string>& args) {
  InstallSteps steps{
      .download = [&checker](
                      const Context& ctx, const Release& r,
                      const std::filesystem::path& path) { return checker.Download(ctx, r, path); },
      .gameRunning = GameRunning,
      // The installer's silent mode; /RUN starts the program again when it
      // is done, the new version or, when it failed, this one.
      .startInstaller =
          [](const std::filesystem::path& setup, const std::string&) {
            return StartDetached(setup, {"/S", "/RUN"});
          },
      .automatic = [&cfg] { return cfg.UpdateInstall(); },
      .installerRunning = InstallerRunning,
  };
  if (bundle) steps.startInstaller = bundleStep(t, log, *bundle, args, folder);
  const std::optional<std::chrono::seconds> pace = testPace();
  auto* installer = new UpdateInstaller(folder, kReleaseVersion, std::move(steps), log, RealClock(),
                                        pace ? Clock::Duration(*pace) : kGamePoll,
                                        bundle ? kBundleDownloadName : kUpdateSetupName);
  installer->OnFailed = [&t](const InstallFailure& f) { installFailed(t, f.version); };
  if (std::optional<InstallFailure> f = installer->LastInstall()) {
    std::lock_guard lock(t.updateMu);
    t.updateFailed = f->version;  // the menu is not built yet: the first show tells it
  }
  task.OnOffer = [&t, installer](const Context& ctx, const Release& r) {
    if (installer->Offer(ctx, r)) {
      readyToInstall(t, r);
    } else {
      offerUpdate(t, r);  // the download failed: the player can still fetch it
    }
  };
  t.installUpdate = [installer] { return installer->InstallNow(); };
  t.wakeInstaller = [installer] { installer->Wake(); };
  t.runUpdates = [&task, installer](const Context& ctx) {
    std::thread([installer, ctx] { installer->Run(ctx); }).detach();
    task.Run(ctx);
  };
}

}  // namespace

void wireUpdates(Tray& t, Config& cfg, const std::shared_ptr<Logger>& log,
                 const std::vector<std::string>& args) {
  std::vector<MinisignKey> keys = BuiltInUpdateKeys();
  const std::string release = std::string("release ") + kReleaseVersion;
  if (keys.empty()) {
    log->Log(release + "; updates are off: this build trusts no release key");
    return;
  }
  // The Linux bundle has a feed of its own, naming the bundle's download.
  const std::optional<BundlePlaces> bundle = InstalledBundle();
  UpdateSettings settings{.server = cfg.Server,
                          .system = bundle ? std::string(UpdateSystemName()) + "-bundle"
                                           : std::string(UpdateSystemName()),
                          .running = kReleaseVersion,
                          .version = kVersion,
                          .keys = std::move(keys)};
  // Built once and never freed, like the agent: the tasks use them until the
  // process ends.
  auto* memory = new ConfigUpdateMemory(cfg, log);
  auto* checker = new UpdateChecker(std::move(settings), *memory, log);
  UpdateTiming timing{.automatic = cfg.UpdateChecks()};
  if (std::optional<std::chrono::seconds> pace = testPace()) {
    timing.firstAfter = *pace;
    timing.firstSpan = Clock::Duration(0);
    log->Log("update: first look after " + std::to_string(pace->count()) +
             " s (BRISVANE_UPDATE_TEST_PACE)");
  }
  auto* task = new UpdateTask([checker](const Context& ctx) { return checker->Check(ctx); },
                              RealClock(), timing);
  task->OnOffer = [&t](const Context&, const Release& r) { offerUpdate(t, r); };
  t.checkUpdates = [task] { task->CheckNow(); };
  t.runUpdates = [task](const Context& ctx) { task->Run(ctx); };
  std::string how = ", offered for download";
  if (IsInstalledCopy()) {
    if (Result<std::filesystem::path> data = DataDir()) {
      wireInstaller(t, cfg, log, *checker, *task, *data / "updates", bundle, args);
      how = ", installed by this copy";
    } else {
      log->Log("update: " + data.error().message() + " (updates are offered for download)");
    }
  }
  log->Log(release + "; updates from " + cfg.Server + "/companion/" + checker->FeedName() + how +
           (cfg.UpdateChecks() ? "" : ", looked at only when asked (updateChecks is off)"));
}

std::string downloadUpdateTitle(Tray& t) {
  std::lock_guard lock(t.updateMu);
  // TRANSLATORS: the title of a hidden item, never seen: it stands for
  // "Download version %s" until an update is offered.
  if (!t.update) return Tr("Download version");
  // TRANSLATORS: %s is a release number, "1.2.0".
  return Fmt(Tr("Download version %s"), {t.update->version.Text()}) + kEllipsis;
}

void offerUpdate(Tray& t, const Release& release) {
  {
    std::lock_guard lock(t.updateMu);
    t.update = release;
  }
  t.menu->SetTitle(t.downloadUpdate, downloadUpdateTitle(t));
  t.menu->SetVisible(t.downloadUpdate, true);
  show(t, t.agent.status());
}

std::string restartUpdateTitle(Tray& t) {
  std::lock_guard lock(t.updateMu);
  return Fmt(Tr("Restart to update to %s"), {t.updateReady});
}

void readyToInstall(Tray& t, const Release& release) {
  {
    std::lock_guard lock(t.updateMu);
    t.update = release;
    t.updateReady = release.version.Text();
  }
  t.menu->SetTitle(t.restartUpdate, restartUpdateTitle(t));
  t.menu->SetVisible(t.restartUpdate, true);
  t.menu->SetVisible(t.downloadUpdate, false);
  show(t, t.agent.status());
}

void installFailed(Tray& t, const std::string& version) {
  {
    std::lock_guard lock(t.updateMu);
    t.updateFailed = version;
  }
  if (t.menu) show(t, t.agent.status());
}

std::string updateNote(Tray& t) {
  std::lock_guard lock(t.updateMu);
  if (!t.updateFailed.empty() && (!t.update || t.update->version.Text() == t.updateFailed)) {
    return kDot + Fmt(Tr("update %s could not be installed"), {t.updateFailed});
  }
  if (t.update) return kDot + Fmt(Tr("update %s available"), {t.update->version.Text()});
  return "";
}

bool updateCommand(Tray& t, int id) {
  if (id == t.checkUpdate) {
    if (t.checkUpdates) t.checkUpdates();
    return true;
  }
  if (id == t.restartUpdate) {
    // The player asked: installed now, a game running or not.
    // A failure is logged, and one to start the installer shown through
    // the installer's OnFailed.
    if (t.installUpdate) (void)t.installUpdate();
    return true;
  }
  if (id == t.autoInstall) {
    const bool on = !t.menu->Checked(id);
    t.cfg->SetUpdateInstall(on);
    if (Error err = t.cfg->Save()) t.log->Log("save config: " + err.message());
    t.menu->SetChecked(id, on);
    t.log->Log(std::string("update: automatic installing ") + (on ? "on" : "off"));
    if (t.wakeInstaller) t.wakeInstaller();
    return true;
  }
  if (id != t.downloadUpdate) return false;
  std::string notes;
  {
    std::lock_guard lock(t.updateMu);
    if (t.update) notes = t.update->notes;
  }
  if (!notes.empty() && !openURL(t, notes)) t.log->Log("update: cannot open " + notes);
  return true;
}

}  // namespace bv
