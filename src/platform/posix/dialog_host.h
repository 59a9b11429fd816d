// What shows the dialogs of dialogs.h on this system: the tray icon's GTK
// loop, registered while it runs.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace bv {

class DialogHost {
 public:
  virtual ~DialogHost() = default;
  // The user's answer; nothing when no dialog can be shown (any longer).
  virtual std::optional<bool> Ask(const std::string& question) = 0;
  // False when the message could not be shown.
  virtual bool Tell(const std::string& message) = 0;
};

// Registers the host the dialogs use from now on; nullptr for none. Any
// thread.
void SetDialogHost(std::shared_ptr<DialogHost> host);

}  // namespace bv
