/*
 * Makes writes and reads fail by lowering a limit or taking away rights, on Linux. Each function
 * saves the present state, changes it, and returns a shared_ptr whose deleter puts it back; a null
 * pointer means that the fault is not in force. Capabilities belong to a thread, so a result that
 * dropped them must be released on the thread that asked for it.
 */
#include "support/disk_faults.h"

#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace bv::testing {
namespace {

// The capabilities of the calling thread, read and set with the raw system
// calls (no libcap).
struct Caps {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};

  bool get() { return ::syscall(SYS_capget, &header, data) == 0; }
  bool set() { return ::syscall(SYS_capset, &header, data) == 0; }
  // The set is split into 32-bit words: capability 1 is bit 1 of word 0, capability 33 would be
  // bit 1 of word 1.
  void dropEffective(int cap) { data[cap / 32].effective &= ~(1u << (cap % 32)); }
};

}  // namespace

std::shared_ptr<void> LimitFileSize(uint64_t max_bytes) {
  struct Saved {
    rlimit limit;
    struct sigaction action;
  };
  auto saved = std::make_shared<Saved>();
  if (::getrlimit(RLIMIT_FSIZE, &saved->limit) != 0) return nullptr;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  // Done before the limit is lowered, since by default this signal ends the process.
  if (::sigaction(SIGXFSZ, &ignore, &saved->action) != 0) return nullptr;
  rlimit limit = saved->limit;
  // Only the soft limit goes down. The hard limit stays, so even an unprivileged process may raise
  // the soft one again on release.
  limit.rlim_cur = static_cast<rlim_t>(max_bytes);
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
    ADD_FAILURE() << "setrlimit: " << std::strerror(errno);
    ::sigaction(SIGXFSZ, &saved->action, nullptr);
    return nullptr;
  }
  // The pointer itself owns nothing; the copy of `saved` inside the deleter keeps the state alive
  // until release.
  return std::shared_ptr<void>(saved.get(), [saved](void*) {
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &saved->limit), 0) << std::strerror(errno);
    ::sigaction(SIGXFSZ, &saved->action, nullptr);
  });
}

namespace {

// Gives `path` the permissions `newMode` with the calling thread's
// capabilities that override permissions dropped (root reads and writes
// anywhere while they are effective; only permitted, they can be raised
// again afterwards); the result puts both back.
std::shared_ptr<void> withModeAndNoOverride(const std::filesystem::path& path, mode_t newMode) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    ADD_FAILURE() << "stat " << path << ": " << std::strerror(errno);
    return nullptr;
  }
  auto saved = std::make_shared<Caps>();
  if (!saved->get()) {
    ADD_FAILURE() << "capget: " << std::strerror(errno);
    return nullptr;
  }
  // Changes go to a copy, so `saved` still holds the full set for the restore.
  Caps dropped = *saved;
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) dropped.dropEffective(cap);
  if (!dropped.set()) {
    ADD_FAILURE() << "capset: " << std::strerror(errno);
    return nullptr;
  }
  // Drops the file type bits and keeps what chmod can set.
  const mode_t mode = st.st_mode & 07777;
  // CAP_FOWNER is already gone here, so this works only on a path that the thread's user owns.
  if (::chmod(path.c_str(), newMode) != 0) {
    ADD_FAILURE() << "chmod " << path << ": " << std::strerror(errno);
    saved->set();
    return nullptr;
  }
  return std::shared_ptr<void>(saved.get(), [saved, path, mode](void*) {
    EXPECT_EQ(::chmod(path.c_str(), mode), 0) << std::strerror(errno);
    EXPECT_TRUE(saved->set()) << "capset: " << std::strerror(errno);
  });
}

}  // namespace

std::shared_ptr<void> MakeFolderReadOnly(const std::filesystem::path& folder) {
  // Read and search remain, so the folder can still be listed and its files opened.
  return withModeAndNoOverride(folder, 0555);
}

std::shared_ptr<void> DenyReading(const std::filesystem::path& file) {
  return withModeAndNoOverride(file, 0);
}

}  // namespace bv::testing
