// The desktop portal's file chooser (org.freedesktop.portal.FileChooser) over
// the session bus, asked for a folder. Runs its own main context on the
// calling thread: no loop of the program's is needed.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "platform/folder_picker.h"

namespace bv {

struct PortalAnswer {
  // False: no portal on the session bus, or one too old to choose folders
  // (interface version below 3); the rest is then empty.
  bool available = false;
  Error error;                        // the portal broke or ran out of time
  std::optional<std::string> folder;  // the choice; empty: cancelled
};

PortalAnswer PickFolderWithPortal(const FolderPickerOptions& options);

}  // namespace bv
