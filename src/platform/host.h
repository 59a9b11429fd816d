// Facts about this computer.
#pragma once

#include <string>

namespace bv {

// The computer's host name as the system reports it; empty when unknown.
std::string HostName();

// What to call this computer when it has no host name ("Windows PC" on
// Windows, "Linux PC" elsewhere).
std::string FallbackDeviceName();

}  // namespace bv
