/*
 * Recognises whether this program runs from an installed bundle, and starts other programs or
 * replaces itself with one. The bundle is judged by the file system alone: a link beside the data
 * folder must lead to the folder of the running executable, which must lie directly in the
 * versions folder. Starting a detached installer is refused here and none is ever reported
 * running; ReplaceProcess takes over the current process instead.
 */
#include "platform/installed_copy.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/path_text.h"
#include "platform/dirs.h"
#include "platform/posix/posix_error.h"
#include "platform/posix/run_read.h"
#include "platform/process.h"

namespace bv {

std::optional<BundlePlaces> InstalledBundle() {
  // DataDir is <data>/Brisvane: the bundle's places are its siblings.
  Result<std::filesystem::path> data = DataDir();
  Result<std::string> exe = ExecutablePath();  // /proc/self/exe: links resolved
  if (!data || !exe) return std::nullopt;
  const std::filesystem::path share = data->parent_path();
  BundlePlaces p{share / "BrisvaneCompanion", share / "BrisvaneCompanion.versions",
                 PathFromUtf8(*exe).parent_path()};
  std::error_code ec;
  // symlink_status does not follow the link; a plain folder at this place therefore does not count
  // as an installed copy.
  if (!std::filesystem::is_symlink(std::filesystem::symlink_status(p.link, ec)))
    return std::nullopt;
  // equivalent compares the files themselves rather than the spelling of their paths. A missing
  // path sets ec instead of throwing and ends in nullopt.
  if (!std::filesystem::equivalent(p.link, p.current, ec) || ec) return std::nullopt;
  if (!std::filesystem::equivalent(p.current.parent_path(), p.versions, ec) || ec) {
    return std::nullopt;
  }
  if (!std::filesystem::is_regular_file(p.current / "install", ec)) return std::nullopt;
  return p;
}

bool IsInstalledCopy() { return InstalledBundle().has_value(); }

bool InstallerRunning() { return false; }

Error StartDetached(const std::filesystem::path&, const std::vector<std::string>&) {
  return Error::New("this system's installed copy replaces itself in place");
}

Result<std::string> ProgramOutput(const std::filesystem::path& program,
                                  const std::vector<std::string>& args,
                                  std::chrono::seconds limit) {
  Result<Ran> ran = RunAndRead(program.string(), args, limit);
  if (!ran) return Fail(ran.error());
  // A negative code stands for death by a signal; any output read before a failure is dropped.
  if (ran->exitCode != 0) {
    return Fail(PathToUtf8(program) + " failed" +
                (ran->exitCode < 0 ? std::string(" (signal)")
                                   : " (exit " + std::to_string(ran->exitCode) + ")"));
  }
  return std::move(ran->out);
}

Error ReplaceProcess(const std::filesystem::path& program, const std::vector<std::string>& args) {
  std::vector<std::string> all = {program.string()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Pointers are taken only once the list is complete, because growing it could move the strings
  // and leave argv dangling. execv also needs the closing null pointer.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The new program starts as from a desktop: no signal blocked or handled
  // the way this one's threads have them.
  for (int sig : {SIGTERM, SIGINT, SIGPIPE, SIGHUP}) ::signal(sig, SIG_DFL);
  // The signal mask survives execv, so signals blocked in the calling thread would stay blocked in
  // the new program.
  sigset_t none;
  sigemptyset(&none);
  ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
  ::execv(argv[0], argv.data());
  // Reached only when execv failed, as success never returns. The default signal handling and
  // empty mask set above then remain in force in this process.
  return PosixError("start " + PathToUtf8(program), errno);
}

}  // namespace bv
