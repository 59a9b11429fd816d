// Looks at tray items over the session bus, as a tray host does, and prints
// what it sees in lines a test script can read:
//
//   tray_probe items                   one "<bus name> <object path>" per
//                                      item registered with the watcher
//   tray_probe item <bus> <path>       "<property>\t<value>" per property of
//                                      the StatusNotifierItem
//   tray_probe menu <bus> <menu path> [<parent id>]
//                                      one line per menu entry (of the top
//                                      level, or under the entry with that
//                                      id): "<id>\t<kind>\t<label>\t<enabled>
//                                      \t<visible>\t<checked>", kind being
//                                      item, check or separator, flags 1 or 0
//   tray_probe click <bus> <menu path> <id>   sends the entry a click
//
// Exit code 0 on success, 1 with the error on standard error otherwise.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kTimeoutMs = 5000;

GDBusConnection* bus;

[[noreturn]] void fail(const std::string& what, GError* err) {
  std::fprintf(stderr, "tray_probe: %s: %s\n", what.c_str(), err ? err->message : "failed");
  std::exit(1);
}

GVariant* call(const char* dest, const char* path, const char* iface, const char* method,
               GVariant* args, const char* replyType) {
  GError* err = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, dest, path, iface, method, args, G_VARIANT_TYPE(replyType),
                                  G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, &err);
  if (reply == nullptr) fail(std::string(iface) + "." + method, err);
  return reply;
}

// A property's value as text: strings and object paths as they are.
std::string text(GVariant* v) {
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) ||
      g_variant_is_of_type(v, G_VARIANT_TYPE_OBJECT_PATH)) {
    return g_variant_get_string(v, nullptr);
  }
  gchar* printed = g_variant_print(v, FALSE);
  std::string s = printed;
  g_free(printed);
  return s;
}

int items() {
  GVariant* reply =
      call("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
           "org.freedesktop.DBus.Properties", "Get",
           g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"),
           "(v)");
  GVariant* boxed;
  g_variant_get(reply, "(v)", &boxed);
  GVariantIter it;
  g_variant_iter_init(&it, boxed);
  const gchar* entry;
  while (g_variant_iter_next(&it, "&s", &entry)) {
    // "<bus name><object path>"; a bare bus name means the usual path.
    const char* slash = std::strchr(entry, '/');
    if (slash == nullptr) {
      std::printf("%s /StatusNotifierItem\n", entry);
    } else {
      std::printf("%.*s %s\n", static_cast<int>(slash - entry), entry, slash);
    }
  }
  g_variant_unref(boxed);
  g_variant_unref(reply);
  return 0;
}

int item(const char* dest, const char* path) {
  GVariant* reply = call(dest, path, "org.freedesktop.DBus.Properties", "GetAll",
                         g_variant_new("(s)", "org.kde.StatusNotifierItem"), "(a{sv})");
  GVariantIter* it;
  g_variant_get(reply, "(a{sv})", &it);
  const gchar* key;
  GVariant* value;
  while (g_variant_iter_next(it, "{&sv}", &key, &value)) {
    std::printf("%s\t%s\n", key, text(value).c_str());
    g_variant_unref(value);
  }
  g_variant_iter_free(it);
  g_variant_unref(reply);
  return 0;
}

// An entry's flag from its properties; dbusmenu leaves out the defaults.
bool flag(GVariant* props, const char* name, bool fallback) {
  gboolean b;
  return g_variant_lookup(props, name, "b", &b) ? b : fallback;
}

int menu(const char* dest, const char* path, const char* parent) {
  const gchar* none[] = {nullptr};
  GVariant* reply = call(dest, path, "com.canonical.dbusmenu", "GetLayout",
                         g_variant_new("(ii^as)", std::atoi(parent), -1, none), "(u(ia{sv}av))");
  GVariant* children;
  g_variant_get(reply, "(u(ia{sv}@av))", nullptr, nullptr, nullptr, &children);
  GVariantIter it;
  g_variant_iter_init(&it, children);
  GVariant* boxed;
  while (g_variant_iter_next(&it, "v", &boxed)) {
    gint32 id;
    GVariant* props;
    g_variant_get(boxed, "(i@a{sv}@av)", &id, &props, nullptr);
    const gchar* s = "";
    std::string kind = "item";
    if (g_variant_lookup(props, "type", "&s", &s) && std::strcmp(s, "separator") == 0) {
      kind = "separator";
    } else if (g_variant_lookup(props, "toggle-type", "&s", &s) &&
               std::strcmp(s, "checkmark") == 0) {
      kind = "check";
    }
    const gchar* label = "";
    g_variant_lookup(props, "label", "&s", &label);
    gint32 state = 0;
    g_variant_lookup(props, "toggle-state", "i", &state);
    std::printf("%d\t%s\t%s\t%d\t%d\t%d\n", id, kind.c_str(), label, flag(props, "enabled", true),
                flag(props, "visible", true), state == 1);
    g_variant_unref(props);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(reply);
  return 0;
}

int click(const char* dest, const char* path, const char* id) {
  GVariant* reply =
      call(dest, path, "com.canonical.dbusmenu", "Event",
           g_variant_new("(isvu)", std::atoi(id), "clicked", g_variant_new_int32(0), 0u), "()");
  g_variant_unref(reply);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  GError* err = nullptr;
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (bus == nullptr) fail("session bus", err);
  std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "items" && argc == 2) return items();
  if (cmd == "item" && argc == 4) return item(argv[2], argv[3]);
  if (cmd == "menu" && (argc == 4 || argc == 5))
    return menu(argv[2], argv[3], argc == 5 ? argv[4] : "0");
  if (cmd == "click" && argc == 5) return click(argv[2], argv[3], argv[4]);
  std::fprintf(stderr,
               "usage: tray_probe items | item BUS PATH | menu BUS PATH [PARENT] | "
               "click BUS PATH ID\n");
  return 2;
}
