#include "platform/host.h"

#include <unistd.h>

namespace bv {

std::string HostName() {
  char buf[256] = {};
  // One byte is held back so that the zeroed buffer stays terminated even if a long name is cut.
  if (::gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

std::string FallbackDeviceName() { return "Linux PC"; }

const char* UpdateSystemName() { return "linux"; }

}  // namespace bv
