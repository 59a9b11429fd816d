// The long-running worker that owns the program's working state: it keeps the
// Status the tray shows and runs the loop of ten-second passes, forced passes
// on Sync now, and the refreshes of the community data and the plan between
// passes.
//
// Locking: mu_ guards the status and the in-memory bookkeeping. It is held
// only for short reads and writes: never during file, registry or network
// work, never while logging, never while OnStatus runs, and never together
// with the configuration's lock.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "backups/store.h"
#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "base/logger.h"
#include "companion/config.h"
#include "companion/screenshots.h"
#include "companion/status.h"
#include "discovery/install.h"
#include "service/client.h"

namespace bv {

class Agent {
 public:
  using RootsFunc = std::function<std::vector<std::string>()>;
  using StatusFunc = std::function<void(Status)>;

  // Replaces the work of a pass and of the two refreshes, so tests can watch
  // the loop's timing alone. Empty functions run the real steps.
  struct LoopHooks {
    std::function<void(const Context&, bool forced)> scan;
    std::function<void(const Context&)> refreshData;
    std::function<void(const Context&)> refreshPlan;
  };
  // How folder links are made and recognised; tests replace it where the
  // system cannot make junctions. Empty functions use the system's links.
  struct FolderLinks {
    std::function<Error(const std::filesystem::path& link, const std::filesystem::path& target)>
        make;
    std::function<bool(const std::filesystem::path&)> isLink;
  };
  // What the agent takes from its surroundings besides its collaborators,
  // fixed at construction. The clock drives every wait and timestamp.
  struct Facilities {
    const Clock& clock = RealClock();
    FolderLinks links{};
    LoopHooks hooks{};
    // Where the last good copy of each SavedVariables file read is kept, and
    // which restored files to leave alone; none when null.
    BackupStore* backups = nullptr;
  };

  // Reads only the device token.
  Agent(Config& config, const Client& client, std::string version, RootsFunc roots,
        std::shared_ptr<Logger> log);
  Agent(Config& config, const Client& client, std::string version, RootsFunc roots,
        std::shared_ptr<Logger> log, Facilities facilities);
  // Ends a pairing wait in progress and waits for its task.
  ~Agent();
  Agent(const Agent&) = delete;
  Agent& operator=(const Agent&) = delete;

  // Set once by the tray before Run starts; told of every status change, on
  // the task that made it, outside the lock. Calls may overlap.
  StatusFunc OnStatus;

  Status GetStatus() const;
  // Forces a complete upload pass: forgets what was handled and uploaded, and
  // wakes the loop. Two quick calls give one forced pass.
  void SyncNow();
  // The run loop; returns when ctx is cancelled.
  void Run(const Context& ctx);

  // Starts pairing this PC with an account: asks the service for a code,
  // shows it in the status, hands the approval page to `open` (which must
  // not block for long) and waits for the token on a task of its own. Returns
  // once that wait has started, or with the start request's error.
  Error Pair(const std::function<void(const std::string& url)>& open);
  // Ends the pairing wait in progress, if any.
  void CancelPairing();
  // Forgets the device token and what was uploaded; sends nothing.
  void Disconnect();

 private:
  // Tests reach single steps through this one peer, defined beside them.
  friend class AgentTestPeer;

  using Change = std::function<void(Status&)>;

  // The installations worth showing and syncing: those with the add-on
  // folder or at least one SavedVariables file.
  std::vector<Install> installs() const;
  // Saves the configuration; a failure is logged and otherwise ignored.
  void save();
  // Forgets a device token the service rejected.
  void unpaired(const Error& err);
  // Applies a change to the status and reports the new snapshot.
  void update(const Change& change);
  // Marks a plan refresh as wanted at the end of the current pass.
  void markPlanDue();

  // One pass of the sync cycle.
  void scan(const Context& ctx, bool forced);
  // Builds, compares and sends one SavedVariables file.
  Error upload(const Context& ctx, const std::string& token, const SVFile& file);
  // upload's work, before its memory is given back.
  Error buildAndSend(const Context& ctx, const std::string& token, const SVFile& file);
  // Whether the file is one a restore wrote and the game has not rewritten
  // since: it is neither read nor sent.
  bool heldAfterRestore(const SVFile& file, const std::string& sig);
  // Keeps a copy of a file that converted, when its bytes on disk are still
  // the ones hashed. A failure never holds back the upload; each new failure
  // is logged once.
  void keepBackup(const SVFile& file, const std::string& hash);
  // Keeps Data.lua (and, while paired, Plan.lua) of each installation current.
  void refreshData(const Context& ctx);
  void refreshPlan(const Context& ctx);
  // The ETag to send for a data file: the stored one while the file on disk
  // is exactly what was written with it, else empty.
  std::string cachedETag(const std::string& path) const;
  // Links the newest account's SavedVariables into the add-on folder.
  void fixSavedVars(const Install& install);
  // The screenshot step at the end of a pass.
  void scanScreenshots(const Context& ctx, const std::string& token,
                       const std::vector<Install>& installs);
  // Prepares, uploads and records one screenshot.
  Error sendShot(const Context& ctx, const std::string& token, const Shot& shot);
  // A screenshot that could not be read (ShotReadFault) is skipped for this
  // pass; its fault is logged once per signature and message.
  void shotFailed(const Shot& shot, const std::string& sig, const Error& err);
  // A screenshot handled for good: a later fault of it is logged anew.
  void forgetShotFault(const Shot& shot);

  using Fetch = std::function<Result<Download>(const std::string& etag)>;
  void refreshFiles(const char* file_name, const char* what, const Fetch& fetch);
  // Removes the temporary files of Data.lua and Plan.lua that killed writes
  // left in a data folder, the first time this run sees that folder.
  void removeLeftovers(const std::string& folder);
  // A SavedVariables file that could not be made into an upload holds back
  // only itself. Gives the message when it is new for this file and
  // signature (and was logged), else empty.
  std::string fileFailed(const SVFile& file, const std::string& sig, const Error& err,
                         bool transient);
  void waitForToken(Context ctx, Context::CancelFunc cancel, std::shared_ptr<Pairing> pairing,
                    std::string name);
  // Work that sends the stored token (a pass, the plan's refresh) runs under
  // a context of its own that Disconnect cancels, so that no request started
  // after Disconnect returns carries the old token. Taken before the token is
  // read. One at a time: such work runs only on the run loop's task.
  Context tokenWork(const Context& parent);
  // Whether the token was withdrawn (Disconnect) since `token` was read: a
  // failure then needs no report.
  bool withdrawn(const std::string& token) const;

  Config& config_;
  const Client& client_;
  std::string version_;
  RootsFunc roots_;
  std::shared_ptr<Logger> log_;
  const Clock& clock_;
  LoopHooks hooks_;
  FolderLinks links_;
  BackupStore* backups_;
  Signal kick_;
  std::mutex waiters_mu_;
  std::vector<std::thread> waiters_;  // pairing waits, joined on destruction
  // Pairing waits not yet at their end: with the run loop, the tasks that can
  // come to a wait on the clock (tests move a fake clock once all of them do).
  std::atomic<int> tokenWaits_ = 0;

  mutable std::mutex mu_;
  Status status_;
  std::map<std::string, std::string> pending_;   // path -> signature seen once
  std::map<std::string, std::string> done_;      // path -> signature last handled
  std::map<std::string, std::string> reported_;  // path -> signature and fault last logged
  Clock::TimePoint retryAt_{};                   // unforced uploads wait until then
  bool planDue_ = false;
  std::map<std::string, std::string> shotPending_;
  std::map<std::string, std::string> shotReported_;  // path -> signature and read fault last logged
  Clock::TimePoint shotsBlocked_{};
  std::map<std::string, std::string> svLinkErr_;
  std::string backupErr_;                   // the last backup failure logged
  std::set<std::string> leftoversChecked_;  // data folders already cleared
  std::function<void()> cancelPair_;
  Context::CancelFunc cancelTokenWork_;
};

}  // namespace bv
