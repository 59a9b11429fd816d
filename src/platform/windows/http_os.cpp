#include <curl/curl.h>
#include <windows.h>
#include <winhttp.h>

#include <string>

#include "platform/http_os.h"

namespace bv {
namespace {

std::string Narrow(const wchar_t* text) {
  if (text == nullptr) return "";
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return "";
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

}  // namespace

// Schannel otherwise fails every request when the certificate's revocation
// server cannot be reached (as behind many proxies); the certificate chain
// itself is still checked, and a certificate known to be revoked still fails.
long CurlSslOptions() { return CURLSSLOPT_REVOKE_BEST_EFFORT; }

// Schannel verifies with the system's certificate store.
std::string CurlCaFile(std::string_view) { return ""; }

// The manual proxy of the user's Internet settings. Automatic detection and
// configuration scripts are not evaluated: libcurl has no script engine.
ProxySetting SystemProxy(std::string_view scheme) {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  std::string list, bypass;
  if (WinHttpGetIEProxyConfigForCurrentUser(&config)) {
    list = Narrow(config.lpszProxy);
    bypass = Narrow(config.lpszProxyBypass);
    if (config.lpszProxy != nullptr) GlobalFree(config.lpszProxy);
    if (config.lpszProxyBypass != nullptr) GlobalFree(config.lpszProxyBypass);
    if (config.lpszAutoConfigUrl != nullptr) GlobalFree(config.lpszAutoConfigUrl);
  }
  ProxySetting setting;
  setting.proxy = PickProxy(list, scheme);
  setting.no_proxy = NoProxyList(bypass);
  return setting;
}

}  // namespace bv
