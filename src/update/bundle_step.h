// The installed Linux bundle's own install step: the verified download (a
// tar.gz of one folder, BrisvaneCompanion-<version>-linux-x86_64/) is
// unpacked into <versions>/<version>, its program must start and tell that
// version ("-version"), and then the link the menu entry and start at login
// name is pointed at it in one rename(2) of a new link over it. Until that
// rename nothing the running version uses has changed; a failure removes
// what was unpacked and leaves the link as it was.
//
// UpdateInstaller (install_step.h) drives it as the Windows installer: its
// marker, failure report and menu items are the same.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/logger.h"

namespace bv {

// The bundle's download in the updates folder.
inline constexpr char kBundleDownloadName[] = "update-bundle.tar.gz";
// At most this many bytes unpacked.
inline constexpr uint64_t kMaxBundleBytes = uint64_t{512} << 20;
// How long the new program may take to tell its version.
inline constexpr std::chrono::seconds kVersionLimit{20};

class BundleUpdater {
 public:
  // Runs a program with args and returns its standard output
  // (ProgramOutput); tests give fakes.
  using RunFunc = std::function<Result<std::string>(const std::filesystem::path&,
                                                    const std::vector<std::string>&)>;

  // link: the symbolic link to the running version's folder; versions: the
  // folder holding the versions' folders.
  BundleUpdater(std::filesystem::path link, std::filesystem::path versions, RunFunc run,
                std::shared_ptr<Logger> log);

  // Unpacks, checks and swaps in the version from the download; the new
  // program (through the link) to restart into. Logged.
  Result<std::filesystem::path> Install(const std::filesystem::path& download,
                                        const std::string& version);

  // Points the link back at the folder it named before Install (the new
  // version could not be started after all).
  [[nodiscard]] Error Revert();

  // Removes every folder in versions but the one the link names: the old
  // versions, once the new one started. Logged.
  void RemoveOld();

 private:
  Error unpack(const std::filesystem::path& download, const std::filesystem::path& into);
  Error pointLink(const std::filesystem::path& folderName);

  const std::filesystem::path link_, versions_;
  RunFunc run_;
  std::shared_ptr<Logger> log_;
  std::filesystem::path before_;  // the link's target before Install swapped it
};

}  // namespace bv
