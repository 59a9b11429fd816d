// BrisvaneCompanion: start-up, the tray loop and the way out.
#include <filesystem>
#include <memory>
#include <string>

#include "app/backup_commands.h"
#include "app/game_folder_commands.h"
#include "app/icon.h"
#include "app/log_file.h"
#include "app/no_tray_text.h"
#include "app/options.h"
#include "app/startup.h"
#include "app/tray.h"
#include "app/updates.h"
#include "backups/store.h"
#include "base/build_info.h"
#include "base/clock.h"
#include "base/path_text.h"
#include "companion/agent.h"
#include "companion/config.h"
#include "platform/dirs.h"
#include "platform/files.h"
#include "platform/local_time.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "platform/tray_icon.h"
#include "platform/tray_menu.h"
#include "service/client.h"

namespace bv {
namespace {

[[noreturn]] void fatal(const Error& err) {
  ShowFatal(err.message());
  ExitNow(1);
}

// -list-backups and -restore-backup: no tray and no single-instance claim. A
// running copy of the program is no obstacle: a restore leaves a hold file
// that tells it to leave the restored file alone.
int backupCommand(const Options& opts) {
  Result<std::filesystem::path> dir = DataDir();
  if (!dir) {
    WriteStderr("The program's data folder is not known: " + dir.error().message() + "\n");
    return 1;
  }
  BackupStore store(*dir, RealClock());
  if (opts.listBackups) return ListBackupsCommand(store, ToLocalTime, WriteStdout, WriteStderr);
  return RestoreBackupCommand(store, opts.restoreBackup, GameMayBeRunning, WriteStdout,
                              WriteStderr);
}

[[noreturn]] void runProgram(const Options& opts, const std::vector<std::string>& args);

int run(const std::vector<std::string>& args) {
  ParsedOptions parsed = ParseOptions(args);
  if (parsed.outcome == ParsedOptions::Outcome::kHelp) {
    WriteStderr(UsageText());
    return 0;
  }
  if (parsed.outcome == ParsedOptions::Outcome::kVersion) {
    WriteStdout(VersionText());
    return 0;
  }
  if (parsed.outcome == ParsedOptions::Outcome::kError) {
    WriteStderr(parsed.error + "\n" + UsageText());
    return 2;
  }
  const Options& opts = parsed.options;
  if (opts.listBackups || !opts.restoreBackup.empty()) return backupCommand(opts);
  if (IsGameFolderCommand(opts)) return RunGameFolderCommand(opts);

  if (!ClaimSingleInstance()) return 0;  // another copy runs: leave it alone
  runProgram(opts, args);
}

// Runs the tray until the player quits, then ends the process from inside
// this frame. The tasks it starts are never waited for and may be saving the
// configuration, writing the log or redrawing the icon right up to the end,
// so nothing they use may be destroyed first: this function never returns,
// and its locals (the configuration, the log, the icon, the folder's path)
// live until the process is gone. args: the command line, for a restart
// into an update.
[[noreturn]] void runProgram(const Options& opts, const std::vector<std::string>& args) {
  Result<std::filesystem::path> dir = ConfigDir();
  if (!dir) fatal(dir.error());
  if (Error err = MakeDirs(*dir)) fatal(err);
  OpenedLog log = openLog(*dir);
  log.log->Log(std::string("Brisvane Zaduvovov ") + kVersion + " starting");
  removeLeftovers(*dir, *log.log);

  const bool missing = configMissing(*dir);
  Result<std::unique_ptr<Config>> loaded = loadConfigRecovering(*dir, *log.log);
  if (!loaded) fatal(loaded.error());
  Config& cfg = **loaded;
  if (!opts.server.empty()) {
    if (Error err = checkServerAddress(opts.server)) fatal(err);
    applyServer(cfg, opts.server);
  }
  if (Error err = checkServerAddress(cfg.Server)) fatal(err);
  // A token from another address stays unused: this one is paired anew.
  const bool otherServer = cfg.TokenFromOtherServer();
  if (otherServer) log.log->Log("the device token is from another service address; pair again");
  const bool firstRun = (missing || otherServer) && !opts.background;

  // Built once and never freed: the tasks use them until the process ends.
  auto* client = new Client(NewClient(cfg.Server, kVersion));
  BackupStore* backups = nullptr;
  if (Result<std::filesystem::path> data = DataDir()) {
    backups = new BackupStore(*data, RealClock());
  } else {
    log.log->Log("backups: " + data.error().message() + " (none are kept)");
  }
  auto* agent = new Agent(cfg, *client, kVersion, rootsOf(cfg), log.log, {.backups = backups});
  auto* menu = new TrayMenu();
  auto* tray = new Tray();
  std::unique_ptr<TrayIcon> icon =
      NewTrayIcon(*menu, {IconBytes(), *dir, log.log, NoTrayNotice(PathToUtf8(log.path))});

  tray->agent = TrayAgent{
      .status = [agent] { return agent->GetStatus(); },
      .setOnStatus = [agent](std::function<void(Status)> f) { agent->OnStatus = std::move(f); },
      .run = [agent](const Context& ctx) { agent->Run(ctx); },
      .syncNow = [agent] { agent->SyncNow(); },
      .pair =
          [agent](std::function<void(const std::string&)> open) {
            return agent->Pair(std::move(open));
          },
      .cancelPairing = [agent] { agent->CancelPairing(); },
      .disconnect = [agent] { agent->Disconnect(); },
  };
  tray->cfg = &cfg;
  tray->log = log.log;
  tray->logPath = PathToUtf8(log.path);
  tray->menu = menu;
  tray->backups = backups;
  useSystem(*tray);
  wireUpdates(*tray, cfg, log.log, args);
  TrayIcon* iconPtr = icon.get();
  tray->quitTray = [iconPtr] { iconPtr->Quit(); };

  icon->Run([tray, firstRun] { ready(*tray, firstRun); }, [&log] { log.log->Log("exit"); },
            [tray] { quit(*tray); });
  // An update installed in place: the new version replaces this process
  // (returns only when it could not).
  if (tray->afterQuit) tray->afterQuit();
  // Tasks still at work are simply stopped: files are only ever replaced
  // whole, so nothing is left half-written.
  ExitNow(0);
}

}  // namespace
}  // namespace bv

int main(int argc, char** argv) {
  // The program itself ends inside run (runProgram); the command-line jobs
  // return their exit code.
  bv::ExitNow(bv::run(bv::ProcessArgs(argc, argv)));
}
