// The program's persistent settings and bookkeeping, stored as companion.json
// in the program folder. One record shared by reference; every accessor takes
// the record's lock for its whole body, and no accessor writes the file:
// whoever changes the record calls Save afterwards.
//
// Server has no accessor: it is set by LoadConfig and by the start-up code
// before any task starts, and only read afterwards. The extra game folders
// change while the program runs (the tray's "Game folders" menu), so they
// are read as a copy and changed and saved in one step, under the lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/error.h"

namespace bv {

class Config {
 public:
  ~Config();
  std::string Server;  // base address of the service

  // The extra game folders, searched first: a copy.
  std::vector<std::string> WoWDirs() const;
  void SetWoWDirs(std::vector<std::string> dirs);
  // Applies `change` to the list and, when it returns true, writes the record
  // before the lock is released, so that no other change comes between; a
  // failed write puts the list back as it was and gives the error. `change`
  // runs under the lock: it may only edit the list (no I/O, no logging).
  Error ChangeWoWDirs(const std::function<bool(std::vector<std::string>&)>& change);

  // The device token in clear text; empty when none is stored, when it was
  // issued by another service address than Server, or when it cannot be
  // decoded or unprotected (another user's or machine's file). Unprotected
  // once per stored token: the clear text is kept until the token changes
  // (SetDeviceToken, or the record loaded), and a failure is tried again at
  // the next call.
  std::string DeviceToken() const;
  // Protects and stores a token issued by the service at Server; empty text
  // clears it. On failure the old token stays.
  Error SetDeviceToken(const std::string& token);
  // Whether a token is stored that another service address issued: it is
  // kept, but never sent to Server.
  bool TokenFromOtherServer() const;

  std::string UploadedHash(const std::string& path) const;
  void SetUploaded(const std::string& path, const std::string& hash);
  void ClearUploaded();

  std::string DataETag(const std::string& path) const;
  std::string DataHash(const std::string& path) const;
  void SetDataFile(const std::string& path, const std::string& etag, const std::string& hash);

  // (FixSavedVars, UpdateData)
  std::pair<bool, bool> Flags() const;
  void SetFlags(bool fix_saved_vars, bool update_data);

  // (SyncShots, the instant ShotsSince)
  std::pair<bool, std::chrono::system_clock::time_point> Screenshots() const;
  void SetScreenshots(bool on);
  bool ShotDone(const std::string& path, std::chrono::system_clock::time_point mod) const;
  void MarkShot(const std::string& path, std::chrono::system_clock::time_point mod);

  // The player's language for the program's texts, by its catalog code
  // ("de", "pt_BR", "en"); empty for Automatic.
  std::string Language() const;
  void SetLanguage(const std::string& code);
  // The update checker's memory: the highest version of any verified
  // release feed (empty: none yet), and this installation's rollout number
  // from 0 to 99, drawn at random on its first use and kept (Save after).
  std::string UpdateHighestSeen() const;
  void SetUpdateHighestSeen(const std::string& version);
  int UpdateRolloutNumber();
  // Whether the program looks at the release feed by itself (on by default;
  // "updateChecks": false in the file turns it off); a look asked for from
  // the menu is always made.
  bool UpdateChecks() const;
  // Whether the installed copy on Windows installs a verified update by
  // itself once no game runs (on by default; "updateInstall": false turns it
  // off); "Restart to update" installs it either way.
  bool UpdateInstall() const;
  void SetUpdateInstall(bool on);

  // Writes the record to companion.json through a temporary file.
  Error Save() const;
  // The JSON text Save writes.
  std::string Encode() const;

  const std::filesystem::path& path() const { return path_; }

 private:
  friend Result<std::unique_ptr<Config>> LoadConfig(const std::filesystem::path&, const Clock&);
  friend std::unique_ptr<Config> DefaultsOverUnreadable(const std::filesystem::path&, const Clock&);
  Config(std::filesystem::path path, const Clock& clock);
  Error Decode(const std::string& text);
  std::string EncodeLocked() const;
  Error SaveLocked() const;

  const Clock& clock_;
  mutable std::mutex mu_;
  std::vector<std::string> wow_dirs_;
  std::string token_;         // protected, then Base64
  std::string token_server_;  // the address that issued it
  // The clear token unprotected from the sealed text plainFrom_ (empty: none
  // yet). Wiped when replaced and with the record.
  mutable std::string plain_;
  mutable std::string plainFrom_;
  bool fix_saved_vars_ = true;
  bool update_data_ = true;
  std::map<std::string, std::string> uploaded_;
  std::map<std::string, std::string> data_etags_;
  std::map<std::string, std::string> data_hashes_;
  bool sync_shots_ = false;
  int64_t shots_since_ = 0;  // Unix seconds
  std::map<std::string, int64_t> shots_done_;
  std::string language_;
  std::string update_highest_;
  int64_t update_rollout_ = -1;  // none drawn yet
  bool update_checks_ = true;
  bool update_install_ = true;
  std::filesystem::path path_;
  bool keep_file_ = false;
};

// The file exists but could not be read (a sharing violation, no access):
// its content may be fine.
inline const Error errConfigUnreadable = Error::New("the configuration cannot be read");

// The defaults, for a folder whose companion.json exists but could not be
// read: Save fails and never writes over that file, so that a pairing stored
// in it survives this run.
std::unique_ptr<Config> DefaultsOverUnreadable(const std::filesystem::path& folder,
                                               const Clock& clock = RealClock());

// Loads "companion.json" from folder over the defaults. A missing file gives
// the defaults and writes nothing; a file that cannot be read gives
// "<errConfigUnreadable>: <cause>", invalid content its own error.
Result<std::unique_ptr<Config>> LoadConfig(const std::filesystem::path& folder,
                                           const Clock& clock = RealClock());

}  // namespace bv
