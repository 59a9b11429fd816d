/*
 * Gives the program facts about its own process and its ways to speak and stop at the lowest
 * level. Output goes straight to descriptors 1 and 2 through one shared loop, with no stdio buffer
 * to flush. ShowFatal writes to standard error before it tries a notification, so the message does
 * not depend on a desktop.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

#include "platform/env.h"
#include "platform/posix/posix_error.h"

extern char** environ;

namespace bv {

uint64_t PeakMemoryBytes() {
  rusage usage{};
  // 0 stands for "unknown" here.
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return static_cast<uint64_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
}

std::vector<std::string> ProcessArgs(int argc, char** argv) {
  std::vector<std::string> args;
  // Starts at 1 to leave out the program's own name.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

Result<std::string> ExecutablePath() {
  std::string buf(PATH_MAX, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n < 0) return Fail(PosixError("find the program's path", errno));
  // readlink cuts a long path without saying so, so a completely filled buffer counts as too long.
  if (static_cast<size_t>(n) >= buf.size()) return Fail("find the program's path: too long");
  buf.resize(static_cast<size_t>(n));
  return buf;
}

namespace {

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    // Gives up silently on any other error; the caller is not told.
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

void WriteStderr(std::string_view text) { writeAll(2, text); }

void WriteStdout(std::string_view text) { writeAll(1, text); }

void ShowFatal(const std::string& message) {
  WriteStderr("Brisvane Zaduvovov: " + message + "\n");
  std::optional<std::string> x11 = GetEnv("DISPLAY");
  std::optional<std::string> wayland = GetEnv("WAYLAND_DISPLAY");
  if ((!x11 || x11->empty()) && (!wayland || wayland->empty())) return;
  // A desktop notification where the session has one; no shell involved.
  std::string prog = "notify-send", flag = "--urgency=critical", title = "Brisvane Zaduvovov",
              body = message;
  // argv wants writable char pointers, hence the local strings, which outlive the spawn.
  char* argv[] = {prog.data(), flag.data(), title.data(), body.data(), nullptr};
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return;
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "notify-send", &actions, nullptr, argv, environ) == 0) {
    int status = 0;
    // Blocks until notify-send ends, which also leaves no zombie.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  posix_spawn_file_actions_destroy(&actions);
}

// Skips atexit handlers, static destructors and stdio flushing.
void ExitNow(int code) { ::_exit(code); }

}  // namespace bv
