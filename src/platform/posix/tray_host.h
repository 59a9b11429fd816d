// Watches the session bus for a StatusNotifierItem host: whoever owns the
// org.kde.StatusNotifierWatcher name. Panels take that name when they start
// and drop it when they end, often after the programs of the session started.
//
// Used on the GLib main context that is the thread's default when it is made;
// `changed` is called there, once soon after the start and then on every
// change of owner. Destroy it on that thread.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>

namespace bv {

class TrayHostWatch {
 public:
  // `changed` gets the host's name for the log (its process name, or its bus
  // name where that cannot be found), or nothing when no host is there.
  explicit TrayHostWatch(std::function<void(std::optional<std::string> host)> changed);
  ~TrayHostWatch();
  TrayHostWatch(const TrayHostWatch&) = delete;
  TrayHostWatch& operator=(const TrayHostWatch&) = delete;

 private:
  static void onAppeared(GDBusConnection* bus, const gchar* name, const gchar* owner,
                         gpointer self);
  static void onVanished(GDBusConnection* bus, const gchar* name, gpointer self);

  std::function<void(std::optional<std::string>)> changed_;
  guint id_ = 0;
};

}  // namespace bv
