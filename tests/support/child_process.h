// A program a test starts and can end at any moment, as a user's task
// manager or a shutdown would.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace bv::testing {

class ChildProcess {
 public:
  // Starts exe with args (UTF-8); it shares the test's standard streams.
  static Result<ChildProcess> Start(const std::filesystem::path& exe,
                                    const std::vector<std::string>& args);
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Kills a child still running and waits for it.
  ~ChildProcess();

  // Ends it at once, wherever it is: SIGKILL, or TerminateProcess on Windows.
  void Kill();
  // Waits for its end and gives its exit code (128 + the signal's number
  // when a signal ended it).
  int Wait();
  // Its exit code when it has ended, without waiting.
  std::optional<int> Poll();

 private:
  explicit ChildProcess(intptr_t handle) : handle_(handle) {}
  intptr_t handle_;  // the process id, or the process handle on Windows
  std::optional<int> code_;
};

}  // namespace bv::testing
