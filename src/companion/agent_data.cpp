// Keeping the add-on's data companion current: Data.lua for everyone and
// Plan.lua while paired, each downloaded only when the service has a version
// other than the one on disk.
#include "base/path_text.h"
#include "base/read_file.h"
#include "base/sha256.h"
#include "companion/agent.h"
#include "platform/files.h"
#include "platform/folder_link.h"

namespace bv {

std::string Agent::cachedETag(const std::string& path) const {
  auto content = ReadFile(PathFromUtf8(path));
  if (!content) return "";
  // A file changed since it was written must not send its ETag: the service could answer that
  // nothing is new, and the changed file would stay.
  if (Sha256Hex(*content) != config_.DataHash(path)) return "";
  return config_.DataETag(path);
}

void Agent::removeLeftovers(const std::string& folder) {
  {
    std::lock_guard lock(mu_);
    // The folder counts as checked even if the removal below fails, so such a failure is logged
    // once per run and folder.
    if (!leftoversChecked_.insert(folder).second) return;
  }
  for (const char* name : {"Data.lua", "Plan.lua"}) {
    Result<int> removed = RemoveStaleTemps(PathFromUtf8(folder), name);
    if (!removed) {
      log_->Log("leftover temporary files: " + removed.error().message());
      return;
    }
    if (*removed > 0) {
      log_->Log("removed " + std::to_string(*removed) + " leftover temporary file(s) of " +
                JoinPath(folder, name));
    }
  }
}

void Agent::refreshFiles(const char* file_name, const char* what, const Fetch& fetch) {
  for (const Install& in : installs()) {
    std::string folder = JoinPath(in.AddOns(), "Brisvane_Data");
    std::filesystem::path dir = PathFromUtf8(folder);
    // A linked data folder belongs to something else: never write through it.
    if (!IsDir(dir) || links_.isLink(dir)) continue;
    removeLeftovers(folder);
    std::string path = JoinPath(folder, file_name);
    auto got = fetch(cachedETag(path));
    if (!got) {
      log_->Log(std::string(what) + ": " + got.error().message());
      // A failed download ends the whole refresh, since the remaining installations would ask the
      // same service. A failed write below concerns one folder, so the loop goes on.
      return;
    }
    if (!got->Body) continue;
    if (Error err = WriteFileAtomic(PathFromUtf8(path), *got->Body)) {
      log_->Log("write " + path + ": " + err.message());
      continue;
    }
    // Recorded only after the write succeeded. Should the program end before the save, the stored
    // hash will not match the new file, so cachedETag gives nothing and the file is fetched again.
    config_.SetDataFile(path, got->ETag, Sha256Hex(*got->Body));
    save();
    log_->Log("updated " + path);
  }
}

void Agent::refreshData(const Context& ctx) {
  if (!config_.Flags().second) return;
  refreshFiles("Data.lua", "community data",
               [&](const std::string& etag) { return client_.FetchData(ctx, etag); });
}

void Agent::refreshPlan(const Context& runCtx) {
  const Context ctx = tokenWork(runCtx);
  std::string token = config_.DeviceToken();
  // Unpaired, there is nothing to ask with; a Plan.lua already on disk stays there.
  if (token.empty()) return;
  refreshFiles("Plan.lua", "plan",
               [&](const std::string& etag) { return client_.FetchPlan(ctx, token, etag); });
}

}  // namespace bv
