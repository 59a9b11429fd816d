// A session bus of a test's own: dbus-daemon listening on a socket in a
// folder of the test's, with a policy that lets the test see every call and
// starts none of the machine's services; a connection to it; and
// python3-dbusmock's services started on it.
#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "support/child_process.h"

namespace bv::testing {

struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

class PrivateBus {
 public:
  // Whether dbus-daemon and python3-dbusmock are installed (scripts/setup):
  // a test skips without them.
  static bool Available();

  PrivateBus() = default;
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  // Closes the connection and ends the daemon.
  ~PrivateBus();

  // Starts the daemon, its socket and configuration in folder, and connects
  // to it (bounded by 10 s of real time).
  Error Start(const std::filesystem::path& folder);

  const std::string& Address() const { return address_; }
  GDBusConnection* Connection() const { return connection_; }

  // Runs `python3 -m dbusmock args...` as a service of this bus.
  Result<ChildProcess> StartMock(const std::vector<std::string>& args) const;

  // The calls of method that the dbusmock object at path of service
  // recorded, oldest first, each as its arguments (an "av").
  Result<std::vector<VariantPtr>> MockCalls(const std::string& service, const std::string& path,
                                            const std::string& method) const;

 private:
  std::string address_;
  std::optional<ChildProcess> daemon_;
  GDBusConnection* connection_ = nullptr;
};

}  // namespace bv::testing
