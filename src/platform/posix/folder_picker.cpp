#include "platform/folder_picker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "platform/env.h"
#include "platform/posix/portal_folder.h"
#include "platform/posix/posix_error.h"
#include "platform/posix/scoped_fd.h"
#include "platform/posix/spawn_signals.h"

extern char** environ;

namespace bv {
namespace {

// The full path of an executable program on PATH; empty when there is none.
std::string findOnPath(const std::string& name) {
  std::optional<std::string> path = GetEnv("PATH");
  if (!path) return "";
  size_t start = 0;
  for (;;) {
    size_t end = path->find(':', start);
    std::string dir = path->substr(start, end == std::string::npos ? end : end - start);
    if (!dir.empty()) {
      std::string candidate = dir + "/" + name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (end == std::string::npos) return "";
    start = end + 1;
  }
}

struct Ran {
  int exitCode = -1;  // -1: ended by a signal
  std::string out;
};

// Runs program with args (no shell), standard output read; stopped once
// limit has passed.
Result<Ran> run(const std::string& program, const std::vector<std::string>& args,
                std::chrono::seconds limit) {
  int fds[2];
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
  if (rc != 0) return Fail(PosixError("start " + program, rc));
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
  if (late) ::kill(pid, SIGTERM);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (late) return Fail(program + " got no answer in " + std::to_string(limit.count()) + " s");
  if (WIFEXITED(status)) ran.exitCode = WEXITSTATUS(status);
  return ran;
}

// A folder chooser program's answer: exit 0 and the path on one line, exit 1
// for a cancel.
Result<std::optional<std::string>> runChooser(const std::string& program,
                                              const std::vector<std::string>& args,
                                              std::chrono::seconds limit) {
  Result<Ran> ran = run(program, args, limit);
  if (!ran) return Fail(ran.error());
  if (ran->exitCode == 1) return std::optional<std::string>();
  if (ran->exitCode != 0) {
    return Fail(program + " failed" +
                (ran->exitCode < 0 ? std::string(" (signal)")
                                   : " (exit " + std::to_string(ran->exitCode) + ")"));
  }
  std::string path = ran->out;
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  if (path.empty()) return Fail(program + " named no folder");
  return std::optional<std::string>(path);
}

}  // namespace

Result<std::optional<std::string>> PickFolder(const FolderPickerOptions& options) {
  PortalAnswer portal = PickFolderWithPortal(options);
  if (portal.available) {
    if (portal.error) return Fail(portal.error);
    return portal.folder;
  }
  if (std::string zenity = findOnPath("zenity"); !zenity.empty()) {
    std::vector<std::string> args = {"--file-selection", "--directory", "--title=" + options.title};
    // A trailing slash opens the folder itself rather than selecting it.
    if (!options.startFolder.empty()) args.push_back("--filename=" + options.startFolder + "/");
    return runChooser(zenity, args, options.limit);
  }
  if (std::string kdialog = findOnPath("kdialog"); !kdialog.empty()) {
    std::vector<std::string> args = {"--getexistingdirectory"};
    if (!options.startFolder.empty()) args.push_back(options.startFolder);
    args.insert(args.end(), {"--title", options.title});
    return runChooser(kdialog, args, options.limit);
  }
  return Fail(
      WrapText(errNoFolderPicker,
               Error::New("no desktop portal with a folder chooser, no zenity, no kdialog")));
}

}  // namespace bv
