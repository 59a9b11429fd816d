// The tray icon: shows a TrayMenu in the system's notification area and runs
// the loop that serves it.
//
// Windows: a hidden window with Shell_NotifyIconW and a popup menu built from
// the menu each time it opens; the icon comes back when the taskbar is made
// anew. Elsewhere: a StatusNotifierItem (libayatana-appindicator on GTK 3)
// that shows whenever a tray host is there, also one that starts after the
// program or restarts, and the log says when it shows and goes; without a
// graphical session, or when the display cannot be opened, the loop runs
// headless, with no icon, and says why in the log.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/logger.h"
#include "platform/tray_menu.h"

namespace bv {

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;

  // Runs the loop on the calling thread (the process's main thread) until
  // Quit. `ready` is called once, on a thread of its own, when the icon
  // exists (on Linux: made, whether or not a tray host shows it yet;
  // headless: at once). `exit` is called on the loop as it ends,
  // before Run returns. `terminate` is called, on any thread, when the
  // system asks the program to end (SIGTERM or SIGINT; the end of the
  // Windows session) and must lead to Quit; when the session ends, Windows
  // may stop the process right after `terminate` and `exit` returned.
  virtual void Run(std::function<void()> ready, std::function<void()> exit,
                   std::function<void()> terminate) = 0;

  // Asks the loop to end; only the first request acts. Any thread, also
  // before Run.
  virtual void Quit() = 0;
};

// A notification's title and body.
struct NoticeText {
  std::string title;
  std::string body;
};

struct TrayIconOptions {
  std::string_view icon;         // the bytes of an ICO file; must outlive the icon
  std::filesystem::path folder;  // the program folder, for files the desktop must read
  std::shared_ptr<Logger> log;
  // Linux: the desktop notification shown once when no tray host has
  // appeared some seconds after the start; none when empty. Called when it
  // is shown, on a thread of its own, so its texts are in the language
  // chosen by then.
  std::function<NoticeText()> noHostText;
};

// The icon shows `menu` (which must outlive it) and reports its clicks.
std::unique_ptr<TrayIcon> NewTrayIcon(TrayMenu& menu, TrayIconOptions options);

}  // namespace bv
