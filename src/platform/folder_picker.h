// Asking the player for a folder in the system's own folder chooser.
//
// PickFolder waits until the player chose or cancelled: call it from a task
// of the program, never from the tray loop's thread. It needs no loop of the
// program's: the chooser runs on the calling thread's own terms.
//
// Windows: the shell's folder dialog (IFileOpenDialog), on a thread of its
// own. Elsewhere: the desktop portal's file chooser over the session bus
// (interface version 3 or later); without one, zenity, then kdialog, found on
// PATH.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "base/error.h"

namespace bv {

// No chooser exists on this system at all; the failure wraps this sentinel
// (Is()), so the caller can tell the player the other way to name a folder.
inline const Error errNoFolderPicker = Error::New("no folder chooser on this system");

struct FolderPickerOptions {
  std::string title;        // the chooser's caption, as the player reads it
  std::string startFolder;  // where it opens; empty: where the system likes
  // How long the player may take; then the chooser is closed and the call
  // fails.
  std::chrono::seconds limit = std::chrono::hours(1);
};

// The folder the player chose (a full path, UTF-8), or nullopt when they
// cancelled. Fails when no chooser could be shown: there is none on this
// system (errNoFolderPicker), or it broke or ran out of time.
[[nodiscard]] Result<std::optional<std::string>> PickFolder(const FolderPickerOptions& options);

}  // namespace bv
