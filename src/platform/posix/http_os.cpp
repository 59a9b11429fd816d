#include <curl/curl.h>

#include <cstdlib>
#include <string>

#include "platform/http_os.h"

namespace bv {

long CurlSslOptions() { return 0; }

// Where the systems keep the bundle of trusted certificates that their own
// libcurl and OpenSSL read: Debian, Ubuntu and Arch (SteamOS); Fedora and
// its relatives; openSUSE; others.
std::string CurlCaFile(std::string_view builtin) {
  static constexpr std::string_view kPlaces[] = {
      "/etc/ssl/certs/ca-certificates.crt",
      "/etc/pki/tls/certs/ca-bundle.crt",
      "/etc/ssl/ca-bundle.pem",
      "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",
      "/etc/ssl/cert.pem",
  };
  return PickCaFile(builtin, kPlaces);
}

ProxySetting SystemProxy(std::string_view /*scheme*/) {
  // libcurl reads http_proxy, https_proxy and friends itself; setting its
  // no-proxy list replaces no_proxy, so that is carried over here.
  ProxySetting setting;
  const char* env = std::getenv("no_proxy");
  if (env == nullptr || *env == '\0') env = std::getenv("NO_PROXY");
  std::string list = env != nullptr ? env : "";
  for (char& c : list) {
    if (c == ';') c = ',';
  }
  setting.no_proxy = "localhost,127.0.0.1,::1";
  if (!list.empty()) setting.no_proxy += "," + list;
  return setting;
}

}  // namespace bv
