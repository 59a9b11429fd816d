// The program's update checks: the checker's memory in the configuration,
// the task that looks at the feed beside the agent, and the tray's part (the
// offer's menu item, tooltip note and the look on demand).
//
// A release offered is shown as "Download version <version>…", which opens
// its release-notes page: the program never replaces files that a package
// manager or the player owns. The installed copy (Windows' installed
// program, the Linux bundle its `install` put in place) is the exception: it
// downloads and verifies the release, installs it by itself once no game
// runs ("Install updates automatically", on by default) and offers "Restart
// to update to <version>" meanwhile (update/install_step.h; the bundle's
// step: update/bundle_step.h, from its own feed, linux-bundle.json).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/tray.h"
#include "base/logger.h"
#include "companion/config.h"
#include "update/checker.h"

namespace bv {

// UpdateMemory over the configuration; saves after each change.
class ConfigUpdateMemory : public UpdateMemory {
 public:
  ConfigUpdateMemory(Config& cfg, std::shared_ptr<Logger> log) : cfg_(cfg), log_(std::move(log)) {}
  std::string HighestSeen() const override { return cfg_.UpdateHighestSeen(); }
  void SetHighestSeen(const std::string& version) override;
  int RolloutNumber() override;

 private:
  void save();
  Config& cfg_;
  std::shared_ptr<Logger> log_;
  bool numberSaved_ = false;
};

// Sets up the checks when this build trusts a release key, binding them to
// the tray (checkUpdates, runUpdates, the offer); logs the release number
// and whether updates are on, in one line. The objects live as long as the
// process. args: the command line, which the bundle restarts with.
void wireUpdates(Tray& t, Config& cfg, const std::shared_ptr<Logger>& log,
                 const std::vector<std::string>& args);

// The title of the menu's "Download version <version>…" item (labelMenu adds
// it hidden, with "Check for updates" shown when updates are on).
std::string downloadUpdateTitle(Tray& t);
// Shows a release the checks offered: the menu item and the tooltip's note.
void offerUpdate(Tray& t, const Release& release);
// The title of "Restart to update to <version>" (labelMenu adds it hidden).
std::string restartUpdateTitle(Tray& t);
// Shows that a verified update is ready to install: "Restart to update to
// <version>" and the tooltip's note.
void readyToInstall(Tray& t, const Release& release);
// Shows that the install of a version failed (the tooltip's note); the
// log says why.
void installFailed(Tray& t, const std::string& version);
// The tooltip's note: " · update <version> available" for an offered or
// ready update, else " · update <version> could not be installed" after a
// failed install, or empty.
std::string updateNote(Tray& t);
// Carries out a click on one of the update items; false for any other item.
bool updateCommand(Tray& t, int id);

}  // namespace bv
