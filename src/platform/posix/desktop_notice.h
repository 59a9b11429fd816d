// A desktop notification through the freedesktop notification service: the
// org.freedesktop.Notifications name on the session bus, which GNOME, KDE,
// Xfce and the usual notification daemons own. Any thread.
#pragma once

#include <gio/gio.h>

#include <string>

#include "base/error.h"

namespace bv {

struct DesktopNotice {
  std::string title;  // one line
  std::string body;   // plain text: escaped for a service that reads markup
  std::string icon;   // a picture file's path, or empty
};

// Hands `notice` to the service on `bus` (nullptr: the session bus) and
// waits a few seconds at most for its answer. The error says why it was not
// shown: no bus, no service, or the service's refusal.
Error ShowDesktopNotice(GDBusConnection* bus, const DesktopNotice& notice);

}  // namespace bv
