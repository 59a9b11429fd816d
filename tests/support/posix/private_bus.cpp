/*
 * Runs a dbus-daemon as a child process, connects to it, starts mock services on it and reads back
 * the calls they recorded. Start has to succeed first: it sets the address that StartMock hands to
 * its child and the connection that MockCalls goes through.
 */
#include "support/posix/private_bus.h"

#include <fstream>

#include "support/eventually.h"
#include "support/scoped_env.h"

namespace bv::testing {
namespace {

constexpr char kDbusDaemon[] = "/usr/bin/dbus-daemon";
// Debian's python3-dbusmock is a module of the system's interpreter.
constexpr char kPython[] = "/usr/bin/python3";
constexpr char kDbusmock[] = "/usr/lib/python3/dist-packages/dbusmock";

// Frees err, so a caller must not use it afterwards; its message is copied into the error first. A
// null err gives "<what>: failed".
Error gError(const std::string& what, GError* err) {
  Error e = Error::New(what + ": " + (err != nullptr ? err->message : "failed"));
  g_clear_error(&err);
  return e;
}

}  // namespace

bool PrivateBus::Available() {
  return std::filesystem::exists(kDbusDaemon) && std::filesystem::exists(kDbusmock);
}

PrivateBus::~PrivateBus() {
  if (connection_ != nullptr) {
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
  // The daemon goes last, so the connection is closed while its peer still runs.
  daemon_.reset();
}

Error PrivateBus::Start(const std::filesystem::path& folder) {
  const std::filesystem::path socket = folder / "bus";
  address_ = "unix:path=" + socket.string();
  const std::filesystem::path config = folder / "bus.conf";
  // The temporary stream is destroyed at the end of this statement, which closes the file before
  // the daemon reads it.
  std::ofstream(config) << "<busconfig><type>session</type><listen>" << address_
                        << "</listen><policy context=\"default\">"
                           "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
  // --nofork keeps the daemon in the very process that daemon_ holds and later ends.
  Result<ChildProcess> daemon = ChildProcess::Start(
      kDbusDaemon, {"--config-file=" + config.string(), "--nofork", "--nopidfile"});
  if (!daemon) return daemon.error();
  daemon_.emplace(std::move(*daemon));
  // The process runs before it listens, and connecting without the socket would fail.
  if (!Eventually([&] { return std::filesystem::exists(socket); }, std::chrono::seconds(10),
                  std::chrono::milliseconds(20))) {
    return Error::New("dbus-daemon made no socket at " + socket.string());
  }
  GError* err = nullptr;
  // The message bus flag makes GIO send the Hello that a bus expects before other messages.
  connection_ = g_dbus_connection_new_for_address_sync(
      address_.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &err);
  if (connection_ == nullptr) return gError("connect to " + address_, err);
  return Error();
}

Result<ChildProcess> PrivateBus::StartMock(const std::vector<std::string>& args) const {
  // The child takes its environment when it starts, so the old value can come back on return.
  ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", address_);
  std::vector<std::string> all = {"-m", "dbusmock"};
  all.insert(all.end(), args.begin(), args.end());
  return ChildProcess::Start(kPython, all);
}

Result<std::vector<VariantPtr>> PrivateBus::MockCalls(const std::string& service,
                                                      const std::string& path,
                                                      const std::string& method) const {
  GError* err = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      connection_, service.c_str(), path.c_str(), "org.freedesktop.DBus.Mock", "GetMethodCalls",
      g_variant_new("(s)", method.c_str()), G_VARIANT_TYPE("(a(tav))"), G_DBUS_CALL_FLAGS_NONE,
      5000, nullptr, &err);
  if (reply == nullptr) return Fail(gError("the calls of " + method + " on " + path, err));
  std::vector<VariantPtr> calls;
  GVariantIter* it;
  g_variant_get(reply, "(a(tav))", &it);
  // The timestamp is skipped; each args is a new reference that its VariantPtr takes over, so the
  // calls outlive reply.
  GVariant* args;
  while (g_variant_iter_next(it, "(t@av)", nullptr, &args)) calls.emplace_back(args);
  g_variant_iter_free(it);
  g_variant_unref(reply);
  return calls;
}

}  // namespace bv::testing
