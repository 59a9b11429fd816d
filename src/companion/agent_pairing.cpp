// Pairing this PC with the player's account by the device-code flow, and
// disconnecting it again.
#include "base/quote.h"
#include "companion/agent.h"
#include "platform/host.h"

namespace bv {
namespace {

using namespace std::chrono_literals;

constexpr auto kPairingLimit = 900s;

std::string DeviceName() {
  std::string host = HostName();
  return host.empty() ? FallbackDeviceName() : host;
}

}  // namespace

Error Agent::Pair(const std::function<void(const std::string& url)>& open) {
  std::string name = DeviceName();
  // One deadline covers both the start request and the wait for the token. The parent is the
  // background context, so ending Run does not end a pairing; CancelPairing does.
  auto [ctx, cancel] =
      Context::WithDeadline(Context::Background(), clock_, clock_.Now() + kPairingLimit);
  auto started = client_.StartPairing(ctx, name);
  if (!started) {
    cancel();
    update([&](Status& s) {
      s.LastError = "Could not reach " + client_.Server + ": " + started.error().message();
    });
    return started.error();
  }
  auto pairing = std::make_shared<Pairing>(std::move(*started));
  {
    std::lock_guard lock(mu_);
    // An earlier wait is cancelled only once the new code has arrived, so a failed start leaves it
    // running.
    if (cancelPair_) cancelPair_();
    cancelPair_ = cancel;
  }
  update([&](Status& s) {
    s.Pairing = pairing;
    s.LastError.clear();
  });
  open(pairing->VerificationURI);

  std::lock_guard lock(waiters_mu_);
  ++tokenWaits_;
  waiters_.emplace_back(&Agent::waitForToken, this, ctx, cancel, pairing, name);
  return Error();
}

void Agent::waitForToken(Context ctx, Context::CancelFunc cancel, std::shared_ptr<Pairing> pairing,
                         std::string name) {
  auto token = client_.WaitForToken(ctx, *pairing);
  // A newer pairing may already be on display: only this one's code is cleared.
  auto clear = [&](Status& s) {
    // Compares pointers, not codes: when a second Pair cancels the first wait, the first waiter
    // finds the second's pairing here and leaves it alone.
    if (s.Pairing == pairing) s.Pairing = nullptr;
  };
  // A cancelled wait is no failure: nothing is logged and LastError keeps its text.
  if (!token && Is(token.error(), errCanceled)) {
    update(clear);
  } else if (!token) {
    log_->Log("pairing: " + token.error().message());
    update([&](Status& s) {
      clear(s);
      s.LastError = "Pairing failed: " + token.error().message();
    });
  } else if (Error err = config_.SetDeviceToken(*token)) {
    update([&](Status& s) {
      clear(s);
      s.LastError = err.message();
    });
  } else {
    save();
    log_->Log("paired as " + Quote(name));
    update([&](Status& s) {
      clear(s);
      s.Paired = true;
      s.LastError.clear();
    });
    // Comes after the token is stored, so the forced pass can upload at once instead of waiting
    // for signatures to settle.
    SyncNow();
  }
  cancel();
  --tokenWaits_;
}

void Agent::CancelPairing() {
  std::lock_guard lock(mu_);
  if (cancelPair_) {
    cancelPair_();
    cancelPair_ = nullptr;
  }
}

void Agent::Disconnect() {
  (void)config_.SetDeviceToken("");
  Context::CancelFunc cancel;
  {
    std::lock_guard lock(mu_);
    // Only copied under mu_ and called after its release. The token is already empty by now, so
    // work that starts later finds none to send.
    cancel = cancelTokenWork_;
  }
  if (cancel) cancel();  // a pass under way stops sending the old token
  config_.ClearUploaded();
  save();
  update([](Status& s) {
    s.Paired = false;
    s.Result = nullptr;
  });
}

}  // namespace bv
