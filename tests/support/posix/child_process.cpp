/*
 * Starts a program with posix_spawn and collects its end with waitpid. Wait and Poll store the
 * exit code in code_, and from then on no method uses the process id again, because the system may
 * give a collected id to another process.
 */
#include "support/child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <utility>

extern char** environ;

namespace bv::testing {

Result<ChildProcess> ChildProcess::Start(const std::filesystem::path& exe,
                                         const std::vector<std::string>& args) {
  std::vector<std::string> all{exe.string()};
  all.insert(all.end(), args.begin(), args.end());
  // These point into the strings of `all`, which must stay unchanged until posix_spawn returns.
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int err = ::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ);
  if (err != 0) return Fail("start " + exe.string() + ": " + std::strerror(err));
  return ChildProcess(pid);
}

// The zero left in `other` tells its destructor that the child now belongs to this object;
// otherwise it would kill it.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)), code_(other.code_) {}

ChildProcess::~ChildProcess() {
  if (handle_ == 0 || code_) return;
  Kill();
  // Collects the killed child, which would otherwise stay as a zombie.
  Wait();
}

void ChildProcess::Kill() {
  if (!code_) ::kill(static_cast<pid_t>(handle_), SIGKILL);
}

namespace {

// An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137.
int codeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

int ChildProcess::Wait() {
  if (code_) return *code_;
  int status = 0;
  pid_t got = -1;
  // EINTR only: the child is ours, so waitpid ends once it does.
  for (int tries = 0; tries < 100; ++tries) {
    got = ::waitpid(static_cast<pid_t>(handle_), &status, 0);
    if (got >= 0 || errno != EINTR) break;
  }
  code_ = got < 0 ? -1 : codeOf(status);
  return *code_;
}

std::optional<int> ChildProcess::Poll() {
  if (code_) return code_;
  int status = 0;
  pid_t got = ::waitpid(static_cast<pid_t>(handle_), &status, WNOHANG);
  // With WNOHANG, zero means that the child is still running.
  if (got == 0) return std::nullopt;
  code_ = got < 0 ? -1 : codeOf(status);
  return code_;
}

}  // namespace bv::testing
