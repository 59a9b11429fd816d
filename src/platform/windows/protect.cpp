// The Data Protection API under the current user's logon credentials.
#include "platform/protect.h"

#include <windows.h>
// After windows.h, which it needs.
#include <wincrypt.h>

#include <climits>

#include "platform/windows/scoped_handle.h"
#include "platform/windows/windows_error.h"

namespace bv {

Result<std::filesystem::path> ProtectKeyFile() {
  return Fail("no key file: the system protects the data");
}

void SetProtectKeyFileForTesting(const std::filesystem::path&) {}

Result<std::string> Protect(std::string_view data) {
  // The blob's length field is a 32-bit DWORD, so a larger size would be cut short by the cast.
  if (data.size() > ULONG_MAX) return Fail("protect: data too large");
  DATA_BLOB in{static_cast<DWORD>(data.size()),
               reinterpret_cast<BYTE*>(const_cast<char*>(data.data()))};
  DATA_BLOB out{0, nullptr};
  // With UI forbidden, a call that would need a prompt fails instead of waiting for a user.
  BOOL ok =
      CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
  // Taken before any later call can replace the thread's last error.
  DWORD code = GetLastError();
  ScopedLocal release(out.pbData);  // also when the copy below is empty
  if (!ok) return Fail(WindowsError("protect", code));
  return std::string(reinterpret_cast<const char*>(out.pbData), out.cbData);
}

Result<std::string> Unprotect(std::string_view data) {
  // Empty input gives empty text without asking the system, whereas Protect passes even empty data
  // to the API.
  if (data.empty()) return std::string();
  if (data.size() > ULONG_MAX) return Fail("unprotect: data too large");
  DATA_BLOB in{static_cast<DWORD>(data.size()),
               reinterpret_cast<BYTE*>(const_cast<char*>(data.data()))};
  DATA_BLOB out{0, nullptr};
  BOOL ok =
      CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
  DWORD code = GetLastError();
  ScopedLocal release(out.pbData);
  if (!ok) return Fail(WindowsError("unprotect", code));
  std::string plain(reinterpret_cast<const char*>(out.pbData), out.cbData);
  // Wiped while the block is still owned: release frees it only when the function returns. The
  // copy in plain is the caller's to look after.
  if (out.pbData != nullptr) SecureZeroMemory(out.pbData, out.cbData);  // the clear token
  return plain;
}

}  // namespace bv
