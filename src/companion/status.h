// The snapshot of the agent's state that the tray displays. A plain value,
// copied whole; the Pairing and Result records are shared between copies and
// replaced, never edited, by status changes.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "discovery/install.h"

namespace bv {

struct Pairing;
struct SyncResult;

struct Status {
  bool Paired = false;                               // a device token is stored
  std::shared_ptr<bv::Pairing> Pairing;              // the pairing in progress, or none
  std::vector<Install> Installs;                     // found on the last pass
  std::chrono::system_clock::time_point LastSync{};  // zero until the first upload
  std::string LastError;                             // empty when none
  std::shared_ptr<const SyncResult> Result;          // the answer to the last upload
  int64_t Screenshots = 0;                           // sent in this run
};

}  // namespace bv
