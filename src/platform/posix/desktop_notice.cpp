/*
 * Sends one notification by blocking D-Bus calls, first asking the service whether the body needs
 * escaping. A caller's bus is used as it is; without one, the session bus is fetched and released
 * again here. The query and the notification each have their own time limit.
 */
#include "platform/posix/desktop_notice.h"

#include <string_view>

namespace bv {
namespace {

constexpr char kName[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr int kTimeoutMs = 5000;
constexpr char kAppName[] = "Brisvane Zaduvovov";
constexpr char kDesktopEntry[] = "brisvane-companion";  // packaging/linux's .desktop file

// Takes over err and frees it, after its message has been copied.
Error gError(std::string_view what, GError* err) {
  Error e = Error::New(std::string(what) + ": " + (err != nullptr ? err->message : "failed"));
  g_clear_error(&err);
  return e;
}

// Whether the service reads the body as markup, where "&" and "<" mean
// something; one that cannot say is taken to read it as it is.
bool readsMarkup(GDBusConnection* bus) {
  // No GError is requested: a failed query only means the body goes out unescaped.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kName, kPath, kName, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
      G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, nullptr);
  if (reply == nullptr) return false;
  GVariantIter* caps;
  g_variant_get(reply, "(as)", &caps);
  bool markup = false;
  const gchar* cap;
  // "&s" lends a pointer into the reply, so cap is not freed and must not be used after the reply
  // is released.
  while (g_variant_iter_next(caps, "&s", &cap)) {
    if (std::string_view(cap) == "body-markup") markup = true;
  }
  g_variant_iter_free(caps);
  g_variant_unref(reply);
  return markup;
}

std::string iconUri(const std::string& path) {
  if (path.empty()) return "";
  // Fails for a relative path; the notice then goes out without an icon.
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri == nullptr) return "";
  std::string text = uri;
  g_free(uri);
  return text;
}

}  // namespace

Error ShowDesktopNotice(GDBusConnection* bus, const DesktopNotice& notice) {
  GDBusConnection* session = nullptr;
  if (bus == nullptr) {
    GError* err = nullptr;
    session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
    if (session == nullptr) return gError("session bus", err);
    bus = session;
  }
  std::string body = notice.body;
  if (readsMarkup(bus)) {
    gchar* escaped = g_markup_escape_text(body.c_str(), -1);
    body = escaped;
    g_free(escaped);
  }
  std::string icon = iconUri(notice.icon);
  // Stays empty, so the notice offers no buttons. g_variant_new consumes both builders, which is
  // why neither is cleared afterwards.
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(kDesktopEntry));
  GError* err = nullptr;
  // -1: the service's own time on screen.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kName, kPath, kName, "Notify",
      g_variant_new("(susssasa{sv}i)", kAppName, 0u, icon.c_str(), notice.title.c_str(),
                    body.c_str(), &actions, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, &err);
  // Done before the reply is checked, so success and failure both drop the reference taken here.
  if (session != nullptr) g_object_unref(session);
  if (reply == nullptr) return gError("desktop notification", err);
  g_variant_unref(reply);
  return Error();
}

}  // namespace bv
