// Starting the program when the user logs in.
//
// Windows: the value "BrisvaneCompanion" (REG_SZ) of the current user's
// Software\Microsoft\Windows\CurrentVersion\Run key. Elsewhere: the XDG
// autostart entry $XDG_CONFIG_HOME/autostart/BrisvaneCompanion.desktop
// (default ~/.config/autostart). Either holds the command: the running
// executable's path in double quotes, a blank and "-background".
#pragma once

#include <string>

#include "base/error.h"

namespace bv {

// Whether the entry exists, whatever program it names. Never fails.
bool AutoStart();
// Writes the entry for the running executable (on) or removes it (off; a
// missing entry counts as removed).
[[nodiscard]] Error SetAutoStart(bool on);

// The menu item's title: "Start with Windows" on Windows, "Start at login"
// elsewhere.
extern const char kAutoStartTitle[];

// The command as the entry stores it for `exe`: on Windows the Run value
// "\"<exe>\" -background"; elsewhere the desktop entry's Exec value, the
// same command with that format's escapes. Fails for a path the entry
// cannot hold (a control character in a desktop entry).
[[nodiscard]] Result<std::string> AutoStartCommand(const std::string& exe);

}  // namespace bv
