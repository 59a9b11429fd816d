#include "platform/autostart.h"

#include <unistd.h>

#include <sys/stat.h>
#include <cerrno>
#include <optional>
#include <string>

#include "base/path_text.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/posix/posix_error.h"
#include "platform/process.h"
#include "text/tr.h"

namespace bv {

// TRANSLATORS: a check item: a setting that is on while checked. "Login"
// is the computer's, not the game's.
const char kAutoStartTitle[] = N_("Start at login");  // translated where shown

namespace {

Result<std::filesystem::path> entryPath() {
  std::optional<std::string> xdg = GetEnv("XDG_CONFIG_HOME");
  std::filesystem::path base;
  if (xdg && !xdg->empty() && xdg->front() == '/') {
    base = PathFromUtf8(*xdg);
  } else {
    std::optional<std::string> home = GetEnv("HOME");
    if (!home || home->empty()) return Fail("neither $XDG_CONFIG_HOME nor $HOME is set");
    base = PathFromUtf8(*home) / ".config";
  }
  return base / "autostart" / "BrisvaneCompanion.desktop";
}

}  // namespace

// The Exec key's value: the quoted executable path and "-background", with
// the escapes of the desktop entry format (inside quotes: \" \` \$ \\, each
// backslash then doubled as a string value; % as %%).
Result<std::string> AutoStartCommand(const std::string& exe) {
  std::string quoted = "\"";
  for (char c : exe) {
    // The format's string values hold no control characters at all.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return Fail("the program's path holds a control character");
    if (c == '"' || c == '`' || c == '$') {
      quoted += "\\\\";
      quoted += c;
    } else if (c == '\\') {
      quoted += "\\\\\\\\";
    } else if (c == '%') {
      quoted += "%%";
    } else {
      quoted += c;
    }
  }
  return quoted + "\" -background";
}

bool AutoStart() {
  Result<std::filesystem::path> path = entryPath();
  if (!path) return false;
  struct stat st;
  return ::stat(path->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Error SetAutoStart(bool on) {
  Result<std::filesystem::path> path = entryPath();
  if (!path) return path.error();
  if (!on) {
    if (::unlink(path->c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) {
      return PosixError("remove " + PathToUtf8(*path), errno);
    }
    return Error();
  }
  Result<std::string> exe = ExecutablePath();
  if (!exe) return exe.error();
  Result<std::string> exec = AutoStartCommand(*exe);
  if (!exec) return exec.error();
  if (Error err = MakeDirs(path->parent_path())) return err;
  std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Brisvane Zaduvovov\n"
      "Comment=Keeps the Brisvane add-on's data in step with the website\n"
      "Exec=" +
      *exec +
      "\n"
      // The installed icon's name in the hicolor theme (packaging/linux).
      "Icon=brisvane-companion\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n";
  return WriteFileAtomic(*path, entry);
}

}  // namespace bv
