// Facts about this computer.
#pragma once

#include <string>

namespace bv {

// The computer's host name as the system reports it; empty when unknown.
std::string HostName();

// What to call this computer when it has no host name ("Windows PC" on
// Windows, "Linux PC" elsewhere).
std::string FallbackDeviceName();

// The system's name in the release feed's address: "windows" or "linux".
const char* UpdateSystemName();

}  // namespace bv
