/*
 * Asks the desktop portal for a folder and blocks the calling thread until an answer, the loss of
 * the portal or the time limit ends the wait. PickFolderWithPortal opens a bus connection, checks
 * the interface version, subscribes to the signals, sends OpenFile and then turns its own main
 * context. The callbacks only record what they saw in one Waiting, and the loop stops at the first
 * flag set there. They run on the same thread, inside that loop, so Waiting needs no lock. The
 * context has to be pushed before the subscriptions are made, since GDBus delivers a signal to the
 * context current when it was subscribed.
 */
#include "platform/posix/portal_folder.h"

#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string_view>

namespace bv {
namespace {

constexpr char kPortal[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kChooser[] = "org.freedesktop.portal.FileChooser";
constexpr char kRequest[] = "org.freedesktop.portal.Request";
constexpr int kCallMs = 10000;       // a single call to the portal
constexpr guint32 kFolders = 3;      // the interface version with "directory"
constexpr guint32 kStartFolder = 4;  // ... and with "current_folder"

// Takes ownership of err and frees it, so the message is copied into the Error first. A null err
// gives "what: failed".
Error gError(std::string_view what, GError* err) {
  Error e = Error::New(std::string(what) + ": " + (err != nullptr ? err->message : "failed"));
  g_clear_error(&err);
  return e;
}

// The calling thread's own main context for as long as this lives: the
// signals subscribed meanwhile are delivered to it alone.
class OwnContext {
 public:
  OwnContext() : ctx_(g_main_context_new()) { g_main_context_push_thread_default(ctx_); }
  ~OwnContext() {
    // Let the bus's last deliveries to this context run out before it goes.
    while (g_main_context_iteration(ctx_, FALSE)) {
    }
    // The pop has to happen on the thread that pushed, and before the reference is dropped.
    g_main_context_pop_thread_default(ctx_);
    g_main_context_unref(ctx_);
  }
  OwnContext(const OwnContext&) = delete;
  OwnContext& operator=(const OwnContext&) = delete;
  GMainContext* get() const { return ctx_; }

 private:
  GMainContext* ctx_;
};

// A private connection to the session bus (never the process's shared one),
// closed at the end.
class Bus {
 public:
  ~Bus() {
    // Still null when Open failed, so there is nothing to close.
    if (conn_ == nullptr) return;
    g_dbus_connection_close_sync(conn_, nullptr, nullptr);
    g_object_unref(conn_);
  }
  Error Open() {
    GError* err = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &err);
    if (address == nullptr) return gError("session bus", err);
    // The message-bus flag makes GDBus say Hello while connecting; that gives the connection the
    // unique name requestPath needs.
    conn_ = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &err);
    g_free(address);
    if (conn_ == nullptr) return gError("session bus", err);
    return Error();
  }
  GDBusConnection* get() const { return conn_; }

 private:
  GDBusConnection* conn_ = nullptr;
};

// The FileChooser interface's version; nullopt when no portal answers.
std::optional<guint32> chooserVersion(GDBusConnection* bus) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kPortal, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kChooser, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
      kCallMs, nullptr, nullptr);
  if (reply == nullptr) return std::nullopt;
  GVariant* value = nullptr;
  // Properties.Get wraps the value in a variant. The unwrapped value is a new reference, released
  // separately from the reply.
  g_variant_get(reply, "(v)", &value);
  std::optional<guint32> version;
  // A version of another type counts as no version, because g_variant_get_uint32 may only be
  // called on a uint32.
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) version = g_variant_get_uint32(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  return version;
}

// A token of this process's own for the request's path.
std::string newToken() {
  // Atomic, so that pickers running on two threads still get different tokens. In process 4321 the
  // first is "bv_folder_4321_1"; only characters allowed in an object path are used.
  static std::atomic<unsigned> count{0};
  return "bv_folder_" + std::to_string(::getpid()) + "_" + std::to_string(++count);
}

// Where the portal puts the request: the caller's unique name without ':'
// and with '.' as '_', then the token.
std::string requestPath(GDBusConnection* bus, const std::string& token) {
  // For example, ":1.42" with the token "bv_folder_4321_1" gives
  // "/org/freedesktop/portal/desktop/request/1_42/bv_folder_4321_1".
  std::string sender = g_dbus_connection_get_unique_name(bus);
  if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
  std::replace(sender.begin(), sender.end(), '.', '_');
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

// What the wait saw.
struct Waiting {
  bool answered = false;
  bool portalGone = false;
  bool timedOut = false;
  // The response code, meaningful only once answered is set: 0 is a choice, 1 a cancel, anything
  // else another ending.
  guint32 code = 0;
  std::optional<std::string> folder;
  Error error;
};

void onResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                GVariant* params, gpointer data) {
  auto* w = static_cast<Waiting*>(data);
  // The first well-formed answer wins, and later ones are ignored. Checking the signature first
  // lets g_variant_get unpack without a mismatch.
  if (w->answered || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ua{sv})"))) return;
  w->answered = true;
  GVariant* results = nullptr;
  g_variant_get(params, "(u@a{sv})", &w->code, &results);
  if (w->code == 0) {
    GVariant* uris = g_variant_lookup_value(results, "uris", G_VARIANT_TYPE_STRING_ARRAY);
    // Only the array is allocated here; the strings still belong to uris. So the path is converted
    // before uris is released, and the array is freed with g_free alone.
    const gchar** list = uris != nullptr ? g_variant_get_strv(uris, nullptr) : nullptr;
    if (list == nullptr || list[0] == nullptr) {
      w->error = Error::New("the portal's answer names no folder");
    } else {
      GError* err = nullptr;
      gchar* path = g_filename_from_uri(list[0], nullptr, &err);
      if (path == nullptr) {
        w->error = gError("the portal's answer", err);
      } else {
        w->folder = path;
        g_free(path);
      }
    }
    g_free(list);
    if (uris != nullptr) g_variant_unref(uris);
  }
  g_variant_unref(results);
}

void onOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                    GVariant* params, gpointer data) {
  const gchar* newOwner = "";
  // The arguments are the name, its old owner and its new one. An empty new owner means that
  // nobody holds the name now; a direct handover to another owner does not end the wait.
  g_variant_get(params, "(&s&s&s)", nullptr, nullptr, &newOwner);
  if (newOwner[0] == '\0') static_cast<Waiting*>(data)->portalGone = true;
}

gboolean onTimeout(gpointer data) {
  static_cast<Waiting*>(data)->timedOut = true;
  return G_SOURCE_REMOVE;
}

// The subscription keeps the bare pointer w, so it has to be removed before w goes out of scope.
guint subscribeResponse(GDBusConnection* bus, const std::string& path, Waiting* w) {
  return g_dbus_connection_signal_subscribe(bus, kPortal, kRequest, "Response", path.c_str(),
                                            nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onResponse, w,
                                            nullptr);
}

GVariant* openFileOptions(const FolderPickerOptions& options, const std::string& token,
                          guint32 version) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&b, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&b, "{sv}", "modal", g_variant_new_boolean(TRUE));
  g_variant_builder_add(&b, "{sv}", "directory", g_variant_new_boolean(TRUE));
  // A version 3 portal can choose folders but is not sent a starting one.
  if (version >= kStartFolder && !options.startFolder.empty()) {
    // A NUL-terminated byte string.
    g_variant_builder_add(&b, "{sv}", "current_folder",
                          g_variant_new_bytestring(options.startFolder.c_str()));
  }
  // The result is a floating reference, which the g_variant_new call around it takes over.
  return g_variant_builder_end(&b);
}

}  // namespace

PortalAnswer PickFolderWithPortal(const FolderPickerOptions& options) {
  PortalAnswer answer;
  // Declared before bus and so destroyed after it: the connection closes first, then the context
  // drains what is left.
  OwnContext ctx;
  Bus bus;
  if (bus.Open()) return answer;  // no session bus: no portal
  std::optional<guint32> version = chooserVersion(bus.get());
  if (!version || *version < kFolders) return answer;
  // From here on a failure is reported in answer.error, with available staying true.
  answer.available = true;

  Waiting w;
  const std::string token = newToken();
  const std::string expected = requestPath(bus.get(), token);
  // Subscribed before the call, so that no answer can come first.
  guint responseSub = subscribeResponse(bus.get(), expected, &w);
  // Without this watch, a portal that dies with the chooser open would be noticed only at the time
  // limit. The kPortal argument filters on the signal's first argument, so other names' changes
  // are not delivered.
  guint ownerSub = g_dbus_connection_signal_subscribe(
      bus.get(), "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
      "/org/freedesktop/DBus", kPortal, G_DBUS_SIGNAL_FLAGS_NONE, onOwnerChanged, &w, nullptr);
  guint handleSub = 0;

  GError* err = nullptr;
  // The reply carries only the request's handle; the choice comes later as a Response signal. A
  // signal that arrives during this call stays queued in ctx until the loop below turns it.
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), kPortal, kPortalPath, kChooser, "OpenFile",
      g_variant_new("(ss@a{sv})", "", options.title.c_str(),
                    openFileOptions(options, token, *version)),
      G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kCallMs, nullptr, &err);
  std::string handle;
  if (reply == nullptr) {
    answer.error = gError("the portal's file chooser", err);
  } else {
    const gchar* path = nullptr;
    // path points into reply, hence the copy into handle before the unref.
    g_variant_get(reply, "(&o)", &path);
    handle = path;
    g_variant_unref(reply);
    // A portal older than the request path's rule puts it elsewhere.
    if (handle != expected) handleSub = subscribeResponse(bus.get(), handle, &w);

    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(options.limit).count();
    GSource* timer =
        g_timeout_source_new(static_cast<guint>(std::clamp<long long>(ms, 0, G_MAXUINT)));
    g_source_set_callback(timer, onTimeout, &w, nullptr);
    // Attached to ctx because the loop turns no other context.
    g_source_attach(timer, ctx.get());
    while (!w.answered && !w.portalGone && !w.timedOut) g_main_context_iteration(ctx.get(), TRUE);
    // Has no effect if the timer already fired, since onTimeout removes it; the reference held
    // here keeps the pointer valid until the unref.
    g_source_destroy(timer);
    g_source_unref(timer);

    // An answer is tested first, so it counts even if the portal left or time ran out in the same
    // turn of the loop.
    if (w.answered && w.code == 0) {
      if (w.error) answer.error = w.error;
      answer.folder = w.folder;
    } else if (w.answered && w.code == 1) {
      // Cancelled: no folder.
    } else if (w.answered) {
      answer.error = Error::New("the portal's file chooser ended without a choice (code " +
                                std::to_string(w.code) + ")");
    } else if (w.portalGone) {
      answer.error = Error::New("the desktop portal left the bus while the chooser was open");
    } else {
      // Out of time: the chooser is closed, whatever it still shows.
      GVariant* closed = g_dbus_connection_call_sync(
          bus.get(), kPortal, handle.c_str(), kRequest, "Close", nullptr, nullptr,
          G_DBUS_CALL_FLAGS_NONE, kCallMs, nullptr, nullptr);
      // The result of Close is ignored: the timeout is reported either way.
      if (closed != nullptr) g_variant_unref(closed);
      answer.error = Error::New("the folder chooser got no answer in " +
                                std::to_string(options.limit.count()) + " s");
    }
  }
  // The early returns above come before any subscription, so this is the one place that has to
  // undo them.
  g_dbus_connection_signal_unsubscribe(bus.get(), responseSub);
  g_dbus_connection_signal_unsubscribe(bus.get(), ownerSub);
  if (handleSub != 0) g_dbus_connection_signal_unsubscribe(bus.get(), handleSub);
  return answer;
}

}  // namespace bv
