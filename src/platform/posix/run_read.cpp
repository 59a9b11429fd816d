/*
 * Starts a program with its standard output on a pipe, collects what it writes until end of file
 * or the deadline, then reaps it. The deadline is fixed once on the steady clock, so neither
 * interrupted calls nor steady output extend it.
 */
#include "platform/posix/run_read.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/posix_error.h"
#include "platform/posix/scoped_fd.h"
#include "platform/posix/spawn_signals.h"

extern char** environ;

namespace bv {

Result<Ran> RunAndRead(const std::string& program, const std::vector<std::string>& args,
                       std::chrono::seconds limit) {
  int fds[2];
  // Close-on-exec keeps both pipe ends out of the child; the dup2 onto descriptor 1 makes a copy
  // that stays open.
  if (::pipe2(fds, O_CLOEXEC) != 0) return Fail(PosixError("pipe", errno));
  ScopedFd readEnd(fds[0]), writeEnd(fds[1]);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return Fail("start " + program);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Pointers are taken only once all is complete, since growing it could move the strings.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Plain signals for the chooser, whatever this thread blocks.
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return Fail("start " + program);
  }
  SetPlainSignals(attr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns the error number itself.
  if (rc != 0) return Fail(PosixError("start " + program, rc));
  // While this copy of the write end stays open, the read below can never see end of file.
  writeEnd.Reset();

  Ran ran;
  bool late = false;
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    until - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      late = true;
      break;
    }
    pollfd p{readEnd.get(), POLLIN, 0};
    // Waits in slices of at most a minute, so the value fits an int: a limit of 150 s polls for
    // about 60, 60 and 30 s.
    int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 60'000)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    if (n == 0) continue;
    char buf[4096];
    ssize_t got = ::read(readEnd.get(), buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    ran.out.append(buf, static_cast<size_t>(got));
  }
  if (late) ::kill(pid, SIGKILL);  // a program that hangs may ignore SIGTERM too
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Output read before the deadline is dropped.
  if (late) return Fail(program + " got no answer in " + std::to_string(limit.count()) + " s");
  if (WIFEXITED(status)) ran.exitCode = WEXITSTATUS(status);
  return ran;
}

}  // namespace bv
