// The steps of start-up that decide something, apart from main's sequence.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/logger.h"
#include "companion/config.h"

namespace bv {

// Whether companion.json is missing from the folder: only when the system
// says it does not exist; any other failure of the test counts as present.
bool configMissing(const std::filesystem::path& folder);

// Loads companion.json; a damaged one is logged as "config: %v (starting
// fresh)", moved aside as companion.json.bad and the load tried once more.
// One that cannot be read is tried kConfigReadTries times in all, with
// `pause` between (200 ms unless given). When neither gives a record (the
// file stays unreadable, or could not be moved aside), the defaults are used
// and the file is left as it is, never saved over in this run (logged as
// "config: %v (starting without it; it is kept as it is)").
inline constexpr int kConfigReadTries = 5;
Result<std::unique_ptr<Config>> loadConfigRecovering(const std::filesystem::path& folder,
                                                     Logger& log,
                                                     const std::function<void()>& pause);
Result<std::unique_ptr<Config>> loadConfigRecovering(const std::filesystem::path& folder,
                                                     Logger& log);

// Removes the temporary files that writes of companion.json left in the
// program folder when the program was killed (RemoveStaleTemps); logs how
// many went, or why the folder could not be searched.
void removeLeftovers(const std::filesystem::path& folder, Logger& log);

// Whether the service address may be used: https, or plain http to this
// computer only (localhost, 127.x.x.x, [::1]), so that the device token never
// crosses a network unencrypted. The error says why not.
Error checkServerAddress(std::string_view address);

// Stores a -server value without its trailing slashes and saves; a failed
// save is not reported (the value still holds for this run).
void applyServer(Config& cfg, const std::string& server);

// The folders to search for the game, built afresh on every call: the
// configuration's WoWDirs (a copy taken under its lock, since the tray's menu
// changes them while the agent runs), then the system's usual places.
std::function<std::vector<std::string>()> rootsOf(const Config& cfg);

}  // namespace bv
