// What the HTTP transport asks of the OS: the proxy to use and TLS options.
// Implemented once per OS: Windows reads the user's system proxy setting,
// elsewhere the usual proxy variables apply.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace bv {

struct ProxySetting {
  // The proxy address for this request's scheme; empty leaves the choice to
  // libcurl's own proxy variables.
  std::string proxy;
  // Comma-separated hosts that never go through a proxy; always includes the
  // loopback names.
  std::string no_proxy;
};

// The setting for a request with this scheme ("http" or "https").
ProxySetting SystemProxy(std::string_view scheme);

// Extra CURLOPT_SSL_OPTIONS bits for this OS's TLS library.
long CurlSslOptions();

// The certificate file for libcurl to verify servers with, or empty to keep
// libcurl's own choice. `builtin` is the file libcurl was built to use (empty
// when it has none, as with the system's store on Windows). A libcurl that
// came with the program from another system names that system's file, which
// this one may keep elsewhere.
std::string CurlCaFile(std::string_view builtin);

// Helpers for the system setting's format, shared so they can be tested on
// every target:
// "host:port" for every scheme, or "http=host:port;https=host:port" per
// scheme. Gives the entry for `scheme` as an address with a scheme, or empty.
std::string PickProxy(std::string_view list, std::string_view scheme);
// "<local>;*.corp.example;intranet" to a libcurl no-proxy list, loopback
// names added. Patterns that libcurl cannot express are dropped.
std::string NoProxyList(std::string_view bypass);
// Empty when `builtin` is empty or a file (links followed); otherwise the
// first of `candidates` that is a file, or empty when none is.
std::string PickCaFile(std::string_view builtin, std::span<const std::string_view> candidates);

}  // namespace bv
