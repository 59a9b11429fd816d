// One pass of the sync cycle: report the installations, apply the
// SavedVariables workaround, and upload each account's SavedVariables file
// once its signature has settled and its content differs from the last
// upload. A file that cannot be read or converted holds back only itself; a
// failing upload holds back the whole cycle for a minute. Each file that
// converts is kept as a backup; one a restore wrote is left alone until the
// game rewrites it.
#include <functional>
#include <system_error>
#include <thread>

#include "base/path_text.h"
#include "base/sha256.h"
#include "companion/agent.h"
#include "companion/build_upload.h"
#include "discovery/discovery.h"
#include "platform/heap_return.h"
#include "platform/regular_file.h"

namespace bv {
namespace {

using namespace std::chrono_literals;

constexpr auto kRetryDelay = 60s;
// From this size on a SavedVariables file's backup runs beside its upload,
// and the allocator's free memory is handed back after it.
constexpr int64_t kLargeFile = int64_t{1} << 20;

// Runs work on a thread of its own when `apart`, else at once; Wait (or the
// end of its scope) waits for it. Where no thread can be started the work
// runs at once too.
class BesideTask {
 public:
  BesideTask(const std::function<void()>& work, bool apart) {
    if (apart) {
      try {
        thread_ = std::thread(work);
        return;
      } catch (const std::system_error&) {
      }
    }
    work();
  }
  ~BesideTask() { Wait(); }
  BesideTask(const BesideTask&) = delete;
  BesideTask& operator=(const BesideTask&) = delete;
  void Wait() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

std::string Lookup(const std::map<std::string, std::string>& m, const std::string& key) {
  auto it = m.find(key);
  return it == m.end() ? std::string() : it->second;
}

}  // namespace

void Agent::scan(const Context& runCtx, bool forced) {
  const Context ctx = tokenWork(runCtx);
  std::vector<Install> found = installs();
  update([&](Status& s) { s.Installs = found; });

  if (config_.Flags().first) {
    for (const Install& in : found) fixSavedVars(in);
  }

  std::string token = config_.DeviceToken();
  if (token.empty()) return;
  {
    std::lock_guard lock(mu_);
    if (!forced && clock_.Now() < retryAt_) return;
  }

  std::string faultShown;
  for (const Install& in : found) {
    for (const SVFile& file : FindSavedVars(in)) {
      if (ctx.Done()) return;
      std::string sig = file.Sig();
      if (!forced) {
        std::lock_guard lock(mu_);
        if (Lookup(done_, file.Path) == sig) continue;
        if (Lookup(pending_, file.Path) != sig) {
          pending_[file.Path] = sig;
          continue;
        }
      }
      if (heldAfterRestore(file, sig)) {
        std::lock_guard lock(mu_);
        done_[file.Path] = sig;
        continue;
      }
      Error err = upload(ctx, token, file);
      if (err && withdrawn(token)) return;  // disconnected meanwhile
      if (Is(err, errNotConnected)) {
        unpaired(err);
        return;
      }
      if (const auto* fault = As<FileFault>(err)) {
        std::string shown = fileFailed(file, sig, err, fault->transient());
        if (!shown.empty()) faultShown = std::move(shown);
        continue;
      }
      if (err) {
        log_->Log("sync " + file.Path + ": " + err.message());
        {
          std::lock_guard lock(mu_);
          retryAt_ = clock_.Now() + kRetryDelay;
        }
        update([&](Status& s) { s.LastError = err.message(); });
        return;
      }
      std::lock_guard lock(mu_);
      done_[file.Path] = sig;
      reported_.erase(file.Path);
    }
  }
  // An upload of another account clears the error line; a fault found in
  // this pass stays on display.
  if (!faultShown.empty()) update([&](Status& s) { s.LastError = faultShown; });
  scanScreenshots(ctx, token, found);
}

std::string Agent::fileFailed(const SVFile& file, const std::string& sig, const Error& err,
                              bool transient) {
  bool isNew;
  {
    std::lock_guard lock(mu_);
    // A fault in the content stays until the file changes: the file counts
    // as handled. A file that cannot be read now is tried again next pass.
    if (!transient) done_[file.Path] = sig;
    std::string seen = sig + '\n' + err.message();
    std::string& last = reported_[file.Path];
    isNew = last != seen;
    last = std::move(seen);
  }
  if (!isNew) return {};
  log_->Log("sync " + file.Path + ": " + err.message());
  return err.message();
}

Error Agent::upload(const Context& ctx, const std::string& token, const SVFile& file) {
  Error err = buildAndSend(ctx, token, file);
  // Everything the file's reading and sending took is freed by now; after a
  // large file the allocator's heaps hold the free pages of its small
  // blocks (an interpreter's tables, a value tree) until they are handed
  // back, for as long as the program idles.
  if (file.Size >= kLargeFile) GiveBackFreeMemory();
  return err;
}

Error Agent::buildAndSend(const Context& ctx, const std::string& token, const SVFile& file) {
  auto built = BuildUpload(version_, file);
  if (!built) return built.error();
  // The backup reads and compresses the file again: on a second core, beside
  // the upload's compression and request, for a large file.
  BesideTask backup([&] { keepBackup(file, built->Hash); }, file.Size >= kLargeFile);
  if (config_.UploadedHash(file.Path) == built->Hash) return Error();

  auto result = client_.Upload(ctx, token, built->Body);
  backup.Wait();
  if (!result) return result.error();
  log_->Log("synced " + file.Account + " (" + file.Install.Flavor + ", " +
            std::to_string(result->Characters) + " characters, " +
            std::to_string(built->Body.size() / 1024) + " KB)");
  config_.SetUploaded(file.Path, built->Hash);
  save();
  markPlanDue();
  auto answer = std::make_shared<const SyncResult>(*result);
  auto now = clock_.WallNow();
  update([&](Status& s) {
    s.LastSync = now;
    s.LastError.clear();
    s.Result = answer;
  });
  return Error();
}

bool Agent::heldAfterRestore(const SVFile& file, const std::string& sig) {
  return backups_ && backups_->Held(file.Install.Flavor, file.Account, file.Path, sig);
}

void Agent::keepBackup(const SVFile& file, const std::string& hash) {
  if (!backups_) return;
  // Read again rather than kept from the conversion, so that a large file is
  // not held in memory through it; a file rewritten since is the next pass's.
  Result<std::string> bytes =
      ReadRegularFile(PathFromUtf8(file.Path), static_cast<uint64_t>(kSavedVarsByteLimit));
  if (!bytes || Sha256Hex(*bytes) != hash) return;
  Error err = backups_->Keep({.Flavor = file.Install.Flavor,
                              .Account = file.Account,
                              .SourcePath = file.Path,
                              .ModTimeNs = file.ModTimeNs,
                              .Sha256 = hash,
                              .Bytes = *bytes});
  std::string message = err ? err.message() : std::string();
  {
    std::lock_guard lock(mu_);
    if (backupErr_ == message) return;
    backupErr_ = message;
  }
  if (err) log_->Log("backup " + file.Path + ": " + message);
}

}  // namespace bv
