/*
 * Passes questions and messages to the registered dialog host, and to the log when none can show
 * them.
 */
#include "platform/dialogs.h"

#include <mutex>
#include <optional>

#include "platform/posix/dialog_host.h"

namespace bv {
namespace {

std::mutex hostMu;
std::shared_ptr<DialogHost>& hostSlot() {
  static std::shared_ptr<DialogHost> host;
  return host;
}

// The returned copy keeps the host alive if it is replaced during a dialog, and the lock is not
// held while the user thinks.
std::shared_ptr<DialogHost> currentHost() {
  std::lock_guard lock(hostMu);
  return hostSlot();
}

}  // namespace

void SetDialogHost(std::shared_ptr<DialogHost> host) {
  std::lock_guard lock(hostMu);
  hostSlot() = std::move(host);
}

bool AskUser(const std::string& question, Logger& log) {
  if (std::shared_ptr<DialogHost> host = currentHost()) {
    // A "no" from the user returns here too; only a missing answer reaches the log.
    if (std::optional<bool> answer = host->Ask(question)) return *answer;
  }
  log.Log("no dialog can be shown; answered no: " + question);
  return false;
}

void TellUser(const std::string& message, Logger& log) {
  if (std::shared_ptr<DialogHost> host = currentHost(); host && host->Tell(message)) return;
  log.Log(message);
}

}  // namespace bv
