// Making the disk refuse a write for real (no fakes): a file-size limit, a
// read-only folder, a file another program holds open.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/file_lock.h"

namespace bv::testing {

// Until the result is released, no file this process writes can grow past
// max_bytes: a write past it fails part-way (EFBIG), as on a full disk or
// over a quota; the signal the system sends for it is ignored meanwhile.
// Nothing where the system has no such limit.
std::shared_ptr<void> LimitFileSize(uint64_t max_bytes);

// Until the result is released, nothing can be created, renamed or removed
// in folder by the calling thread, even as root (the capabilities that
// override permissions are dropped from the thread's effective set).
// Nothing where this cannot be done.
std::shared_ptr<void> MakeFolderReadOnly(const std::filesystem::path& folder);

// Until the result is released, `file` cannot be opened for reading: on
// Windows it is held open without sharing (HoldExclusively); elsewhere its
// permissions are taken away and the calling thread loses the capabilities
// that override them, so root is refused too (only that thread: the test
// must read it there). Nothing where this cannot be done.
std::shared_ptr<void> DenyReading(const std::filesystem::path& file);

// One way for the disk to refuse replacing `file`; `apply` gives nothing on
// systems without it. A local fault affects only that file and its folder,
// the others every write of the process. `step` is how the message of the
// failing step of WriteFileAtomic begins.
struct DiskFault {
  std::string name;
  bool local;
  std::string step;
  std::function<std::shared_ptr<void>(const std::filesystem::path& file)> apply;
};

// Writes that must fail under every fault are longer than this.
inline constexpr uint64_t kFaultFileSizeLimit = 1024;

inline std::vector<DiskFault> DiskFaults() {
  return {
      {"file size limit", false, "write ",
       [](const std::filesystem::path&) { return LimitFileSize(kFaultFileSizeLimit); }},
      {"read-only folder", true, "create temporary file in ",
       [](const std::filesystem::path& file) { return MakeFolderReadOnly(file.parent_path()); }},
      {"held open by a reader", true, "rename ", HoldAgainstChange},
      {"held open exclusively", true, "rename ", HoldExclusively},
  };
}

}  // namespace bv::testing
