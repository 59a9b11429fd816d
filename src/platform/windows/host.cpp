/*
 * Gives the computer's DNS host name, or empty text when it cannot be read, and two fixed Windows
 * names.
 */
#include "platform/host.h"

#include <windows.h>

#include "platform/windows/wide.h"

namespace bv {

std::string HostName() {
  wchar_t buf[256];
  DWORD size = 256;
  if (!GetComputerNameExW(ComputerNameDnsHostname, buf, &size)) return "";
  return Narrow(std::wstring_view(buf, size));
}

std::string FallbackDeviceName() { return "Windows PC"; }

const char* UpdateSystemName() { return "windows"; }

}  // namespace bv
