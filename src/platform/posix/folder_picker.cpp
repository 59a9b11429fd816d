/*
 * Asks the user for a folder through the first chooser that is there: the desktop portal, then
 * zenity, then kdialog. A path means a choice, an empty optional inside a successful result means
 * a cancel, and an error means the chooser failed or none was found. Once a chooser has been
 * picked its outcome is final, so a failure does not lead on to the next one.
 */
#include "platform/folder_picker.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "platform/env.h"
#include "platform/posix/portal_folder.h"
#include "platform/posix/run_read.h"

namespace bv {
namespace {

// The full path of an executable program on PATH; empty when there is none.
std::string findOnPath(const std::string& name) {
  std::optional<std::string> path = GetEnv("PATH");
  if (!path) return "";
  size_t start = 0;
  for (;;) {
    size_t end = path->find(':', start);
    // At the last entry end is npos, which substr takes as "the rest". For "/a:/b" the passes
    // yield "/a" and then "/b".
    std::string dir = path->substr(start, end == std::string::npos ? end : end - start);
    // An empty PATH entry traditionally means the current folder; it is skipped, so no program is
    // picked up from there.
    if (!dir.empty()) {
      std::string candidate = dir + "/" + name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (end == std::string::npos) return "";
    start = end + 1;
  }
}

// A folder chooser program's answer: exit 0 and the path on one line, exit 1
// for a cancel.
Result<std::optional<std::string>> runChooser(const std::string& program,
                                              const std::vector<std::string>& args,
                                              std::chrono::seconds limit) {
  Result<Ran> ran = RunAndRead(program, args, limit);
  if (!ran) return Fail(ran.error());
  // This must come before the general check for non-zero codes, or a cancel would be reported as a
  // failure.
  if (ran->exitCode == 1) return std::optional<std::string>();
  if (ran->exitCode != 0) {
    return Fail(program + " failed" +
                (ran->exitCode < 0 ? std::string(" (signal)")
                                   : " (exit " + std::to_string(ran->exitCode) + ")"));
  }
  // Only line ends are stripped from the back, since a folder name may itself end in a space.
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
    // The start folder is the positional argument of --getexistingdirectory, so it goes in before
    // the title option.
    args.insert(args.end(), {"--title", options.title});
    return runChooser(kdialog, args, options.limit);
  }
  return Fail(
      WrapText(errNoFolderPicker,
               Error::New("no desktop portal with a folder chooser, no zenity, no kdialog")));
}

}  // namespace bv
