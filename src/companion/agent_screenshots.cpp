// The screenshot step at the end of a pass: each new screenshot, once its
// size and time have held still for a pass, is shrunk and sent to the
// player's gallery, at most three a pass, oldest first. A screenshot that
// cannot be read now holds back only itself (tried again next pass); only
// the service's and the connection's failures pause the step.
#include "base/build_info.h"
#include "base/path_text.h"
#include "companion/agent.h"
#include "companion/screenshots.h"

namespace bv {
namespace {

using namespace std::chrono_literals;

constexpr int kShotsPerPass = 3;
constexpr auto kShotRetryDelay = 60s;
constexpr auto kGalleryFullDelay = 3600s;

}  // namespace

void Agent::scanScreenshots(const Context& ctx, const std::string& token,
                            const std::vector<Install>& installs) {
  auto [on, cutoff] = config_.Screenshots();
  bool paused;
  {
    std::lock_guard lock(mu_);
    paused = clock_.Now() < shotsBlocked_;
  }
  if (!on || token.empty() || paused) return;

  int sent = 0;
  for (const Install& in : installs) {
    for (const Shot& shot : FindScreenshots(in, cutoff)) {
      if (ctx.Done() || sent >= kShotsPerPass) return;
      if (config_.ShotDone(shot.Path, shot.Mod())) continue;
      std::string sig = shot.Sig();
      {
        std::lock_guard lock(mu_);
        std::string& seen = shotPending_[shot.Path];
        bool settled = seen == sig;
        seen = sig;
        if (!settled) continue;
      }
      Error err = sendShot(ctx, token, shot);
      if (err && withdrawn(token)) return;  // disconnected meanwhile
      if (!err) {
        ++sent;
        forgetShotFault(shot);
      } else if (As<ShotReadFault>(err)) {
        shotFailed(shot, sig, err);
      } else if (Is(err, errUnreadablePicture)) {
        forgetShotFault(shot);
        log_->Log("screenshot " + shot.Path + ": " + err.message() + " (skipped)");
        config_.MarkShot(shot.Path, shot.Mod());
        save();
      } else if (Is(err, errNotConnected)) {
        unpaired(err);
        return;
      } else if (Is(err, errGalleryFull)) {
        log_->Log("screenshots: " + err.message());
        {
          std::lock_guard lock(mu_);
          shotsBlocked_ = clock_.Now() + kGalleryFullDelay;
        }
        update([](Status& s) {
          s.LastError = std::string("Gallery full on ") + kServiceHost + "; screenshots paused";
        });
        return;
      } else {
        log_->Log("screenshot " + shot.Path + ": " + err.message());
        std::lock_guard lock(mu_);
        shotsBlocked_ = clock_.Now() + kShotRetryDelay;
        return;
      }
    }
  }
}

void Agent::shotFailed(const Shot& shot, const std::string& sig, const Error& err) {
  bool isNew;
  {
    std::lock_guard lock(mu_);
    std::string seen = sig + '\n' + err.message();
    std::string& last = shotReported_[shot.Path];
    isNew = last != seen;
    last = std::move(seen);
  }
  if (isNew) log_->Log("screenshot " + shot.Path + ": " + err.message());
}

void Agent::forgetShotFault(const Shot& shot) {
  std::lock_guard lock(mu_);
  shotReported_.erase(shot.Path);
}

Error Agent::sendShot(const Context& ctx, const std::string& token, const Shot& shot) {
  auto prepared = PrepareShot(shot);
  if (!prepared) return prepared.error();
  if (Error err = client_.UploadScreenshot(ctx, token, prepared->Jpeg, prepared->Key, shot.Mod())) {
    return err;
  }
  log_->Log("sent screenshot " + PathToUtf8(PathFromUtf8(shot.Path).filename()) + " (" +
            std::to_string(prepared->Jpeg.size() / 1024) + " KB)");
  config_.MarkShot(shot.Path, shot.Mod());
  save();
  update([](Status& s) { ++s.Screenshots; });
  return Error();
}

}  // namespace bv
