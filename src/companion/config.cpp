/*
 * Turns a JSON settings file into a locked in-memory record and back. Loading builds a record
 * holding the defaults, lets Decode overwrite the members found in the text, and takes no lock
 * because nobody else has the record yet. After that the accessors work on the members under one
 * mutex, and changes stay in memory until Save or ChangeWoWDirs encodes the whole record and
 * replaces the file. The methods ending in Locked expect the mutex to be held already. A new
 * setting needs a line in both Decode and EncodeLocked, since members unknown to them are lost at
 * the next save.
 */
#include "companion/config.h"

#include <random>
#include <system_error>

#include "base/base64.h"
#include "base/build_info.h"
#include "base/json_reader.h"
#include "base/json_writer.h"
#include "base/path_text.h"
#include "base/trim_slashes.h"
#include "base/wipe_text.h"
#include "platform/files.h"
#include "platform/local_time.h"
#include "platform/protect.h"
#include "platform/regular_file.h"

namespace bv {
namespace {

// Far beyond any real configuration, even with years of screenshot records.
constexpr uint64_t kMaxConfigBytes = 64 << 20;

// Service addresses compare as the client uses them: without trailing "/".
bool sameAddress(std::string_view a, std::string_view b) {
  return TrimSlashes(a) == TrimSlashes(b);
}

// Whole seconds, floored, so a time just before a second is not rounded up.
int64_t UnixSeconds(std::chrono::system_clock::time_point t) {
  // floor rounds towards the past even before 1970, where duration_cast would round towards zero:
  // 5.9 s gives 5 and -0.5 s gives -1.
  return std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
}

// A missing or null member is no error and leaves out as it was, so the default survives. Entries
// are gathered in a local map first, so a bad value halfway through leaves out untouched too.
Error DecodeStringMap(const Json& obj, std::string_view name,
                      std::map<std::string, std::string>& out) {
  const Json* v = Member(obj, name);
  if (v == nullptr || v->is_null()) return Error();
  if (!v->is_object())
    return Error::New("json: member \"" + std::string(name) + "\" is not an object");
  std::map<std::string, std::string> decoded;
  for (auto it = v->begin(); it != v->end(); ++it) {
    if (it->is_null()) {
      // A null value keeps its key, with empty text; the getters answer the same for that as for
      // an unknown key.
      decoded[it.key()] = "";
    } else if (it->is_string()) {
      decoded[it.key()] = it->get<std::string>();
    } else {
      return Error::New("json: member \"" + std::string(name) + "\" holds a non-text value");
    }
  }
  out = std::move(decoded);
  return Error();
}

Error DecodeIntMap(const Json& obj, std::string_view name, std::map<std::string, int64_t>& out) {
  const Json* v = Member(obj, name);
  if (v == nullptr || v->is_null()) return Error();
  if (!v->is_object())
    return Error::New("json: member \"" + std::string(name) + "\" is not an object");
  std::map<std::string, int64_t> decoded;
  for (auto it = v->begin(); it != v->end(); ++it) {
    int64_t n = 0;
    // Each entry is read as if it were a member of its own, by its key, so numbers in the map go
    // through the same reader as plain settings. The map's name is added to the error.
    if (Error err = ReadMember(*v, it.key(), n)) return Wrap(err, std::string(name));
    decoded[it.key()] = n;
  }
  out = std::move(decoded);
  return Error();
}

Error DecodeStringList(const Json& obj, std::string_view name, std::vector<std::string>& out) {
  const Json* v = Member(obj, name);
  if (v == nullptr || v->is_null()) return Error();
  if (!v->is_array())
    return Error::New("json: member \"" + std::string(name) + "\" is not an array");
  std::vector<std::string> decoded;
  for (const Json& item : *v) {
    if (item.is_null()) {
      // A null item keeps its place as empty text: ["a", null] gives two entries.
      decoded.emplace_back();
    } else if (item.is_string()) {
      decoded.push_back(item.get<std::string>());
    } else {
      return Error::New("json: member \"" + std::string(name) + "\" holds a non-text value");
    }
  }
  out = std::move(decoded);
  return Error();
}

void WriteStringMap(JsonWriter& w, const std::map<std::string, std::string>& m) {
  w.BeginObject();
  for (const auto& [k, v] : m) {
    w.Key(k);
    w.String(v);
  }
  w.EndObject();
}

}  // namespace

// The clock is kept by reference, so it must outlive the record.
Config::Config(std::filesystem::path path, const Clock& clock)
    : Server(kDefaultServer), clock_(clock), path_(std::move(path)) {}

Result<std::unique_ptr<Config>> LoadConfig(const std::filesystem::path& folder,
                                           const Clock& clock) {
  // The constructor is private, so make_unique cannot call it; this function is a friend and uses
  // new directly.
  std::unique_ptr<Config> cfg(new Config(folder / "companion.json", clock));
  std::error_code ec;
  // Only a definite "not there" gives the defaults. When the check itself fails, ec is set and the
  // read below runs, so the trouble is reported as an unreadable file and not mistaken for a first
  // run.
  if (!std::filesystem::exists(cfg->path_, ec) && !ec) return cfg;
  auto text = ReadRegularFile(cfg->path_, kMaxConfigBytes);
  if (!text) return Fail(WrapText(errConfigUnreadable, text.error()));
  // A decoding error is passed on without errConfigUnreadable, so callers can tell bad content
  // from a file they could not read. The half-filled record is dropped with cfg.
  if (Error err = cfg->Decode(*text)) return Fail(err);
  return cfg;
}

std::unique_ptr<Config> DefaultsOverUnreadable(const std::filesystem::path& folder,
                                               const Clock& clock) {
  std::unique_ptr<Config> cfg(new Config(folder / "companion.json", clock));
  // Nothing resets this flag, so each save of this record fails for its whole life, and
  // ChangeWoWDirs takes its edits back as well.
  cfg->keep_file_ = true;
  return cfg;
}

Error Config::Decode(const std::string& text) {
  auto parsed = ParseJson(text);
  if (!parsed) return parsed.error();
  const Json& doc = *parsed;
  if (doc.is_null()) return Error();
  if (!doc.is_object()) return Error::New("json: the configuration is not an object");
  Error err;
  // Each step runs only while err is empty, so the first bad member ends the decoding and its
  // error is the one returned.
  if (!err) err = ReadMember(doc, "server", Server);
  if (!err) err = ReadMember(doc, "token", token_);
  if (!err) err = ReadMember(doc, "tokenServer", token_server_);
  if (!err) err = DecodeStringList(doc, "wowDirs", wow_dirs_);
  if (!err) err = ReadMember(doc, "fixSavedVariables", fix_saved_vars_);
  if (!err) err = ReadMember(doc, "updateCommunityData", update_data_);
  if (!err) err = DecodeStringMap(doc, "uploaded", uploaded_);
  if (!err) err = DecodeStringMap(doc, "dataETags", data_etags_);
  if (!err) err = DecodeStringMap(doc, "dataHashes", data_hashes_);
  if (!err) err = ReadMember(doc, "syncScreenshots", sync_shots_);
  if (!err) err = ReadMember(doc, "screenshotsSince", shots_since_);
  if (!err) err = DecodeIntMap(doc, "screenshotsUploaded", shots_done_);
  if (!err) err = ReadMember(doc, "language", language_);
  if (!err) err = ReadMember(doc, "updateHighestSeen", update_highest_);
  if (!err) err = ReadMember(doc, "updateRollout", update_rollout_);
  if (!err) err = ReadMember(doc, "updateChecks", update_checks_);
  if (!err) err = ReadMember(doc, "updateInstall", update_install_);
  if (err) return err;
  // For example, 100 or -5 becomes -1, which EncodeLocked leaves out and UpdateRolloutNumber
  // replaces with a new draw.
  if (update_rollout_ < 0 || update_rollout_ > 99) update_rollout_ = -1;  // drawn anew
  if (Server.empty()) Server = kDefaultServer;
  // Files from before the binding: the token came from the stored address.
  if (!token_.empty() && token_server_.empty()) token_server_ = Server;
  return Error();
}

// The caller holds mu_. Members that are empty or unset are left out, and reading the text back
// gives them their defaults again.
std::string Config::EncodeLocked() const {
  JsonWriter w(2);
  w.BeginObject();
  w.Key("server");
  w.String(Server);
  // The token and its issuing address are written together, because Decode would tie a token
  // without an address to the Server of that time.
  if (!token_.empty()) {
    w.Key("token");
    w.String(token_);
    w.Key("tokenServer");
    w.String(token_server_);
  }
  if (!wow_dirs_.empty()) {
    w.Key("wowDirs");
    w.BeginArray();
    for (const auto& dir : wow_dirs_) w.String(dir);
    w.EndArray();
  }
  w.Key("fixSavedVariables");
  w.Bool(fix_saved_vars_);
  w.Key("updateCommunityData");
  w.Bool(update_data_);
  if (!uploaded_.empty()) {
    w.Key("uploaded");
    WriteStringMap(w, uploaded_);
  }
  if (!data_etags_.empty()) {
    w.Key("dataETags");
    WriteStringMap(w, data_etags_);
  }
  if (!data_hashes_.empty()) {
    w.Key("dataHashes");
    WriteStringMap(w, data_hashes_);
  }
  w.Key("syncScreenshots");
  w.Bool(sync_shots_);
  if (shots_since_ != 0) {
    w.Key("screenshotsSince");
    w.Int(shots_since_);
  }
  if (!shots_done_.empty()) {
    w.Key("screenshotsUploaded");
    w.BeginObject();
    for (const auto& [k, v] : shots_done_) {
      w.Key(k);
      w.Int(v);
    }
    w.EndObject();
  }
  if (!language_.empty()) {
    w.Key("language");
    w.String(language_);
  }
  if (!update_highest_.empty()) {
    w.Key("updateHighestSeen");
    w.String(update_highest_);
  }
  if (update_rollout_ >= 0) {
    w.Key("updateRollout");
    w.Int(update_rollout_);
  }
  // Written only when off: a missing member reads as true.
  if (!update_checks_) {
    w.Key("updateChecks");
    w.Bool(false);
  }
  if (!update_install_) {
    w.Key("updateInstall");
    w.Bool(false);
  }
  w.EndObject();
  return w.Take();
}

std::string Config::Encode() const {
  std::lock_guard lock(mu_);
  return EncodeLocked();
}

Error Config::Save() const {
  std::lock_guard lock(mu_);
  return SaveLocked();
}

// The caller holds mu_, which is not recursive, so this must use EncodeLocked; Encode would lock a
// second time.
Error Config::SaveLocked() const {
  // Checked before anything touches the disk, so not even the folder is created.
  if (keep_file_) {
    return Error::New("not saving over " + PathToUtf8(path_) + ": it could not be read at start");
  }
  if (Error err = MakeDirs(path_.parent_path())) return err;
  return WriteFileAtomic(path_, EncodeLocked());
}

Config::~Config() { WipeText(plain_); }

std::vector<std::string> Config::WoWDirs() const {
  std::lock_guard lock(mu_);
  return wow_dirs_;
}

void Config::SetWoWDirs(std::vector<std::string> dirs) {
  std::lock_guard lock(mu_);
  wow_dirs_ = std::move(dirs);
}

Error Config::ChangeWoWDirs(const std::function<bool(std::vector<std::string>&)>& change) {
  std::lock_guard lock(mu_);
  // The copy is taken before change runs, since change edits the live list. When change returns
  // false nothing is saved or put back, so it should then have left the list alone.
  std::vector<std::string> before = wow_dirs_;
  if (!change(wow_dirs_)) return Error();
  Error err = SaveLocked();
  if (err) wow_dirs_ = std::move(before);
  return err;
}

std::string Config::DeviceToken() const {
  std::lock_guard lock(mu_);
  // Compared at each call, before the cached text is used, so a token cached earlier is not handed
  // out for another address.
  if (token_.empty() || !sameAddress(token_server_, Server)) return "";
  // Unprotecting reads the key file and sets up the cipher; the clear token
  // is kept for the sealed text it came from, so any change of that text is
  // unprotected anew.
  if (plainFrom_ == token_) return plain_;
  auto sealed = Base64Decode(token_);
  if (!sealed) return "";
  auto plain = Unprotect(*sealed);
  if (!plain) return "";  // not kept: a key file put back is read next time
  // Wiped before the assignment, which may move to a new buffer and free the old one with the text
  // still in it.
  WipeText(plain_);
  plain_ = *plain;
  plainFrom_ = token_;
  WipeText(*plain);
  return plain_;
}

Error Config::SetDeviceToken(const std::string& token) {
  std::lock_guard lock(mu_);
  // The cached clear text goes first, whatever follows. If Protect then fails, token_ is unchanged
  // and the next DeviceToken unprotects it again.
  WipeText(plain_);
  plainFrom_.clear();
  if (token.empty()) {
    token_.clear();
    token_server_.clear();
    return Error();
  }
  auto sealed = Protect(token);
  if (!sealed) return sealed.error();
  token_ = Base64Encode(*sealed);
  // Binds the token to the address in use now; DeviceToken and TokenFromOtherServer compare
  // against this later.
  token_server_ = Server;
  return Error();
}

bool Config::TokenFromOtherServer() const {
  std::lock_guard lock(mu_);
  return !token_.empty() && !sameAddress(token_server_, Server);
}

std::string Config::UploadedHash(const std::string& path) const {
  std::lock_guard lock(mu_);
  auto it = uploaded_.find(path);
  return it == uploaded_.end() ? "" : it->second;
}

void Config::SetUploaded(const std::string& path, const std::string& hash) {
  std::lock_guard lock(mu_);
  uploaded_[path] = hash;
}

// Afterwards UploadedHash gives empty text for every path, which equals no real hash.
void Config::ClearUploaded() {
  std::lock_guard lock(mu_);
  uploaded_ = {};
}

std::string Config::DataETag(const std::string& path) const {
  std::lock_guard lock(mu_);
  auto it = data_etags_.find(path);
  return it == data_etags_.end() ? "" : it->second;
}

std::string Config::DataHash(const std::string& path) const {
  std::lock_guard lock(mu_);
  auto it = data_hashes_.find(path);
  return it == data_hashes_.end() ? "" : it->second;
}

// Both values change under one lock, but DataETag and DataHash lock separately, so a reader
// calling both may see a change in between.
void Config::SetDataFile(const std::string& path, const std::string& etag,
                         const std::string& hash) {
  std::lock_guard lock(mu_);
  data_etags_[path] = etag;
  data_hashes_[path] = hash;
}

std::pair<bool, bool> Config::Flags() const {
  std::lock_guard lock(mu_);
  return {fix_saved_vars_, update_data_};
}

void Config::SetFlags(bool fix_saved_vars, bool update_data) {
  std::lock_guard lock(mu_);
  fix_saved_vars_ = fix_saved_vars;
  update_data_ = update_data;
}

std::string Config::Language() const {
  std::lock_guard lock(mu_);
  return language_;
}

void Config::SetLanguage(const std::string& code) {
  std::lock_guard lock(mu_);
  language_ = code;
}

std::pair<bool, std::chrono::system_clock::time_point> Config::Screenshots() const {
  std::lock_guard lock(mu_);
  return {sync_shots_, std::chrono::system_clock::time_point(std::chrono::seconds(shots_since_))};
}

void Config::SetScreenshots(bool on) {
  std::lock_guard lock(mu_);
  // Must run before sync_shots_ is set, as it looks for the step from off to on. Switching on
  // twice keeps the first start time; off and on again moves it to now.
  if (on && !sync_shots_) shots_since_ = UnixSeconds(clock_.WallNow());
  sync_shots_ = on;
}

bool Config::ShotDone(const std::string& path, std::chrono::system_clock::time_point mod) const {
  std::lock_guard lock(mu_);
  auto it = shots_done_.find(path);
  // A file counts as done only with the same modification second, so one rewritten later under the
  // same path is not done.
  return it != shots_done_.end() && it->second == UnixSeconds(mod);
}

void Config::MarkShot(const std::string& path, std::chrono::system_clock::time_point mod) {
  std::lock_guard lock(mu_);
  shots_done_[path] = UnixSeconds(mod);
  LocalTime cut = ToLocalTime(clock_.WallNow());
  // In a common year, 10 March becomes day -50 of March, which is 9 January at the same local
  // time.
  cut.day -= 60;  // calendar days: normalised by the conversion back
  int64_t cutoff = UnixSeconds(FromLocalTime(cut));
  // Entries are judged by the file's modification time, not by when they were marked; one exactly
  // at the cutoff stays.
  std::erase_if(shots_done_, [&](const auto& entry) { return entry.second < cutoff; });
}

std::string Config::UpdateHighestSeen() const {
  std::lock_guard lock(mu_);
  return update_highest_;
}

void Config::SetUpdateHighestSeen(const std::string& version) {
  std::lock_guard lock(mu_);
  update_highest_ = version;
}

// There is no setter: the value is the default or what the file says, and saving keeps a false
// written there.
bool Config::UpdateChecks() const {
  std::lock_guard lock(mu_);
  return update_checks_;
}

bool Config::UpdateInstall() const {
  std::lock_guard lock(mu_);
  return update_install_;
}

void Config::SetUpdateInstall(bool on) {
  std::lock_guard lock(mu_);
  update_install_ = on;
}

int Config::UpdateRolloutNumber() {
  std::lock_guard lock(mu_);
  if (update_rollout_ < 0) {
    std::random_device rd;
    // Both ends are included, matching the range Decode accepts. Later calls return the same
    // number.
    update_rollout_ = std::uniform_int_distribution<int>(0, 99)(rd);
  }
  return static_cast<int>(update_rollout_);
}

}  // namespace bv
