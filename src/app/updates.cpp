#include "app/updates.h"

#include "base/build_info.h"
#include "platform/host.h"
#include "text/tr.h"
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

void wireUpdates(Tray& t, Config& cfg, const std::shared_ptr<Logger>& log) {
  std::vector<MinisignKey> keys = BuiltInUpdateKeys();
  const std::string release = std::string("release ") + kReleaseVersion;
  if (keys.empty()) {
    log->Log(release + "; updates are off: this build trusts no release key");
    return;
  }
  UpdateSettings settings{.server = cfg.Server,
                          .system = UpdateSystemName(),
                          .running = kReleaseVersion,
                          .version = kVersion,
                          .keys = std::move(keys)};
  // Built once and never freed, like the agent: the tasks use them until the
  // process ends.
  auto* memory = new ConfigUpdateMemory(cfg, log);
  auto* checker = new UpdateChecker(std::move(settings), *memory, log);
  auto* task = new UpdateTask([checker](const Context& ctx) { return checker->Check(ctx); },
                              RealClock(), UpdateTiming{.automatic = cfg.UpdateChecks()});
  task->OnOffer = [&t](const Release& r) { offerUpdate(t, r); };
  t.checkUpdates = [task] { task->CheckNow(); };
  t.runUpdates = [task](const Context& ctx) { task->Run(ctx); };
  log->Log(release + "; updates from " + cfg.Server + "/companion/" + checker->FeedName() +
           (cfg.UpdateChecks() ? "" : ", looked at only when asked (updateChecks is off)"));
}

std::string downloadUpdateTitle(Tray& t) {
  std::lock_guard lock(t.updateMu);
  if (!t.update) return Tr("Download version");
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

std::string updateNote(Tray& t) {
  std::lock_guard lock(t.updateMu);
  if (!t.update) return "";
  return kDot + Fmt(Tr("update %s available"), {t.update->version.Text()});
}

bool updateCommand(Tray& t, int id) {
  if (id == t.checkUpdate) {
    if (t.checkUpdates) t.checkUpdates();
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
