/*
 * Turns GLib's name-watch callbacks into calls of `changed_`: the current owner's name when one
 * appears, nothing when it vanishes. On the way, onAppeared asks the bus daemon for the owner's
 * pid and looks that up in /proc, so the name is settled before `changed_` runs.
 */
#include "platform/posix/tray_host.h"

#include <fstream>
#include <string>

namespace bv {
namespace {

constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";

// The name of the process behind a bus name, as /proc has it; empty when
// the bus daemon or the system will not say.
std::string processName(GDBusConnection* bus, const gchar* owner) {
  GError* err = nullptr;
  // This blocks the GLib loop that delivers the callback, so the wait is capped at 1000 ms.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetConnectionUnixProcessID", g_variant_new("(s)", owner), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &err);
  if (reply == nullptr) {
    g_clear_error(&err);
    return "";
  }
  guint32 pid = 0;
  g_variant_get(reply, "(u)", &pid);
  g_variant_unref(reply);
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  // If the process has already ended, the file does not open, the name stays empty and onAppeared
  // reports the bus name.
  std::getline(comm, name);
  return name;
}

}  // namespace

TrayHostWatch::TrayHostWatch(std::function<void(std::optional<std::string>)> changed)
    : changed_(std::move(changed)) {
  id_ = g_bus_watch_name(G_BUS_TYPE_SESSION, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                         &TrayHostWatch::onAppeared, &TrayHostWatch::onVanished, this, nullptr);
}

// The callbacks hold a bare `this`, so the watch must end before the members go.
TrayHostWatch::~TrayHostWatch() { g_bus_unwatch_name(id_); }

void TrayHostWatch::onAppeared(GDBusConnection* bus, const gchar*, const gchar* owner,
                               gpointer self) {
  std::string name = processName(bus, owner);
  static_cast<TrayHostWatch*>(self)->changed_(name.empty() ? std::string(owner) : name);
}

void TrayHostWatch::onVanished(GDBusConnection*, const gchar*, gpointer self) {
  static_cast<TrayHostWatch*>(self)->changed_(std::nullopt);
}

}  // namespace bv
